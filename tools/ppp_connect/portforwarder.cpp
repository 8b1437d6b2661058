/*
 * Carries TCP connections accepted on the loopback address through channels of one SSH session, in
 * a single thread. listen() makes the socket; run() then borrows the session and stays in
 * forward(), which repeats one round: pump() moves channel data to the local sockets, poll()
 * waits, the SSH event reads the session, readLocal() feeds the channels and acceptConnection()
 * adds new pairs. A Connection owns its socket and channel and is erased once pump() returns
 * false. listen() must have succeeded before run(), because the loop polls m_listenFd.
 */
#include "portforwarder.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Unsent bytes from the channel above which the channel is not read further,
// so the server's window closes and a slow local reader slows the sender.
const size_t maxPendingToLocal = 256 * 1024;
const size_t chunkSize = 32768;

} // namespace

// A local socket paired with its channel. The destructor releases both, so erasing the list entry
// is enough to end a connection.
struct PortForwarder::Connection
{
    int fd = -1;
    ssh_channel channel = nullptr;
    // Bytes taken from the channel that the local socket has not accepted yet.
    std::string toLocal;
    bool localEof = false; // the local side will send no more
    bool remoteEof = false; // EOF from the channel passed on to the local side
    bool failed = false;
    bool opened = false;

    ~Connection()
    {
        if (channel) {
            // Closing a channel the server never opened would confuse the server.
            if (opened)
                ssh_channel_close(channel);
            ssh_channel_free(channel);
        }
        if (fd >= 0)
            ::close(fd);
    }
};

PortForwarder::PortForwarder(const std::string &targetHost, int targetPort)
    : m_targetHost(targetHost)
    , m_targetPort(targetPort)
{
}

PortForwarder::~PortForwarder()
{
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

bool PortForwarder::listen(int localPort, std::string &error)
{
    m_localPort = localPort;
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        error = std::string("cannot create a socket: ") + std::strerror(errno);
        return false;
    }
    // Lets a restarted client bind again while old connections of the same port are still in
    // TIME_WAIT.
    const int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(localPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listenFd, 16) != 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(localPort) + ": "
            + std::strerror(errno);
        return false;
    }
    ::fcntl(m_listenFd, F_SETFL, ::fcntl(m_listenFd, F_GETFL) | O_NONBLOCK);
    // The listening socket is non-blocking by now, so accept4() cannot stall the other connections
    // when a peer vanishes after poll() reported it.
    return true;
}

void PortForwarder::acceptConnection()
{
    sockaddr_in peer {};
    socklen_t peerLength = sizeof peer;
    const int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr *>(&peer), &peerLength,
                             SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return;
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->channel = ssh_channel_new(m_session);
    // The address and port of the local peer are named to the server as the origin of the
    // connection.
    char peerHost[INET_ADDRSTRLEN] = "127.0.0.1";
    ::inet_ntop(AF_INET, &peer.sin_addr, peerHost, sizeof peerHost);
    if (!connection->channel
        || ssh_channel_open_forward(connection->channel, m_targetHost.c_str(), m_targetPort,
                                    peerHost, ntohs(peer.sin_port))
            != SSH_OK) {
        // The one connection is refused; the forward itself stays up.
        std::fprintf(stderr, "ppp_connect: forward to %s:%d refused: %s\n", m_targetHost.c_str(),
                     m_targetPort, ssh_get_error(m_session));
        // Leaving here destroys the Connection, which closes the local socket and frees the
        // channel without closing it.
        return;
    }
    connection->opened = true;
    m_connections.push_back(std::move(connection));
}

void PortForwarder::readLocal(Connection &c)
{
    // Reading no more than the window keeps the write below from waiting for the server to widen
    // it. With a window of 1000, at most 1000 bytes are taken although the buffer holds 32768;
    // with 0 the bytes stay in the socket and slow the local sender.
    const uint32_t window = ssh_channel_window_size(c.channel);
    if (window == 0)
        return;
    char buffer[chunkSize];
    const size_t wanted = window < sizeof buffer ? window : sizeof buffer;
    const ssize_t n = ::recv(c.fd, buffer, wanted, 0);
    if (n > 0) {
        if (ssh_channel_write(c.channel, buffer, static_cast<uint32_t>(n)) != n)
            c.failed = true;
    } else if (n == 0) {
        // The local side has finished sending, but the channel may still bring data, so only this
        // direction ends.
        c.localEof = true;
        ssh_channel_send_eof(c.channel);
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        c.failed = true;
    }
}

