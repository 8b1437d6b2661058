#include "cxmlprotocolclient.h"

#include "logtext.h"
#include "protocolerror.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <exception>

namespace {

constexpr int kConnectTimeoutMs = 2000;
constexpr int kWriteTimeoutMs = 2000;
// The read window: an unfinished answer is given up after this long without a new byte.
constexpr qint64 kReadWindowMs = 1900;
// How much of the bytes dropped outside an answer goes into the log line.
constexpr int kLoggedDropSize = 200;
// Bounds what one read can take from a peer that floods without an end tag.
constexpr qint64 kReadBufferSize = 512000;

} // namespace

CXMLProtocolClient::CXMLProtocolClient(QObject *parent)
    : QObject(parent)
    , m_log(QStringLiteral("main"))
{
    m_socket.setReadBufferSize(kReadBufferSize);
    connect(&m_socket, &QTcpSocket::readyRead, this, &CXMLProtocolClient::readyRead);
    connect(&m_socket, &QAbstractSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) {
                if (error == QAbstractSocket::RemoteHostClosedError)
                    m_closedByPeer = true;
            });
    connect(&m_socket, &QAbstractSocket::disconnected, this,
            &CXMLProtocolClient::socketDisconnected);
}

CXMLProtocolClient::~CXMLProtocolClient()
{
    m_awaitingAnswer = false;
    m_socket.disconnect(this);
}

void CXMLProtocolClient::setPeer(const QString &host, const QString &port)
{
    m_peerHostName.clear();
    if (host == QLatin1String("localhost")) {
        m_peerAddress = QHostAddress(QHostAddress::LocalHost);
    } else {
        m_peerAddress = QHostAddress(host);
        if (m_peerAddress.isNull())
            m_peerHostName = host;
    }
    m_peerPort = port.toInt();
}

void CXMLProtocolClient::setPeerLocalDefault()
{
    m_peerAddress = QHostAddress(QHostAddress::LocalHost);
    m_peerHostName.clear();
    m_peerPort = 6667;
}

QString CXMLProtocolClient::peerText() const
{
    return m_peerHostName.isEmpty() ? m_peerAddress.toString() : m_peerHostName;
}

void CXMLProtocolClient::disconnectFromHost()
{
    m_awaitingAnswer = false;
    m_socket.disconnectFromHost();
    if (!m_reading)
        clearReceived();
}

void CXMLProtocolClient::socketDisconnected()
{
    // The beginning of an answer is never joined to the bytes of the next connection.
    if (!m_reading)
        clearReceived();
    if (!m_awaitingAnswer)
        return;
    // A read in progress may still find the whole answer in what the socket kept.
    if (m_reading) {
        m_closedWhileReading = true;
        return;
    }
    reportLost();
}

QString CXMLProtocolClient::statusText() const
{
    if (m_statusAnswer.isNull())
        return m_statusText;
    return QStringLiteral("Size: %2 Data: %1")
        .arg(QString::fromUtf8(m_statusAnswer), QString::number(m_statusAnswer.size()));
}

void CXMLProtocolClient::setStatusText(const QString &text)
{
    m_statusText = text;
    m_statusAnswer = QByteArray();
}

void CXMLProtocolClient::reportLost()
{
    m_awaitingAnswer = false;
    // A drop of our own has set the status text already.
    if (m_closedByPeer)
        setStatusText(
            QStringLiteral("Соединение закрыто ККТ до ответа (%1)").arg(m_socket.errorString()));
    emit connectionLost(statusText());
}

