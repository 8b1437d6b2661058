#pragma once

#include "logger.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpSocket>

// Carries request envelopes to the KKT over TCP and hands back complete answers: each one
// from its XML declaration (or its root start tag) to its root end tag. Bytes outside an
// answer are dropped and logged.
class CXMLProtocolClient : public QObject
{
    Q_OBJECT

public:
    explicit CXMLProtocolClient(QObject *parent = nullptr);
    // Closing for good loses no answer: no connectionLost.
    ~CXMLProtocolClient() override;

    // "localhost" means 127.0.0.1; a text that is no address is taken as a host name and
    // looked up at connect time (the window refuses anything else beforehand).
    void setPeer(const QString &host, const QString &port);
    // The local end of the port forward through the POS.
    void setPeerLocalDefault();
    // The client's log lines go to lines instead of the log until called with nullptr.
    void captureLog(QList<LoggedLine> *lines) { m_log.setCapture(lines); }

    QHostAddress peerAddress() const { return m_peerAddress; }
    QString peerHostName() const { return m_peerHostName; }
    int peerPort() const { return m_peerPort; }

    void setResponseRootName(const QString &name) { m_responseRootName = name; }
    QString responseRootName() const { return m_responseRootName; }

    // Bounds of one answer's read: its whole time and its size.
    void setReadTimeLimit(int ms) { m_readTimeLimitMs = ms; }
    void setAnswerSizeLimit(qint64 bytes) { m_answerSizeLimit = bytes; }

    // Connects when needed and writes the bytes; false when no connection could be made
    // or the bytes could not be written.
    bool sendRequest(const QByteArray &request);
    QString statusText() const;

    QTcpSocket &socket() { return m_socket; }
    // Our own close: no connectionLost for a request still waiting.
    void disconnectFromHost();
    // True from a successful send until its answer is handed on or the connection ends.
    bool isAwaitingAnswer() const { return m_awaitingAnswer; }

signals:
    void answerReady(const QByteArray &answer);
    // The connection ended while a sent request still waited for its answer: the peer
    // closed it, or an incomplete answer was dropped; reason is the status text.
    void connectionLost(const QString &reason);

public slots:
    void readyRead();

private:
    void receive();
    // Hands on every complete answer in the buffer and drops the bytes around them; returns
    // how many were handed on.
    int frameAnswers();
    // Where an answer starts in the bytes, or -1; keep: how many bytes at the end may be the
    // beginning of a start not yet complete.
    int answerStart(const QByteArray &bytes, int *keep) const;
    void dropOutsideAnswer(const QByteArray &bytes);
    void clearReceived();
    // Returns when more bytes arrive, the connection ends or ms have passed.
    void waitForBytes(int ms);
    void socketDisconnected();
    void reportLost();
    // The peer as the status texts show it: its address, or the host name looked up.
    QString peerText() const;
    void setStatusText(const QString &text);

    LogChannel m_log;
    QHostAddress m_peerAddress;
    QString m_peerHostName;
    int m_peerPort = 6667;
    QString m_responseRootName;
    QTcpSocket m_socket;
    QString m_statusText;
    QByteArray m_statusAnswer; // the last answer, when the status text tells of it
    // Bytes received and not handed on: the beginning of an answer, or of its start.
    QByteArray m_buffer;
    QByteArray m_endMarker;
    bool m_answerStarted = false;
    int m_searchFrom = 0;
    bool m_reading = false;
    int m_readTimeLimitMs = 30000;
    qint64 m_answerSizeLimit = 16 * 1024 * 1024;
    bool m_awaitingAnswer = false;
    bool m_closedByPeer = false;
    bool m_closedWhileReading = false;
};
