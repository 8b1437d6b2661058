#pragma once

#include <QHostAddress>
#include <QTcpSocket>

// A loopback port for a register that never answers. A port once free and let go may be
// taken by any other program (another test's kktsim) and answer; this one stays bound, never
// listening, so that connections are refused and nobody else can listen on it while it lives.
class RefusedPort
{
public:
    bool reserve()
    {
        return m_socket.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress);
    }
    quint16 port() const { return m_socket.localPort(); }

private:
    QTcpSocket m_socket;
};