bool CXMLProtocolClient::sendRequest(const QByteArray &request)
{
    // An open connection is reused, even when the peer has changed since.
    if (m_socket.state() == QAbstractSocket::UnconnectedState) {
        m_closedByPeer = false;
        clearReceived();
        if (m_peerHostName.isEmpty())
            m_socket.connectToHost(m_peerAddress, quint16(m_peerPort), QIODevice::ReadWrite);
        else
            m_socket.connectToHost(m_peerHostName, quint16(m_peerPort), QIODevice::ReadWrite);
    }

    if (m_socket.state() != QAbstractSocket::ConnectedState
        && !m_socket.waitForConnected(kConnectTimeoutMs)) {
        setStatusText(QStringLiteral("Ошибка подключения (%1:%2 %3)")
                          .arg(peerText(), QString::number(m_peerPort), m_socket.errorString()));
        if (m_socket.state() != QAbstractSocket::UnconnectedState)
            m_socket.abort();
        return false;
    }

    m_awaitingAnswer = true;
    // Sent means every byte has left the socket's buffer within the write timeout.
    bool sent = m_socket.write(request) == request.size();
    QElapsedTimer elapsed;
    elapsed.start();
    while (sent && m_socket.bytesToWrite() > 0)
        sent = m_socket.waitForBytesWritten(
            int(qMax<qint64>(1, kWriteTimeoutMs - elapsed.elapsed())));
    if (!sent) {
        setStatusText(QStringLiteral("Ошибка отправки запроса (%1:%2 %3)")
                          .arg(peerText(), QString::number(m_peerPort), m_socket.errorString()));
        // What is left of the request is dropped, not sent after the failure was reported.
        m_awaitingAnswer = false;
        m_socket.abort();
        return false;
    }
    setStatusText(QStringLiteral("Запрос отправлен"));
    return true;
}

void CXMLProtocolClient::readyRead()
{
    // A queued pass may come while a read waits; that read takes the bytes.
    if (m_reading)
        return;
    m_reading = true;
    m_closedWhileReading = false;
    receive();
    m_reading = false;
    if (m_closedWhileReading && m_awaitingAnswer)
        reportLost();

    // Bytes that came after the answer while the socket held back its signal.
    if (m_socket.state() == QAbstractSocket::ConnectedState && m_socket.bytesAvailable() > 0)
        QTimer::singleShot(0, this, [this] {
            if (m_socket.bytesAvailable() > 0)
                readyRead();
        });
}

void CXMLProtocolClient::dropOutsideAnswer(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    const QString text = QStringLiteral("[CXMLProtocolClient] %1 byte(s) outside an answer "
                                        "dropped: %2")
                             .arg(bytes.size())
                             .arg(escapedLogText(bytes.left(kLoggedDropSize)));
    // Line feeds and blanks between answers are harmless; anything else is worth a look.
    if (bytes.trimmed().isEmpty())
        m_log.info(text);
    else
        m_log.warning(text);
}

int CXMLProtocolClient::frameAnswers()
{
    int delivered = 0;
    for (;;) {
        if (!m_answerStarted) {
            int keep = 0;
            const int start = answerStart(m_buffer, &keep);
            if (start < 0) {
                // Nothing of an answer yet: drop all but what may begin its start.
                dropOutsideAnswer(m_buffer.left(m_buffer.size() - keep));
                m_buffer.remove(0, m_buffer.size() - keep);
                return delivered;
            }
            dropOutsideAnswer(m_buffer.left(start));
            m_buffer.remove(0, start);
            m_answerStarted = true;
            m_searchFrom = 0;
        }
        const int end = m_buffer.indexOf(m_endMarker, m_searchFrom);
        if (end < 0) {
            // Only the new bytes and the marker's width before them are searched next.
            m_searchFrom = qMax(0, m_buffer.size() - m_endMarker.size() + 1);
            return delivered;
        }
        const QByteArray answer = m_buffer.left(end + m_endMarker.size());
        m_buffer.remove(0, answer.size());
        m_answerStarted = false;
        // Its text is made when asked for: most answers are never asked about.
        m_statusText.clear();
        m_statusAnswer = answer;
        // Handed on from the event loop, so that the socket signals again for the next
        // answer while the receiver is busy with this one.
        m_awaitingAnswer = false;
        QTimer::singleShot(0, this, [this, answer] { emit answerReady(answer); });
        ++delivered;
    }
}

