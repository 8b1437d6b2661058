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

// The code of the last failed operating-system call of this thread.
int lastOsError();

// The set-up hardware flow control needs beyond QSerialPort: DSR flow control
// and DTR handshake on Windows, RTS/CTS with DTR asserted elsewhere. Raises the
// runtime error of the failed step; a line without modem-control lines (a pty)
// is logged and accepted.
void enableHardwareHandshake(SerialHandle handle, const QString &portName, const LogChannel &log);

} // namespace serialplatform
