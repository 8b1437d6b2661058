#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

// Two linked pseudo-terminals made by socat; the links live in a directory of the caller.
class PtyPair
{
public:
    PtyPair() = default;
    ~PtyPair();

    // Starts socat and waits until both links exist; false with errorText otherwise.
    bool start(const QString &directory, QString *errorText);
    // Ends this socat by its process id.
    void stop();
    bool isRunning() const { return m_socat.state() != QProcess::NotRunning; }

    QString firstEnd() const { return m_first; }
    QString secondEnd() const { return m_second; }

private:
    QProcess m_socat;
    QString m_first;
    QString m_second;
};

// The scripted far end of a line: a raw, non-blocking file descriptor.
class LinePeer
{
public:
    LinePeer() = default;
    ~LinePeer();

    bool open(const QString &device);
    void close();
    bool write(const QByteArray &bytes);
    // Everything that can be read right now.
    QByteArray readAvailable();
    // Reads until the bytes contain marker or timeoutMs passed, running the event loop.
    QByteArray readUntil(const QByteArray &marker, int timeoutMs);

private:
    int m_fd = -1;
};