int CXMLProtocolClient::answerStart(const QByteArray &bytes, int *keep) const
{
    // An answer begins with its XML declaration or, without one, its root start tag.
    const QByteArray declaration = QByteArrayLiteral("<?xml");
    const QByteArray root = '<' + m_responseRootName.toUtf8();
    int best = -1;
    const int atDeclaration = bytes.indexOf(declaration);
    if (atDeclaration >= 0)
        best = atDeclaration;
    for (int from = 0;;) {
        const int at = bytes.indexOf(root, from);
        if (at < 0 || (best >= 0 && at > best))
            break;
        const int next = at + root.size();
        if (next == bytes.size()) {
            // "<ArmResponse" at the very end: the next byte tells.
            if (best < 0)
                *keep = bytes.size() - at;
            return best;
        }
        const char c = bytes.at(next);
        if (c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            best = at;
            break;
        }
        from = at + 1;
    }
    if (best >= 0)
        return best;
    // The longest end of the bytes that begins either marker.
    for (int length = qMin(bytes.size(), qMax(declaration.size(), root.size()) - 1); length > 0;
         --length) {
        const QByteArray tail = bytes.right(length);
        if (declaration.startsWith(tail) || root.startsWith(tail)) {
            *keep = length;
            break;
        }
    }
    return -1;
}

void CXMLProtocolClient::clearReceived()
{
    m_buffer.clear();
    m_answerStarted = false;
    m_searchFrom = 0;
}

void CXMLProtocolClient::receive()
{
    m_endMarker = QStringLiteral("</%1>").arg(m_responseRootName).toUtf8();
    try {
        m_buffer += m_socket.readAll();
        if (frameAnswers() > 0 && !m_answerStarted)
            return;
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        QElapsedTimer sinceLast;
        sinceLast.start();
        // An answer begun is read on as its bytes arrive: the read window restarts with every
        // byte received, the whole read is bounded in time and in size.
        while (m_answerStarted) {
            if (m_buffer.size() > m_answerSizeLimit) {
                setStatusText(QStringLiteral("Превышен допустимый размер ответа (%1 байт)")
                                  .arg(m_answerSizeLimit));
                clearReceived();
                m_socket.disconnectFromHost();
                return;
            }
            const qint64 left = qMin(kReadWindowMs - sinceLast.elapsed(),
                                     m_readTimeLimitMs - sinceFirst.elapsed());
            // Closed and read to the end: nothing more will come.
            if (left <= 0
                || (m_socket.state() == QAbstractSocket::UnconnectedState
                    && m_socket.bytesAvailable() == 0))
                break;
            if (m_socket.bytesAvailable() == 0)
                waitForBytes(int(left));
            const QByteArray part = m_socket.readAll();
            if (part.isEmpty())
                continue;
            sinceLast.restart();
            m_buffer += part;
            frameAnswers();
        }
        if (!m_answerStarted)
            return;
        setStatusText(QStringLiteral("Превышен интервал ожидания запроса"));
        clearReceived();
        m_socket.disconnectFromHost();
    } catch (const std::exception &error) {
        setStatusText(QStringLiteral("Src - Dst Socket error: %1").arg(ofdfnarm::errorText(error)));
        clearReceived();
        m_socket.disconnectFromHost();
    }
}

void CXMLProtocolClient::waitForBytes(int ms)
{
    // The socket does not signal readyRead again while its readyRead is handled; it does
    // signal channelReadyRead for every arrival, which ends the wait at once.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&m_socket, &QIODevice::channelReadyRead, &loop, &QEventLoop::quit);
    connect(&m_socket, &QAbstractSocket::disconnected, &loop, &QEventLoop::quit);
    timer.start(ms);
    loop.exec();
}
