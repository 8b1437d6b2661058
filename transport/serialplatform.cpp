#include "serialplatform.h"

#include "logger.h"
#include "protocolerror.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <pwd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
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

QString deviceLockPath(const QString &)
{
    return QString();
}

bool prepareDeviceLock(const QString &, QString *, QString *)
{
    return true;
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

QString deviceLockPath(const QString &devicePath)
{
    // QSerialPort's own search order.
    static const char *const kDirectories[]
        = {"/var/lock", "/etc/locks", "/var/spool/locks",  "/var/spool/uucp",
           "/tmp",      "/var/tmp",   "/var/lock/lockdev", "/run/lock"};
    QString name = devicePath.startsWith(QLatin1String("/dev/")) ? devicePath.mid(5) : devicePath;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char *directory : kDirectories) {
        const QString path = QLatin1String(directory) + QStringLiteral("/LCK..") + name;
        const QFileInfo info {QString::fromLatin1(directory)};
        if (info.isReadable() && (QFileInfo::exists(path) || info.isWritable()))
            return path;
    }
    return QString();
}

namespace {

QString ownerName(uint uid)
{
    const passwd *entry = ::getpwuid(uid_t(uid));
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

} // namespace

bool prepareDeviceLock(const QString &devicePath, QString *reason, QString *removed)
{
    const QString path = deviceLockPath(devicePath);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return true;
    // A PID (ASCII, maybe padded), then in QLockFile's form the program and the host.
    const QList<QByteArray> lines = file.read(4096).split('\n');
    file.close();
    const QByteArray pidText = lines.value(0).trimmed();
    bool ok = false;
    const qint64 pid = pidText.toLongLong(&ok, 10);
    if (!ok || pid <= 0 || pid > 0x3fffffff || pid == qint64(::getpid()))
        return true;
    const QByteArray host = lines.value(2).trimmed();
    if (!host.isEmpty() && host != QSysInfo::machineHostName().toLocal8Bit())
        return true;

    if (::kill(pid_t(pid), 0) == 0 || errno == EPERM) {
        *reason = QStringLiteral("%1 is locked by the running process %2 (%3)")
                      .arg(devicePath)
                      .arg(pid)
                      .arg(path);
        return false;
    }
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT) {
        if (removed)
            *removed = path;
        return true;
    }
    const int error = errno;
    *reason
        = QStringLiteral("the stale lock %1 of the ended process %2 belongs to %3 and cannot be "
                         "removed by this user (%4); remove it to use %5")
              .arg(path)
              .arg(pid)
              .arg(ownerName(QFileInfo(path).ownerId()),
                   QString::fromLocal8Bit(std::strerror(error)), devicePath);
    return false;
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
