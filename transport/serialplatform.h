#pragma once

#include <QString>
#include <QtGlobal>

class LogChannel;

// The operating-system side of the serial line, one implementation per platform.
namespace serialplatform {

#ifdef Q_OS_WIN
using SerialHandle = void *; // HANDLE
#else
using SerialHandle = int;
#endif

// The device path of port COM<portNumber> when no other device is configured.
QString defaultDeviceName(quint8 portNumber);

// Waits until the driver has sent its output queue (FlushFileBuffers, tcdrain).
bool flushOutput(SerialHandle handle);

// Discards the driver's transmit and receive queues (PurgeComm, tcflush).
bool purgeQueues(SerialHandle handle);

// The lock file QSerialPort takes for the device: LCK..<name> in the first lock directory that
// holds it or may get it, <name> the path without "/dev/" and with '/' as '_'. Empty on Windows
// and when no lock directory is usable.
QString deviceLockPath(const QString &devicePath);

// Checks the device's lock (FHS/UUCP: the holder's PID on its first line) before QSerialPort
// takes it. A lock of a process that has ended on this machine is removed, as the convention
// allows, whoever owns the file; removed then names it. False with reason when the device is
// not to be opened: locked by another running process, or a stale lock this user may not
// remove. A lock that cannot be read or judged is left to QSerialPort.
bool prepareDeviceLock(const QString &devicePath, QString *reason, QString *removed = nullptr);

// The code of the last failed operating-system call of this thread.
int lastOsError();

// The set-up hardware flow control needs beyond QSerialPort: DSR flow control
// and DTR handshake on Windows, RTS/CTS with DTR asserted elsewhere. Raises the
// runtime error of the failed step; a line without modem-control lines (a pty)
// is logged and accepted.
void enableHardwareHandshake(SerialHandle handle, const QString &portName, const LogChannel &log);

} // namespace serialplatform
