#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// A TCP echo server on threads of its own, so that it serves while a test
// blocks: it echoes every connection and shuts its sending side once the peer
// has shut its own, then closes.
class EchoServer
{
public:
    EchoServer() = default;
    ~EchoServer();
    EchoServer(const EchoServer &) = delete;
    EchoServer &operator=(const EchoServer &) = delete;

    // Port 0 picks a free port.
    bool listen(const QString &address, quint16 port = 0);
    quint16 port() const { return m_port; }
    void close();
    int acceptedCount() const { return m_accepted; }

    // Connects, sends the data from a thread of its own, shuts the sending side
    // and reads until the peer closes; what came back, or a null array when the
    // connection failed or stalled for 15 s.
    static QByteArray roundTrip(const QString &address, quint16 port, const QByteArray &data);

private:
    void acceptLoop();
    static void serve(int fd);

    int m_fd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping {false};
    std::atomic<int> m_accepted {0};
    std::thread m_acceptThread;
    std::mutex m_workersMutex;
    std::vector<std::thread> m_workers;
};
