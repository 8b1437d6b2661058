#pragma once

#include "logger.h"

#include <QByteArray>
#include <QSerialPort>
#include <QString>

// The byte pipe under the COM transport: logged sends that drain the line,
// single non-blocking reads and write waits that keep the event loop running.
class CSerialPortTest : public QSerialPort
{
    Q_OBJECT

public:
    CSerialPortTest();
    ~CSerialPortTest() override;

    // The device path as configured; QSerialPort::portName() shortens it.
    void setDevicePath(const QString &path);
    QString devicePath() const { return m_devicePath; }

    // QSerialPort's open, after a stale lock of the device is removed; a device locked by another
    // running process is not opened.
    bool open(OpenMode mode) override;

    bool bufferReceive(char *buffer, qint64 capacity, qint64 &received);
    bool bufferSend(const QByteArray &bytes, qint64 &written);
    bool waitWriteComplete(int timeoutMs);
    // Sends the whole message in at most ten attempts, then drains and purges the line.
    // Returns the bytes that left; what the line did not take by the drain's end is dropped.
    qint64 sendDataToPos(const QByteArray &bytes, int drainTimeoutMs);
    // How long each attempt waits for its bytes to be written (20 s).
    void setWriteWaitTimeout(int ms) { m_writeWaitMs = ms; }
    void portClose();

public slots:
    void slotBytesWritten();
    void slotReadyToRead();

private:
    void waitForWriteProgress(int ms, bool endOnWrite = true);
    void checkPortOpen() const;
    // Logs a failed operating-system call on channel "ERROR"; never throws.
    void checkOsCall(bool succeeded, const QString &callName) const;
    QString logName() const;
    // Informational lines carry the device path in front.
    void info(const QString &text) const;

    LogChannel m_log;
    QString m_devicePath;
    bool m_bytesWritten = false;
    bool m_writeWaitRunning = false;
    int m_writeWaitMs = 20000;
    static constexpr int kPollStepMs = 10;
};
