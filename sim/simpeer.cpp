/*
 * Bytes from the device pass through the framer into whole requests, the service answers each one,
 * and the reply's pieces join a single queue. sendNext drains it from the head and stops while the
 * timer runs a pause, so a later answer cannot overtake an earlier one. A close travels through
 * the same queue and takes effect after the bytes queued before it.
 */
#include "simpeer.h"

#include "simservice.h"

#include <QAbstractSocket>
#include <QIODevice>

SimPeer::SimPeer(QIODevice *device, SimService *service, bool closable, QObject *parent)
    : QObject(parent)
    , m_device(device)
    , m_service(service)
    , m_closable(closable)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Cleared first, because the loop in sendNext does not run while it is set.
        m_waiting = false;
        sendNext();
    });
    connect(m_device, &QIODevice::readyRead, this, &SimPeer::readAvailable);
    if (auto *socket = qobject_cast<QAbstractSocket *>(m_device)) {
        connect(socket, &QAbstractSocket::disconnected, this, [this] {
            m_timer.stop();
            m_queue.clear();
            emit finished();
        });
    }
    // Bytes that arrived before readyRead was connected may raise no further signal, so they are
    // read here.
    readAvailable();
}

void SimPeer::readAvailable()
{
    if (m_closing)
        return;
    const QByteArray bytes = m_device->readAll();
    if (bytes.isEmpty())
        return;
    const QList<QByteArray> requests = m_framer.feed(bytes);
    for (const QByteArray &request : requests)
        enqueue(m_service->handle(request));
    if (m_framer.takeOverflow()) {
        m_service->note(QStringLiteral("request without a closing tag exceeds %1 bytes, dropped")
                            .arg(RequestFramer::kDefaultMaxSize));
        if (m_closable) {
            Outgoing closing;
            closing.close = true;
            m_queue.append(closing);
            sendNext();
        }
    }
}

void SimPeer::enqueue(const SimReply &reply)
{
    for (const SimReply::Piece &piece : reply.pieces) {
        Outgoing outgoing;
        outgoing.delayMs = piece.delayMs;
        outgoing.bytes = piece.bytes;
        m_queue.append(outgoing);
    }
    if (reply.close && m_closable) {
        Outgoing closing;
        closing.close = true;
        m_queue.append(closing);
    }
    sendNext();
}

void SimPeer::sendNext()
{
    while (!m_waiting && !m_queue.isEmpty()) {
        Outgoing &head = m_queue.first();
        if (head.delayMs > 0) {
            // Wait once, then send this piece without a second pause.
            m_waiting = true;
            m_timer.start(head.delayMs);
            // Zeroed in place while the piece stays at the head: a 300 ms piece starts the timer,
            // and the timeout finds it with delay 0 and writes it.
            head.delayMs = 0;
            return;
        }
        const Outgoing outgoing = m_queue.takeFirst();
        if (outgoing.close) {
            closeConnection();
            return;
        }
        m_device->write(outgoing.bytes);
    }
}

void SimPeer::closeConnection()
{
    // Input is ignored from here on and pieces behind the close are dropped, but
    // disconnectFromHost still sends what was already written.
    m_closing = true;
    m_queue.clear();
    if (auto *socket = qobject_cast<QAbstractSocket *>(m_device))
        socket->disconnectFromHost();
}
