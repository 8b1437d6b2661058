#pragma once

// What the benchmarks share: min / median / max over runs, a wait in the event loop, and a raw
// serial line that blocks in poll() the way a plain program would read one.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace bench {

struct Spread
{
    double min = 0;
    double median = 0;
    double max = 0;
};

inline double median(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

inline Spread spread(const std::vector<double> &samples)
{
    if (samples.empty())
        return {};
    return {*std::min_element(samples.begin(), samples.end()), median(samples),
            *std::max_element(samples.begin(), samples.end())};
}

// Waits in the event loop until done() or the timeout; false on timeout. It sleeps there as a
// program's own loop does (processEvents with a time limit would spin and answer sooner than
// the program can); a timer wakes it to look at the clock.
template <class Done> bool waitFor(Done done, int timeoutMs = 10000)
{
    QTimer wake;
    wake.start(20);
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// "what  a 1.23 ms  b 0.45 ms  a/b 2.73 (min 2.50, max 3.10)": medians of the per-run figures
// and the spread of the per-run ratios.
inline void printPair(const char *what, const char *a, const std::vector<double> &aMs,
                      const char *b, const std::vector<double> &bMs, const char *unit = "ms")
{
    std::vector<double> ratios;
    for (size_t i = 0; i < aMs.size() && i < bMs.size(); ++i)
        ratios.push_back(bMs[i] > 0 ? aMs[i] / bMs[i] : 0);
    const Spread ratio = spread(ratios);
    std::printf("%-30s %s %8.2f %s  %s %8.2f %s  %s/%s %5.2f  (min %5.2f, max %5.2f, %zu runs)\n",
                what, a, median(aMs), unit, b, median(bMs), unit, a, b, ratio.median, ratio.min,
                ratio.max, ratios.size());
}

// The far end of a serial line as a plain blocking reader: raw mode, poll() until bytes come.
class RawLine
{
public:
    RawLine() = default;
    ~RawLine()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawLine(const RawLine &) = delete;
    RawLine &operator=(const RawLine &) = delete;

    bool open(const QString &device)
    {
        m_fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0)
            return false;
        termios tio {};
        if (::tcgetattr(m_fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(m_fd, TCSANOW, &tio);
        }
        return true;
    }

    bool write(const QByteArray &bytes)
    {
        qint64 done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno != EINTR)
                return false;
            if (n > 0)
                done += n;
        }
        return true;
    }

    // Reads until the bytes hold marker; empty when timeoutMs passes first.
    QByteArray readUntil(const QByteArray &marker, int timeoutMs)
    {
        QByteArray bytes;
        QElapsedTimer elapsed;
        elapsed.start();
        char buffer[65536];
        while (!bytes.contains(marker)) {
            const qint64 left = timeoutMs - elapsed.elapsed();
            if (left <= 0)
                return QByteArray();
            pollfd fd {m_fd, POLLIN, 0};
            const int ready = ::poll(&fd, 1, int(left));
            if (ready < 0 && errno != EINTR)
                return QByteArray();
            if (ready <= 0)
                continue;
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                bytes.append(buffer, int(n));
            else if (n < 0 && errno != EINTR && errno != EAGAIN)
                return QByteArray();
        }
        return bytes;
    }

private:
    int m_fd = -1;
};

} // namespace bench
