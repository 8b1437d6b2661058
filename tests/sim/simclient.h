#pragma once

#include "zebarmresponse.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QTcpSocket>

// A plain loopback client of kktsim: envelopes built and parsed with the protocol library.
class SimClient
{
public:
    bool connectTo(const QString &host, quint16 port);
    void disconnect();

    // The request envelope of a command and a body.
    static QByteArray request(quint32 command, const QByteArray &body = QByteArray());

    bool send(const QByteArray &bytes);
    // Reads until the answer's closing tag; empty when none came in time.
    QByteArray readAnswer(int timeoutMs = 3000);
    // True when the peer closed the connection within the time.
    bool waitForClose(int timeoutMs = 3000);

    // Sends the command and parses the answer; false (with errorText) when none came.
    bool exchange(quint32 command, const QByteArray &body, ofdfnarm::ZebArmResponse *response,
                  int timeoutMs = 3000);

    // How the last answer arrived: its raw bytes and the number of reads it took.
    QByteArray lastRaw() const { return m_lastRaw; }
    int lastReads() const { return m_lastReads; }
    qint64 lastElapsedMs() const { return m_lastElapsedMs; }
    QString errorText() const { return m_errorText; }

private:
    QTcpSocket m_socket;
    QByteArray m_buffer;
    QByteArray m_lastRaw;
    int m_lastReads = 0;
    qint64 m_lastElapsedMs = 0;
    QString m_errorText;
};
