/*
 * Builds a serial line out of two pseudo-terminals for tests and gives them a scripted end to talk
 * through. socat runs as a child process and holds the ptys, which callers reach through symbolic
 * links until stop() kills it and clears up. The scripted end opens one link as a raw non-blocking
 * descriptor. Its timed loops poll that descriptor and run the Qt event loop in between, so code
 * under test in the same thread can work the other end.
 */
#include "ptypair.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

PtyPair::~PtyPair()
{
    stop();
}

bool PtyPair::start(const QString &directory, QString *errorText)
{
    const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
    if (socat.isEmpty()) {
        *errorText = QStringLiteral("socat is not installed");
        return false;
    }
    // Unique names: QSerialPort's lock files are named after the device's file name.
    const QString tag = QStringLiteral("%1-%2")
                            .arg(QCoreApplication::applicationPid())
                            .arg(quintptr(this), 0, 16);
    m_first = directory + QStringLiteral("/kkt-a-") + tag;
    m_second = directory + QStringLiteral("/kkt-b-") + tag;
    m_socat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_socat.start(socat,
                  {QStringLiteral("pty,raw,echo=0,link=") + m_first,
                   QStringLiteral("pty,raw,echo=0,link=") + m_second});
    if (!m_socat.waitForStarted(5000)) {
        *errorText = QStringLiteral("socat did not start: ") + m_socat.errorString();
        return false;
    }
    QDeadlineTimer deadline(5000);
    // A started process has not yet made its links, so both are polled for, up to 5 s. An early
    // exit of socat ends the wait at once.
    while (!(QFileInfo::exists(m_first) && QFileInfo::exists(m_second))) {
        if (deadline.hasExpired() || m_socat.state() == QProcess::NotRunning) {
            *errorText = QStringLiteral("socat made no pty links");
            stop();
            return false;
        }
        QThread::msleep(5);
    }
    return true;
}

void PtyPair::stop()
{
    // Makes a repeated call harmless, such as the destructor's after an explicit stop().
    if (m_socat.state() == QProcess::NotRunning)
        return;
    const qint64 pid = m_socat.processId();
    if (pid > 0)
        ::kill(pid_t(pid), SIGKILL);
    // Waits for the end of the process before the links go, and lets QProcess collect the child.
    m_socat.waitForFinished(5000);
    // Killed, socat leaves its links behind, pointing at ptys that others may get next.
    QFile::remove(m_first);
    QFile::remove(m_second);
    // So are the serial locks taken for its ends by a program killed before it closed them.
    for (QString end : {m_first, m_second})
        QFile::remove(QStringLiteral("/var/lock/LCK..")
                      + end.replace(QLatin1Char('/'), QLatin1Char('_')));
}

LinePeer::~LinePeer()
{
    close();
}

bool LinePeer::open(const QString &device)
{
    close();
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal. O_NONBLOCK is what
    // lets the read loop end when no more bytes are there.
    m_fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_fd < 0)
        return false;
    // Raw mode passes control bytes, carriage returns and line feeds unchanged and without echo.
    termios tio;
    if (::tcgetattr(m_fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(m_fd, TCSANOW, &tio);
    }
    return true;
}

void LinePeer::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // The value -1 marks the peer as closed, so a second close() does not touch a descriptor
    // number that may be in use again.
    m_fd = -1;
}

bool LinePeer::write(const QByteArray &bytes)
{
    qint64 done = 0;
    QDeadlineTimer deadline(5000);
    while (done < bytes.size()) {
        // A write may take just part of the bytes, so done moves on by what was taken. When the
        // pty is full (EAGAIN), the event loop runs to let the reader drain it.
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else if (deadline.hasExpired()) {
            return false;
        } else {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
    }
    return true;
}

QByteArray LinePeer::readAvailable()
{
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        // Ends on "nothing there yet" as well as on end of file or an error; the caller sees an
        // empty result for all of them.
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        bytes.append(buffer, int(n));
    }
    return bytes;
}

QByteArray LinePeer::readUntil(const QByteArray &marker, int timeoutMs)
{
    QByteArray bytes;
    QDeadlineTimer deadline(timeoutMs);
    // On timeout the bytes read so far are returned, so the caller has to look for the marker
    // itself. Bytes that came in behind the marker are returned too. With a timeout of 0 nothing
    // is read.
    while (!bytes.contains(marker) && !deadline.hasExpired()) {
        const QByteArray part = readAvailable();
        bytes += part;
        if (!bytes.contains(marker)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (part.isEmpty())
                QThread::msleep(1);
        }
    }
    return bytes;
}
