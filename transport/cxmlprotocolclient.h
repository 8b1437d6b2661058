#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpSocket>

// Carries request envelopes to the KKT over TCP and hands back complete answers.
class CXMLProtocolClient : public QObject
{
    Q_OBJECT

public:
    explicit CXMLProtocolClient(QObject *parent = nullptr);

    // "localhost" means 127.0.0.1; an unparsable host gives a null address.
    void setPeer(const QString &host, const QString &port);
    // The local end of the port forward through the POS.
    void setPeerLocalDefault();

    QHostAddress peerAddress() const { return m_peerAddress; }
    int peerPort() const { return m_peerPort; }

    void setResponseRootName(const QString &name) { m_responseRootName = name; }
    QString responseRootName() const { return m_responseRootName; }

    // Bounds of one answer's read: its whole time and its size.
    void setReadTimeLimit(int ms) { m_readTimeLimitMs = ms; }
    void setAnswerSizeLimit(qint64 bytes) { m_answerSizeLimit = bytes; }

    // Connects when needed and writes the bytes; false when no connection could be made
    // or the bytes could not be written.
    bool sendRequest(const QByteArray &request);
    QString statusText() const { return m_statusText; }

    QTcpSocket &socket() { return m_socket; }
    void disconnectFromHost() { m_socket.disconnectFromHost(); }

signals:
    void answerReady(const QByteArray &answer);

public slots:
    void readyRead();

private:
    void receive();

    QHostAddress m_peerAddress;
    int m_peerPort = 6667;
    QString m_responseRootName;
    QTcpSocket m_socket;
    QString m_statusText;
    bool m_reading = false;
    int m_readTimeLimitMs = 30000;
    qint64 m_answerSizeLimit = 16 * 1024 * 1024;
};
