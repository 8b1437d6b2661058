#include "cserialporttest.h"

#include "protocolerror.h"
#include "serialplatform.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

// Runs the event loop for at most ms; endOnWrite: until the port reports bytes written.
void CSerialPortTest::waitForWriteProgress(int ms, bool endOnWrite)
{
    QEventLoop loop;
    // With the loop as context object, the timer's quit is dropped if the loop ends and is
    // destroyed first.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    QMetaObject::Connection written;
    if (endOnWrite)
        written = connect(this, &QSerialPort::bytesWritten, &loop, &QEventLoop::quit);
    loop.exec();
    // Without endOnWrite the handle is still empty, and disconnecting an empty one does nothing.
    disconnect(written);
}

CSerialPortTest::CSerialPortTest()
    : m_log(QStringLiteral("hw"))
{
    info(QStringLiteral("--- CSerialPortTest::CSerialPortTest() ctor begin"));
    connect(this, &QSerialPort::bytesWritten, this, &CSerialPortTest::slotBytesWritten);
    connect(this, &QSerialPort::readyRead, this, &CSerialPortTest::slotReadyToRead);
    info(QStringLiteral("--- CSerialPortTest::CSerialPortTest() ctor end"));
}

CSerialPortTest::~CSerialPortTest()
{
    info(QStringLiteral("--- CSerialPortTest::~CSerialPortTest() dtor begin"));
    // Closing here, not in the base destructor, keeps m_log and the overridden members alive while
    // the close is logged.
    portClose();
    info(QStringLiteral("--- CSerialPortTest::~CSerialPortTest() dtor end"));
}

void CSerialPortTest::setDevicePath(const QString &path)
{
    m_devicePath = path;
    setPortName(path);
}

bool CSerialPortTest::open(OpenMode mode)
{
    QString reason;
    QString removed;
    if (!serialplatform::prepareDeviceLock(logName(), &reason, &removed)) {
        m_log.warning(QStringLiteral("%1: %2").arg(logName(), reason));
        setErrorString(reason);
        return false;
    }
    if (!removed.isEmpty())
        info(QStringLiteral("stale lock %1 of an ended process removed").arg(removed));
    return QSerialPort::open(mode);
}

QString CSerialPortTest::logName() const
{
    // The full path wins; before setDevicePath has been given one, the port's own name is used.
    return m_devicePath.isEmpty() ? portName() : m_devicePath;
}

void CSerialPortTest::info(const QString &text) const
{
    m_log.info(QStringLiteral("%1: %2").arg(logName(), text));
}

// Raises an error instead of returning a flag: waitWriteComplete turns it into false, while
// bufferReceive lets it through to its caller.
void CSerialPortTest::checkPortOpen() const
{
    if (!isOpen())
        ofdfnarm::raiseError(
            QStringLiteral("%1: CSerialPortTest - ERROR port is not open").arg(logName()));
}

void CSerialPortTest::checkOsCall(bool succeeded, const QString &callName) const
{
    if (succeeded)
        return;
    // The error code is fetched before any logging, since later system calls may overwrite it. A
    // failure is only logged, and the caller carries on.
    const int error = serialplatform::lastOsError();
    LogChannel(QStringLiteral("ERROR"))
        .warning(QStringLiteral("syscall %1 failed. OS error=%2").arg(callName).arg(error));
}

bool CSerialPortTest::bufferReceive(char *buffer, qint64 capacity, qint64 &received)
{
    m_log.debug(QStringLiteral("--- CSerialPortTest::bufferReceive() begin"));
    received = 0;
    checkPortOpen();
    clearError();

    bool result = false;
    const qint64 count = read(buffer, capacity);
    // A negative count is a read error and 0 means nothing was waiting; both give false with
    // received at 0.
    if (count >= 0) {
        received = count;
        result = count > 0;
    }
    m_log.debug(
        QStringLiteral("--- CSerialPortTest::bufferReceive() end  result=%1 __bytesReceived=%2")
            .arg(result)
            .arg(received));
    return result;
}

bool CSerialPortTest::bufferSend(const QByteArray &bytes, qint64 &written)
{
    m_log.debug(
        QStringLiteral("--- CSerialPortTest::bufferSend() begin - buffer size(bin)=%1 data=0x%2")
            .arg(QString::number(bytes.size()), QString::fromLatin1(bytes.toHex())));
    written = 0;
    // Cleared before the write, so that a signal left from an earlier send cannot pass for
    // progress on this one.
    m_bytesWritten = false;
    clearError();

    bool result = false;
    const qint64 count = write(bytes);
    if (count >= 0) {
        // The count is what the port took into its buffer, which may not have reached the line
        // yet.
        written = count;
        result = count > 0;
    }
    m_log.debug(
        QStringLiteral(
            "--- CSerialPortTest::bufferSend() end - result=%1 buffer size=%2 bytes_written=%3)")
            .arg(result)
            .arg(bytes.size())
            .arg(written));
    return result;
}

