#pragma once

#include "ccomtransport.h"
#include "cxmlprotocolclient.h"
#include "logger.h"
#include "sshtunnel.h"
#include "zebarmresponse.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QScopedPointer>
#include <QString>
#include <QTimer>

#include <functional>

// Where a register is reached: over TCP, a COM number, a serial device or through a POS.
struct KktEndpoint
{
    enum Kind { Tcp, Com, Device, Pos };

    Kind kind = Tcp;
    QString host;
    int port = 6667;
    int comNumber = 0;
    QString device;
    int baudRate = 0;
    QString posUser = QStringLiteral("root");
    QString posPassword;
    // The SHA256 fingerprint to trust when the POS's host key is not known yet.
    QString posHostKey;

    // "tcp:HOST[:PORT]" or "pos:HOST[:PORT]", as a fleet file lists them.
    static bool parse(const QString &text, KktEndpoint *endpoint, QString *errorText);
    // HOST[:PORT] with the given default port.
    static bool parseHostPort(const QString &text, int defaultPort, QString *host, int *port,
                              QString *errorText);
    QString displayName() const;
};

// The outcome of one request: an answer (which may be a refusal) or none.
struct KktReply
{
    bool answered = false;
    ofdfnarm::ZebArmResponse response;
    QString errorText; // why there is no answer
    bool sent = false; // the request went out on the line
    QString requestId; // the RequestId sent
    bool outOfDescriptors = false; // the workstation's limit, not the register's state

    bool refused() const { return answered && response.m_result != 0; }
    bool ok() const { return answered && response.m_result == 0; }
    // "(code - source) description" of the answer.
    QString resultText() const;
};

// One register's connection: sends a request envelope and hands back the matching answer,
// or no answer once the timeout has passed. Every request and answer goes into the log,
// named by the register's connection.
class KktLink : public QObject
{
    Q_OBJECT

public:
    KktLink(const KktEndpoint &endpoint, int timeoutMs, QObject *parent = nullptr);
    ~KktLink() override;

    const KktEndpoint &endpoint() const { return m_endpoint; }

    // Opens the line (COM, device) or the tunnel (POS); TCP connects at the first send.
    bool open(QString *errorText);
    bool isOpen() const { return m_open; }
    void close();

    // A POS tunnel's forward listens on a free local port picked at each open, not on 6667,
    // so that several links can be open at once.
    void setTunnelOnFreePort(bool freePort) { m_tunnelOnFreePort = freePort; }

    // Counts the TCP connections made (to the register or the tunnel's forward): a reading
    // of the register's identity holds while the count stays and the connection is up.
    quint64 connectionNumber() const { return m_connectionNumber; }
    bool isConnected() { return m_tcp.socket().state() == QAbstractSocket::ConnectedState; }

    // Stops or starts the POS's cash program, which holds the KKT's line; true elsewhere.
    bool controlPosService(bool start);
    // True from a stop of the cash program until the next start of it.
    bool isPosServiceStopped() const { return m_posServiceStopped; }

    // The link's log lines go to lines instead of the log until called with nullptr.
    void captureLog(QList<LoggedLine> *lines)
    {
        m_log.setCapture(lines);
        m_tcp.captureLog(lines);
    }

    // Called with each request's command code and RequestId right before its bytes go out on
    // an open line; false keeps it from going out (the reply, not sent, says why).
    using BeforeSend = std::function<bool(quint32 command, const QString &requestId)>;
    void setBeforeSend(const BeforeSend &beforeSend) { m_beforeSend = beforeSend; }

    // Sends; replied() follows once, from the event loop. requestId: the envelope's RequestId
    // when the caller chose it (a fresh one when empty).
    void send(quint32 command, const QByteArray &body, const QString &requestId = QString());
    // Sends and waits for the reply.
    KktReply exchange(quint32 command, const QByteArray &body = QByteArray(),
                      const QString &requestId = QString());
    // The late answer to the last request that ended without one, once it has come.
    bool hasLateAnswer() const { return m_hasLateAnswer; }
    const ofdfnarm::ZebArmResponse &lateAnswer() const { return m_lateAnswer; }

signals:
    void replied(const KktReply &reply);

private:
    void answerReady(const QByteArray &bytes);
    void socketConnected();
    void socketFailed();
    void finish(const KktReply &reply);
    bool sendBytes(const QByteArray &bytes, QString *errorText);
    // The local end of the POS tunnel's forward.
    void setTunnelPeer();
    // The before-send call said no; errorText says so.
    bool heldBack(QString *errorText);
    bool openLine(QString *errorText);
    // "[tcp:HOST:PORT] " before each log line of this link.
    QString logTag() const;
    // A transport text with the socket's error in Russian.
    QString inRussian(const QString &statusText);
    void logAnswer(const QByteArray &bytes, const ofdfnarm::ZebArmResponse &response);
    // An answer that is not the one awaited: late, or to no request of ours.
    void logDropped(quint32 answerCode);

    KktEndpoint m_endpoint;
    int m_timeoutMs;
    CXMLProtocolClient m_tcp;
    QScopedPointer<ofdfnarm::CComTransport> m_com;
    QScopedPointer<SshTunnel> m_tunnel;
    QTimer m_timer;
    QString m_resolvedHost;
    QByteArray m_pendingRequest; // written once the connection is made
    quint32 m_expected = 0;
    bool m_waiting = false;
    bool m_open = false;
    bool m_sent = false;
    bool m_posServiceStopped = false;
    bool m_tunnelOnFreePort = false;
    quint64 m_connectionNumber = 0;
    KktReply m_lastReply;
    LogChannel m_log;
    QElapsedTimer m_sentAt;
    // The last request that ended without its answer, and when it was sent.
    quint32 m_unanswered = 0;
    QElapsedTimer m_unansweredSentAt;
    QString m_requestId;
    QString m_unansweredId;
    bool m_hasLateAnswer = false;
    ofdfnarm::ZebArmResponse m_lateAnswer;
    BeforeSend m_beforeSend;
};
