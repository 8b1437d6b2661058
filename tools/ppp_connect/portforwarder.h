#pragma once

#include <libssh/libssh.h>

#include <memory>
#include <string>
#include <vector>

// A local forward: listens on 127.0.0.1 only and carries every accepted
// connection through its own direct-tcpip channel, half-close included.
class PortForwarder
{
public:
    PortForwarder(const std::string &targetHost, int targetPort);
    ~PortForwarder();
    PortForwarder(const PortForwarder &) = delete;
    PortForwarder &operator=(const PortForwarder &) = delete;

    // Binds before the SSH connection is made so that a busy port fails at once.
    bool listen(int localPort, std::string &error);

    // Forwards until the session ends; returns with the reason in error.
    void run(ssh_session session, std::string &error);

private:
    struct Connection;

    void forward(std::string &error);
    void acceptConnection();
    // Moves what can be moved without blocking; false once the connection is finished.
    bool pump(Connection &connection);
    void readLocal(Connection &connection);

    std::string m_targetHost;
    int m_targetPort;
    int m_localPort = 0;
    int m_listenFd = -1;
    ssh_session m_session = nullptr;
    ssh_event m_event = nullptr;
    std::vector<std::unique_ptr<Connection>> m_connections;
};
