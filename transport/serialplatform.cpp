/*
 * Gives the serial transport its operating-system calls, in one half for Windows and one for
 * termios systems. Both halves have the same signatures and log texts, so callers need no platform
 * checks. Flushing and purging report failure as false, with the reason left for lastOsError();
 * the handshake set-up raises an error instead.
 */
#include "serialplatform.h"

#include "logger.h"
#include "protocolerror.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>
#include <termios.h>
#endif

namespace serialplatform {

#ifdef Q_OS_WIN

QString defaultDeviceName(quint8 portNumber)
{
    // Unescaped this reads \\.\COM followed by the number, the form Windows needs for COM10 and
    // above.
    return QStringLiteral("\\\\.\\COM%1").arg(portNumber);
}

bool flushOutput(SerialHandle handle)
{
    return FlushFileBuffers(handle) != 0;
}

bool purgeQueues(SerialHandle handle)
{
    return PurgeComm(handle, PURGE_TXCLEAR | PURGE_RXCLEAR) != 0;
}

int lastOsError()
{
    // Ask straight after the failed call, since a later system call may overwrite the code.
    return int(GetLastError());
}

void enableHardwareHandshake(SerialHandle handle, const QString &portName, const LogChannel &log)
{
    log.notice(QStringLiteral(
                   "%1 - flow control is set to hardware - extra setup is necessary for windows")
                   .arg(portName));
    log.notice(QStringLiteral("%1 - DTR/DSR - enabling ...").arg(portName));
    log.notice(QStringLiteral("Current COM settings - reading ..."));
    DCB dcb;
    ZeroMemory(&dcb, sizeof(dcb));
    dcb.DCBlength = sizeof(dcb);
    // The current settings are read first so that baud rate, parity and the rest survive the write
    // below.
    if (!GetCommState(handle, &dcb))
        ofdfnarm::raiseError(QStringLiteral("GetCommState() failed"));
    log.notice(QStringLiteral("Current COM settings - reading complete"));
    log.notice(QStringLiteral("New COM settings(fOutxDsrFlow,fDtrControl) - writing ..."));
    // Output is held back while the peer keeps DSR low.
    dcb.fOutxDsrFlow = 1;
    dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
    if (!SetCommState(handle, &dcb))
        ofdfnarm::raiseError(QStringLiteral("SetCommState() failed"));
    log.notice(QStringLiteral("New COM settings(fOutxDsrFlow,fDtrControl) - writing complete"));
    log.notice(QStringLiteral("%1 - DTR/DSR - enabled").arg(portName));
}

#else

QString defaultDeviceName(quint8 portNumber)
{
    // COM1 is the first serial device.
    return QStringLiteral("/dev/ttyS%1").arg(int(portNumber) - 1);
}

bool flushOutput(SerialHandle handle)
{
    int rc;
    do {
        // A signal can interrupt the drain before the queue is empty, so EINTR starts it again;
        // another error ends the loop.
        rc = ::tcdrain(handle);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool purgeQueues(SerialHandle handle)
{
    return ::tcflush(handle, TCIOFLUSH) == 0;
}

int lastOsError()
{
    return errno;
}

void enableHardwareHandshake(SerialHandle handle, const QString &portName, const LogChannel &log)
{
    log.notice(QStringLiteral(
                   "%1 - flow control is set to hardware - extra setup is necessary for windows")
                   .arg(portName));
    log.notice(QStringLiteral("%1 - DTR/DSR - enabling ...").arg(portName));
    log.notice(QStringLiteral("Current COM settings - reading ..."));
    termios tio;
    // The error texts name the Windows calls here too: GetCommState() stands for tcgetattr,
    // SetCommState() for tcsetattr.
    if (::tcgetattr(handle, &tio) != 0)
        ofdfnarm::raiseError(QStringLiteral("GetCommState() failed"));
    log.notice(QStringLiteral("Current COM settings - reading complete"));
    log.notice(QStringLiteral("New COM settings(fOutxDsrFlow,fDtrControl) - writing ..."));
    tio.c_cflag |= CRTSCTS;
    if (::tcsetattr(handle, TCSANOW, &tio) != 0)
        ofdfnarm::raiseError(QStringLiteral("SetCommState() failed"));

    // The peer sees a ready terminal only with DTR up; a pty has no modem lines.
    int lines = TIOCM_DTR;
    // TIOCMBIS raises the given line and leaves the others, such as RTS, as they are.
    if (::ioctl(handle, TIOCMBIS, &lines) != 0) {
        // Saved at once, because the logging below may change errno.
        const int error = errno;
        log.notice(
            QStringLiteral("%1 - DTR cannot be asserted, going on without it: %2 (os_error=%3)")
                .arg(portName, QString::fromLocal8Bit(std::strerror(error)))
                .arg(error));
    }
    log.notice(QStringLiteral("New COM settings(fOutxDsrFlow,fDtrControl) - writing complete"));
    log.notice(QStringLiteral("%1 - DTR/DSR - enabled").arg(portName));
}

#endif

} // namespace serialplatform