bool CSerialPortTest::waitWriteComplete(int timeoutMs)
{
    // The event loop below can bring a second call in here while the first still waits; that call
    // gets false at once.
    if (m_writeWaitRunning) {
        m_log.debug(QStringLiteral("--- CSerialPortTest::waitWriteComplete() is in progress"));
        return false;
    }

    m_writeWaitRunning = true;
    bool result = false;
    try {
        m_log.debug(QStringLiteral("--- CSerialPortTest::waitWriteComplete() begin"));
        checkPortOpen();
        QElapsedTimer elapsed;
        elapsed.start();
        for (;;) {
            if (!m_bytesWritten)
                waitForWriteProgress(kPollStepMs);
            // The port may have been closed by an error while the loop ran.
            checkPortOpen();
            // Success here or through the flag means that some bytes went out, not that the queue
            // is empty; sendDataToPos drains the rest.
            if (waitForBytesWritten(1)) {
                m_log.debug(QStringLiteral(
                    "--- CSerialPortTest::waitWriteComplete() waitForBytesWritten succedded"));
                result = true;
                break;
            }
            // The signal may have come during the event loop with nothing left to write;
            // waitForBytesWritten then returns false and only the flag tells of the success.
            if (m_bytesWritten) {
                m_log.debug(QStringLiteral(
                    "--- CSerialPortTest::waitWriteComplete() m_bytesWritten succedded"));
                result = true;
                break;
            }
            // Tested after a pass, so even a timeout of 0 gets one full try.
            if (elapsed.elapsed() > timeoutMs)
                break;
        }
    } catch (const std::exception &error) {
        m_log.debug(QStringLiteral("--- CSerialPortTest::waitWriteComplete() error=%1")
                        .arg(ofdfnarm::errorText(error)));
        result = false;
    }
    // Reached after a caught error too; a flag left set would make every later wait fail.
    m_writeWaitRunning = false;
    m_log.debug(
        QStringLiteral("--- CSerialPortTest::waitWriteComplete() end   result=%1").arg(result));
    return result;
}

// Returns how many bytes count as sent. Each pass uses up one of ten attempts, whether it succeeds
// or not. With 100 bytes and a first write that takes 60, remaining becomes 40 and the next pass
// sends from offset 60.
qint64 CSerialPortTest::sendDataToPos(const QByteArray &bytes, int drainTimeoutMs)
{
    const qint64 size = bytes.size();
    qint64 remaining = size;
    int attempts = 10;

    while (remaining > 0) {
        if (attempts == 0) {
            m_log.warning(
                QStringLiteral(
                    "CComTransport::sendDataToPos() bytes_written=%1 and actual_data_size=%2: %3")
                    .arg(size - remaining)
                    .arg(size)
                    .arg(errorString()));
            return size - remaining;
        }

        qint64 written = 0;
        if (bufferSend(bytes.mid(int(size - remaining)), written)) {
            if (written < remaining)
                m_log.warning(QStringLiteral("CComTransport::sendDataToPos() bytes_written=%1 less "
                                             "then bytes_to_send=%2: %3")
                                  .arg(written)
                                  .arg(remaining)
                                  .arg(errorString()));
            // Bytes the port accepted are counted even if the wait then fails, because sending
            // them again would put them on the line twice.
            remaining -= written;
            if (!waitWriteComplete(m_writeWaitMs))
                m_log.warning(
                    QStringLiteral("CComTransport::sendDataToPos() waitForBytesWritten failed: %1")
                        .arg(errorString()));
        } else {
            m_log.warning(QStringLiteral("CComTransport::sendDataToPos() bufferSend() failed: %1")
                              .arg(errorString()));
        }
        --attempts;
    }

    QElapsedTimer elapsed;
    elapsed.start();
    while (isOpen() && bytesToWrite() > 0) {
        m_log.warning(
            QStringLiteral("CComTransport::sendDataToPos() bytes_to_write=%1 about to flush")
                .arg(bytesToWrite()));
        checkOsCall(serialplatform::flushOutput(handle()), QStringLiteral("FlushFileBuffers()"));
        checkOsCall(serialplatform::purgeQueues(handle()), QStringLiteral("PurgeComm()"));
        if (elapsed.elapsed() > drainTimeoutMs)
            break;
        // A full step: every pass purges the queues, so a shorter one would drop more.
        waitForWriteProgress(kPollStepMs, false);
    }
    // A stopped line (flow control held) never took these; they must not go out later.
    const qint64 stuck = isOpen() ? bytesToWrite() : 0;
    // If 30 of 100 bytes are still queued, they are discarded and 70 is returned.
    if (stuck > 0) {
        m_log.warning(
            QStringLiteral("CComTransport::sendDataToPos() bytes_to_write=%1 not sent, dropped")
                .arg(stuck));
        clear(QSerialPort::Output);
        return size - stuck;
    }
    return size;
}

void CSerialPortTest::portClose()
{
    info(QStringLiteral("--- CSerialPortTest::portClose() begin"));
    // A second close only logs, so the destructor may call this after an explicit close.
    if (isOpen()) {
        close();
        clearError();
        info(QStringLiteral("port is closed"));
    } else {
        info(QStringLiteral("port was not opened"));
    }
    info(QStringLiteral("--- CSerialPortTest::portClose() end"));
}

void CSerialPortTest::slotBytesWritten()
{
    m_log.debug(QStringLiteral("--- CSerialPortTest::slotBytesWritten() begin"));
    m_bytesWritten = true;
    m_log.debug(QStringLiteral("--- CSerialPortTest::slotBytesWritten() end"));
}

// Takes nothing from the port: received bytes stay buffered until they are read, for instance by
// bufferReceive.
void CSerialPortTest::slotReadyToRead()
{
    m_log.debug(QStringLiteral("--- CSerialPortTest::slotReadyToRead() begin"));
    m_log.debug(QStringLiteral("--- CSerialPortTest::slotReadyToRead() end"));
}
