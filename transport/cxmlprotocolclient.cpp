#include "cxmlprotocolclient.h"

#include "protocolerror.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <exception>

namespace {

constexpr int kConnectTimeoutMs = 2000;
constexpr int kWriteTimeoutMs = 2000;
// The read window: an unfinished answer is given up after this many reads without a new
// byte, 100 ms apart.
constexpr int kReadAttempts = 20;
constexpr int kReadStepMs = 100;
// Bounds what one read can take from a peer that floods without an end tag.
constexpr qint64 kReadBufferSize = 512000;

void waitInEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

CXMLProtocolClient::CXMLProtocolClient(QObject *parent)
    : QObject(parent)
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
}

void CXMLProtocolClient::socketDisconnected()
{
    if (!m_awaitingAnswer)
        return;
    // A read in progress may still find the whole answer in what the socket kept.
    if (m_reading) {
        m_closedWhileReading = true;
        return;
    }
    reportLost();
}

void CXMLProtocolClient::reportLost()
{
    m_awaitingAnswer = false;
    // A drop of our own has set the status text already.
    if (m_closedByPeer)
        m_statusText
            = QStringLiteral("Соединение закрыто ККТ до ответа (%1)").arg(m_socket.errorString());
    emit connectionLost(m_statusText);
}

bool CXMLProtocolClient::sendRequest(const QByteArray &request)
{
    // An open connection is reused, even when the peer has changed since.
    if (m_socket.state() == QAbstractSocket::UnconnectedState) {
        m_closedByPeer = false;
        if (m_peerHostName.isEmpty())
            m_socket.connectToHost(m_peerAddress, quint16(m_peerPort), QIODevice::ReadWrite);
        else
            m_socket.connectToHost(m_peerHostName, quint16(m_peerPort), QIODevice::ReadWrite);
    }

    if (m_socket.state() != QAbstractSocket::ConnectedState
        && !m_socket.waitForConnected(kConnectTimeoutMs)) {
        m_statusText = QStringLiteral("Ошибка подключения (%1:%2 %3)")
                           .arg(peerText(), QString::number(m_peerPort), m_socket.errorString());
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
        m_statusText = QStringLiteral("Ошибка отправки запроса (%1:%2 %3)")
                           .arg(peerText(), QString::number(m_peerPort), m_socket.errorString());
        // What is left of the request is dropped, not sent after the failure was reported.
        m_awaitingAnswer = false;
        m_socket.abort();
        return false;
    }
    m_statusText = QStringLiteral("Запрос отправлен");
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

void CXMLProtocolClient::receive()
{
    const QByteArray endMarker = QStringLiteral("</%1>").arg(m_responseRootName).toUtf8();
    try {
        QByteArray answer;
        QElapsedTimer elapsed;
        elapsed.start();
        // The read window restarts with every byte received; the whole read is bounded in
        // time and in size.
        for (int attempt = 1;; ++attempt) {
            // Only the new bytes and the marker's width before them are searched.
            const int searchFrom = qMax(0, answer.size() - endMarker.size() + 1);
            const QByteArray part = m_socket.readAll();
            if (!part.isEmpty())
                attempt = 1;
            answer += part;
            if (answer.indexOf(endMarker, searchFrom) >= 0) {
                m_statusText = QStringLiteral("Size: %2 Data: %1")
                                   .arg(QString::fromUtf8(answer), QString::number(answer.size()));
                // Handed on from the event loop, so that the socket signals again for
                // the next answer while the receiver is busy with this one.
                m_awaitingAnswer = false;
                QTimer::singleShot(0, this, [this, answer] { emit answerReady(answer); });
                return;
            }
            if (answer.size() > m_answerSizeLimit) {
                m_statusText = QStringLiteral("Превышен допустимый размер ответа (%1 байт)")
                                   .arg(m_answerSizeLimit);
                m_socket.disconnectFromHost();
                return;
            }
            if (attempt >= kReadAttempts || elapsed.elapsed() >= m_readTimeLimitMs)
                break;
            // Closed and read to the end: nothing more will come.
            if (m_socket.state() == QAbstractSocket::UnconnectedState
                && m_socket.bytesAvailable() == 0)
                break;
            waitInEventLoop(kReadStepMs);
        }
        m_statusText = QStringLiteral("Превышен интервал ожидания запроса");
        m_socket.disconnectFromHost();
    } catch (const std::exception &error) {
        m_statusText = QStringLiteral("Src - Dst Socket error: %1").arg(ofdfnarm::errorText(error));
        m_socket.disconnectFromHost();
    }
}
