/*
 * Echoes TCP traffic over POSIX sockets and supplies a matching client. listen() binds the socket
 * and starts one accept thread, which gives every accepted connection a worker thread running
 * serve(). close() raises m_stopping and joins the accept thread, then the workers, so it returns
 * only after the last connection has ended. roundTrip() touches no server state and can talk to
 * any IPv4 port, such as a forwarded one.
 */
#include "echoserver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// send() may take only part of the data, so pointer and size advance by n until nothing is left.
// MSG_NOSIGNAL turns a vanished peer into an error return; SIGPIPE would end the whole process.
bool sendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

sockaddr_in socketAddress(const QString &address, quint16 port)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address.toLatin1().constData(), &a.sin_addr);
    return a;
}

} // namespace

EchoServer::~EchoServer()
{
    close();
}

bool EchoServer::listen(const QString &address, quint16 port)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = socketAddress(address, port);
    if (::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_fd, 32) != 0) {
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    // With port 0 the kernel picks the number during bind, so the real one is read back here.
    socklen_t length = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &length);
    m_port = ntohs(a.sin_port);
    m_acceptThread = std::thread(&EchoServer::acceptLoop, this);
    return true;
}

void EchoServer::close()
{
    if (m_fd < 0)
        return;
    m_stopping = true;
    // Joined before the lock is taken: the accept thread needs the same mutex to add a worker, and
    // holding it here could deadlock.
    m_acceptThread.join();
    ::close(m_fd);
    m_fd = -1;
    std::lock_guard<std::mutex> lock(m_workersMutex);
    for (std::thread &worker : m_workers)
        worker.join();
    m_workers.clear();
}

void EchoServer::acceptLoop()
{
    while (!m_stopping) {
        pollfd p {m_fd, POLLIN, 0};
        // The 50 ms limit lets the loop notice m_stopping when no connection arrives.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++m_accepted;
        std::lock_guard<std::mutex> lock(m_workersMutex);
        m_workers.emplace_back(&EchoServer::serve, fd);
    }
}

void EchoServer::serve(int fd)
{
    timeval timeout {15, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || !sendAll(fd, buffer, static_cast<size_t>(n)))
            break;
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

QByteArray EchoServer::roundTrip(const QString &address, quint16 port, const QByteArray &data)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = socketAddress(address, port);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return QByteArray();
    }
    timeval timeout {15, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // Sending and receiving overlap: if all data were sent first, a large payload could fill the
    // buffers in both directions and stall both ends.
    std::thread writer([fd, &data] {
        sendAll(fd, data.constData(), static_cast<size_t>(data.size()));
        ::shutdown(fd, SHUT_WR);
    });
    // Empty but not null, so a peer that closes without an answer differs from a failure.
    QByteArray received("");
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            received = QByteArray(); // stalled or reset
            break;
        }
        if (n == 0)
            break;
        received.append(buffer, static_cast<int>(n));
    }
    // The writer uses fd and data by reference to this call, so it must end before either goes
    // away.
    writer.join();
    ::close(fd);
    return received;
}
