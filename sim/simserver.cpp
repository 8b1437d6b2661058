#include "simserver.h"

#include "simpeer.h"
#include "simservice.h"

#include "serialplatform.h"

#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>

SimServer::SimServer(SimService *service, QObject *parent)
    : QObject(parent)
    , m_service(service)
{
}

bool SimServer::listen(const QHostAddress &address, quint16 port, QString *errorText)
{
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &SimServer::acceptConnections);
    if (!m_server->listen(address, port)) {
        *errorText = m_server->errorString();
        return false;
    }
    return true;
}

bool SimServer::openSerial(const QString &device, QString *errorText)
{
    m_serial = new QSerialPort(device, this);
    m_serial->setBaudRate(QSerialPort::Baud115200);
    m_serial->setDataBits(QSerialPort::Data8);
    m_serial->setParity(QSerialPort::NoParity);
    m_serial->setStopBits(QSerialPort::OneStop);
    m_serial->setFlowControl(QSerialPort::NoFlowControl);
    // A stale lock of an ended kktsim is removed; a line locked by a running program is refused.
    if (!serialplatform::prepareDeviceLock(device, errorText))
        return false;
    if (!m_serial->open(QIODevice::ReadWrite)) {
        *errorText = m_serial->errorString();
        return false;
    }
    new SimPeer(m_serial, m_service, false, this);
    return true;
}

QHostAddress SimServer::serverAddress() const
{
    return m_server ? m_server->serverAddress() : QHostAddress();
}

quint16 SimServer::serverPort() const
{
    return m_server ? m_server->serverPort() : 0;
}

void SimServer::acceptConnections()
{
    // One signal can stand for several waiting connections, so the loop runs until none is left.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Each piece goes out when it is written, so a split answer's pauses are the fault's
        // own and not the peer's delayed acknowledgement.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto *peer = new SimPeer(socket, m_service, true, socket);
        // The peer itself may cause the disconnect, so deletion waits for the event loop; the peer
        // goes with its socket.
        connect(peer, &SimPeer::finished, socket, &QObject::deleteLater);
    }
}