bool PortForwarder::pump(Connection &c)
{
    char buffer[chunkSize];
    // The limit is checked before a read, so toLocal can pass it by one chunk: from 262143 bytes
    // it can grow to 294911.
    while (!c.failed && c.toLocal.size() < maxPendingToLocal) {
        const int n = ssh_channel_read_nonblocking(c.channel, buffer, sizeof buffer, 0);
        if (n <= 0) {
            // Having no data, or EOF, also stops the reading but is no failure: what toLocal holds
            // must still be delivered.
            if (n == SSH_ERROR)
                c.failed = true;
            break;
        }
        c.toLocal.append(buffer, static_cast<size_t>(n));
    }
    while (!c.failed && !c.toLocal.empty()) {
        const ssize_t n = ::send(c.fd, c.toLocal.data(), c.toLocal.size(), MSG_NOSIGNAL);
        if (n > 0) {
            c.toLocal.erase(0, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                c.failed = true;
            // A full socket keeps the rest in toLocal; forward() then asks for POLLOUT.
            break;
        }
    }
    if (c.failed)
        return false;
    // EOF is passed on only after the last buffered byte, since nothing can be sent after the
    // shutdown.
    if (c.toLocal.empty() && !c.remoteEof
        && (ssh_channel_is_eof(c.channel) || ssh_channel_is_closed(c.channel))) {
        ::shutdown(c.fd, SHUT_WR);
        c.remoteEof = true;
    }
    // Finished when both directions have ended; a closed channel takes no more local data, so it
    // counts as the end of that direction too.
    if (c.remoteEof && (c.localEof || ssh_channel_is_closed(c.channel)))
        return false;
    return true;
}

void PortForwarder::run(ssh_session session, std::string &error)
{
    m_session = session;
    forward(error);
    // Channels and the event belong to the session and must go before it does.
    m_connections.clear();
    if (m_event) {
        ssh_event_remove_session(m_event, m_session);
        ssh_event_free(m_event);
        m_event = nullptr;
    }
}

void PortForwarder::forward(std::string &error)
{
    m_event = ssh_event_new();
    if (!m_event || ssh_event_add_session(m_event, m_session) != SSH_OK) {
        error = "cannot watch the SSH connection";
        return;
    }
    const int sessionFd = ssh_get_fd(m_session);
    std::vector<pollfd> fds;
    for (;;) {
        // Move buffered data first; drop finished connections.
        for (size_t i = 0; i < m_connections.size();) {
            // After an erase the next connection moves into slot i, so i stays.
            if (pump(*m_connections[i]))
                ++i;
            else
                m_connections.erase(m_connections.begin() + static_cast<long>(i));
        }
        if (!ssh_is_connected(m_session)) {
            error = "connection to the server closed";
            return;
        }

        // Slot 0 is the session, slot 1 the listener, and connection i has slot i + 2; the loop
        // after poll() relies on this order.
        fds.clear();
        fds.push_back({sessionFd, POLLIN, 0});
        fds.push_back({m_listenFd, POLLIN, 0});
        for (const auto &c : m_connections) {
            short events = 0;
            // Without window readLocal() would take nothing, and asking for POLLIN would make
            // poll() return at once again and again.
            if (!c->localEof && ssh_channel_window_size(c->channel) > 0)
                events |= POLLIN;
            if (!c->toLocal.empty())
                events |= POLLOUT;
            fds.push_back({c->fd, events, 0});
        }
        // Blocking writes above may have read packets for any channel; those are
        // not signalled by the socket any more, so do not sleep on them.
        bool channelDataWaiting = false;
        for (const auto &c : m_connections) {
            // A connection with unsent bytes is left out: it waits for POLLOUT, and counting it
            // would make the loop spin while its local reader is slow.
            if (c->toLocal.empty() && ssh_channel_poll(c->channel, 0) > 0)
                channelDataWaiting = true;
        }
        if (::poll(fds.data(), fds.size(), channelDataWaiting ? 0 : 1000) < 0) {
            if (errno == EINTR)
                continue;
            error = std::string("poll failed: ") + std::strerror(errno);
            return;
        }
        if (fds[0].revents) {
            if (ssh_event_dopoll(m_event, 0) == SSH_ERROR && !ssh_is_connected(m_session)) {
                error = "connection to the server closed";
                return;
            }
        }
        // Connections accepted below are not in fds yet; the indices stay valid.
        const size_t existing = m_connections.size();
        for (size_t i = 0; i < existing; ++i) {
            Connection &c = *m_connections[i];
            const short revents = fds[i + 2].revents;
            // Either way pump() drops the connection in the next round: as failed, or as finished
            // when both ends have sent EOF.
            if (c.localEof && (revents & (POLLHUP | POLLERR)))
                c.failed = !c.remoteEof; // the local peer is gone in both directions
            else if (revents & (POLLIN | POLLHUP | POLLERR))
                readLocal(c);
        }
        if (fds[1].revents & POLLIN)
            acceptConnection();
    }
}
