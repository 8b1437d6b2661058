/*
 * Talks to kktsim over one blocking TCP connection. exchange() builds an envelope, writes it,
 * collects bytes up to the closing tag and parses them, while request(), send() and readAnswer()
 * give tests the same steps singly. Bytes past the closing tag stay in m_buffer for the next
 * readAnswer(), so answers are taken in order of arrival and are not matched to requests.
 * connectTo() has to come first.
 */
#include "simclient.h"

#include "protocolerror.h"
#include "zebarmrequest.h"

#include <QDeadlineTimer>

#include <stdexcept>

using namespace ofdfnarm;

namespace {
const QByteArray kEndTag("</ArmResponse>");
}

bool SimClient::connectTo(const QString &host, quint16 port)
{
    m_socket.connectToHost(host, port);
    if (!m_socket.waitForConnected(3000)) {
        m_errorText = m_socket.errorString();
        return false;
    }
    return true;
}

void SimClient::disconnect()
{
    // Leftover bytes go with the connection, or they would be taken for the first answer on the
    // next one.
    m_socket.abort();
    m_buffer.clear();
}

QByteArray SimClient::request(quint32 command, const QByteArray &body)
{
    ZebArmRequest envelope;
    envelope.setCommandCode(command);
    envelope.setBody(body);
    return envelope.toByteArray();
}

bool SimClient::send(const QByteArray &bytes)
{
    m_socket.write(bytes);
    return m_socket.waitForBytesWritten(3000);
}

QByteArray SimClient::readAnswer(int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QDeadlineTimer deadline(timeoutMs);
    m_lastReads = 0;
    // A whole answer already in the buffer skips the loop, so lastReads() is then 0.
    while (!m_buffer.contains(kEndTag) && !deadline.hasExpired()) {
        if (m_socket.bytesAvailable() == 0
            && !m_socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        const QByteArray chunk = m_socket.readAll();
        if (!chunk.isEmpty()) {
            ++m_lastReads;
            m_buffer += chunk;
        }
    }
    m_lastElapsedMs = elapsed.elapsed();
    const int end = m_buffer.indexOf(kEndTag);
    if (end < 0) {
        m_lastRaw.clear();
        return QByteArray();
    }
    // Everything before the tag is kept, including bytes that precede the XML declaration.
    m_lastRaw = m_buffer.left(end + kEndTag.size());
    m_buffer.remove(0, m_lastRaw.size());
    // The line feed after the closing tag belongs to this answer.
    while (!m_buffer.isEmpty() && (m_buffer.at(0) == '\n' || m_buffer.at(0) == '\r'))
        m_buffer.remove(0, 1);
    return m_lastRaw;
}

bool SimClient::waitForClose(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        m_socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        // Bytes sent before the close are kept, so readAnswer() can still show whether an answer
        // came.
        m_buffer += m_socket.readAll();
    }
    return m_socket.state() != QAbstractSocket::ConnectedState;
}

bool SimClient::exchange(quint32 command, const QByteArray &body, ZebArmResponse *response,
                         int timeoutMs)
{
    if (!send(request(command, body))) {
        m_errorText = QStringLiteral("send failed: %1").arg(m_socket.errorString());
        return false;
    }
    const QByteArray answer = readAnswer(timeoutMs);
    if (answer.isEmpty()) {
        m_errorText = QStringLiteral("no answer to command %1").arg(command);
        return false;
    }
    try {
        response->fromString(QString::fromUtf8(answer));
    } catch (const std::exception &error) {
        m_errorText = QStringLiteral("answer to %1 does not parse: %2")
                          .arg(command)
                          .arg(ofdfnarm::errorText(error));
        return false;
    }
    // True means only that an answer parsed; a refused command also ends here, with a nonzero
    // m_result.
    return true;
}
