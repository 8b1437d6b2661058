/*
 * Talks to a POS terminal over a serial port: it keeps the line settings in an INI file, opens and
 * closes the port, sends requests and collects answers. The settings have to be loaded, by init()
 * or LoadParam(), before rs232ConnectionStart() applies them. sendData() writes one request at a
 * time; arriving bytes start handleReadyRead(), which gathers an answer, queues it in
 * m_pendingAnswers and leaves it to deliverAnswers() to emit readyProc. Because a read waits in a
 * nested event loop, other slots can run in the middle of it; m_sending, m_reading and
 * m_closePending keep these paths apart.
 */
#include "ccomtransport.h"

#include "comanswerreader.h"
#include "ownerfiles.h"
#include "passwordmask.h"
#include "programdir.h"
#include "protocolerror.h"
#include "serialplatform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>

#include <vector>

namespace ofdfnarm {

namespace {

// Pause between two reads of the port while an answer is being collected.
constexpr int kPollStepMs = 10;
// Serves both as the limit of the port's own buffer and as the size of the block for one read, so
// one read can empty a full buffer.
constexpr qint64 kReadBlockSize = 512000;

// Timers and signals are handled during the wait, so other slots of the transport may run before
// this returns. A caller has to guard its state against that, as handleReadyRead() does with
// m_reading.
void waitInEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void openSettings(QSettings &settings)
{
    // Has to be set before the first value is read or written; it makes non-ASCII text in the
    // file, such as a device path, count as UTF-8.
    settings.setIniCodec("UTF-8");
}

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

// Names the INI file and connects the signals. No settings are loaded and no port is opened until
// a caller asks for it.
CComTransport::CComTransport(QObject *parent)
    : QObject(parent)
    , m_log(QStringLiteral("hw"))
    , m_inifile(programDataDirectory() + QDir::separator() + QStringLiteral("rarud-pos.ini"))
{
    m_log.notice(QStringLiteral("CComTransport m_inifile is set to \"%1\"").arg(m_inifile));
    // A flood without an end tag cannot grow the port's own buffer beyond one read block.
    m_serialPort.setReadBufferSize(kReadBlockSize);
    connectReadyRead();
    connect(&m_serialPort, &QSerialPort::errorOccurred, this, &CComTransport::handleError);
}

CComTransport::~CComTransport()
{
    rs232ConnectionStop();
}

// The connection handle is kept so that handleReadyRead() can cut exactly this connection while it
// reads and make it anew afterwards.
void CComTransport::connectReadyRead()
{
    m_readyReadConnection
        = connect(&m_serialPort, &QSerialPort::readyRead, this, &CComTransport::handleReadyRead);
}

void CComTransport::logParams(const QString &operation, const QString &heading) const
{
    const QString prefix = QStringLiteral("CComTransport::%1()").arg(operation);
    m_log.notice(QStringLiteral("%1 %2").arg(prefix, heading));
    m_log.notice(QStringLiteral("%1 inifile=\"%2\"").arg(prefix, m_inifile));
    // The names are the keys of the INI group, so a log line can be compared directly with the
    // file.
    const QList<QPair<const char *, QString>> values {
        {"port", QString::number(m_param.m_port_num)},
        {"baud", QString::number(m_param.m_Baudrate)},
        {"databits", QString::number(m_param.m_Databits)},
        {"parity", QString::number(m_param.m_Parity)},
        {"stopbits", QString::number(m_param.m_Stopbits)},
        {"flowcontrol", QString::number(m_param.m_Flowcontrol)},
        {"useppp", QString::number(m_param.m_usePPP)},
    };
    for (const auto &value : values)
        m_log.notice(QStringLiteral("%1   %2=%3")
                         .arg(prefix, QString::fromLatin1(value.first), value.second));
}

// Fills m_param from the "comport" group, after creating the file with defaults if it is missing.
// Failures are logged and give false. m_param then keeps its earlier values, or holds the defaults
// if the file had to be created.
bool CComTransport::LoadParam()
{
    m_log.notice(QStringLiteral("CComTransport::LoadParam() begin"));
    try {
        if (!QFileInfo::exists(m_inifile)) {
            m_log.warning(
                QStringLiteral("CComTransport::LoadParam() \"%1\" - file not found. Creating new "
                               "file with default values")
                    .arg(m_inifile));
            if (!SaveParamDefaults())
                raiseError(QStringLiteral(
                    "CComTransport::LoadParam() - failed to execute SaveParamDefaults()"));
        }

        QSettings settings(m_inifile, QSettings::IniFormat);
        openSettings(settings);
        // An existing file that cannot be read would otherwise give all zeros.
        if (settings.status() != QSettings::NoError)
            raiseError(
                QStringLiteral("CComTransport::LoadParam() \"%1\" - file cannot be read (%2)")
                    .arg(m_inifile,
                         settings.status() == QSettings::AccessError
                             ? QStringLiteral("access error")
                             : QStringLiteral("format error")));
        settings.beginGroup(QStringLiteral("comport"));
        // A number no COM port has reads as 0, not as its low byte (300 would be COM44).
        const uint port = settings.value(QStringLiteral("port")).toUInt();
        m_param.m_port_num = port <= 255 ? quint8(port) : 0;
        // toInt() gives 0 for a missing key and for text that is no number, so such an entry does
        // not fail the load but shows up as 0 in the logged parameters.
        m_param.m_Baudrate = settings.value(QStringLiteral("baud")).toInt();
        m_param.m_Databits = settings.value(QStringLiteral("databits")).toInt();
        m_param.m_Parity = settings.value(QStringLiteral("parity")).toInt();
        m_param.m_Stopbits = settings.value(QStringLiteral("stopbits")).toInt();
        m_param.m_Flowcontrol = settings.value(QStringLiteral("flowcontrol")).toInt();
        // "y", "1" and "true" in upper or lower case switch PPP on; other text, and a missing key,
        // leave it off.
        const QString usePPP
            = settings.value(QStringLiteral("useppp"), QStringLiteral("n")).toString().toLower();
        m_param.m_usePPP = usePPP == QLatin1String("y") || usePPP == QLatin1String("1")
            || usePPP == QLatin1String("true");
        settings.endGroup();

        logParams(QStringLiteral("LoadParam"), QStringLiteral("loaded params:"));
        m_log.notice(QStringLiteral("CComTransport::LoadParam() end result=%1").arg(1));
        return true;
    } catch (const std::exception &error) {
        m_log.fatal(QStringLiteral("CComTransport::LoadParam() failed: %1").arg(errorText(error)));
        m_log.notice(QStringLiteral("CComTransport::LoadParam() end result=%1").arg(0));
        return false;
    }
}

// Writes m_param to the "comport" group. The result is true only if QSettings reports that the
// file was written.
bool CComTransport::SaveParam()
{
    bool result = false;
    m_log.notice(QStringLiteral("CComTransport::SaveParam() - begin"));
    try {
        logParams(QStringLiteral("SaveParam"), QStringLiteral("saving params:"));

        // A new file is created owner-only; QSettings keeps the mode of an existing one.
        if (!QFileInfo::exists(m_inifile)) {
            // This leaves an empty file with the right mode; it is closed at the end of the block,
            // before QSettings opens it.
            QFile file(m_inifile);
            openOwnerOnly(file, QIODevice::WriteOnly);
        }
        QSettings settings(m_inifile, QSettings::IniFormat);
        openSettings(settings);
        settings.beginGroup(QStringLiteral("comport"));
        settings.setValue(QStringLiteral("port"), int(m_param.m_port_num));
        settings.setValue(QStringLiteral("baud"), m_param.m_Baudrate);
        settings.setValue(QStringLiteral("databits"), m_param.m_Databits);
        settings.setValue(QStringLiteral("parity"), m_param.m_Parity);
        settings.setValue(QStringLiteral("stopbits"), m_param.m_Stopbits);
        settings.setValue(QStringLiteral("flowcontrol"), m_param.m_Flowcontrol);
        settings.setValue(QStringLiteral("useppp"),
                          m_param.m_usePPP ? QStringLiteral("y") : QStringLiteral("n"));
        settings.endGroup();
        // Writes now rather than in the destructor of QSettings, so that status() below tells how
        // the write went.
        settings.sync();
        result = settings.status() == QSettings::NoError;
    } catch (const std::exception &error) {
        m_log.fatal(QStringLiteral("CComTransport::SaveParam() failed: %1").arg(errorText(error)));
        result = false;
    }
    m_log.notice(QStringLiteral("CComTransport::SaveParam() - end result=%1").arg(result));
    return result;
}

// Resets m_param in memory first, so the defaults are in force even if the save fails.
bool CComTransport::SaveParamDefaults()
{
    m_log.notice(QStringLiteral("CComTransport::SaveParamDefaults() - begin"));
    m_param = CComParams();
    const bool result = SaveParam();
    m_log.notice(QStringLiteral("CComTransport::SaveParamDefaults() - end result=%1").arg(result));
    return result;
}

// Loads the settings and lets the arguments override them: the port number in every case, the flow
// control unless it is -1. With port 3 in the file, init(5, -1) changes the port to 5, keeps the
// loaded flow control and rewrites the file. The result is that of LoadParam(); the outcome of
// SaveParam() does not change it.
bool CComTransport::init(quint8 portNumber, int flowControl)
{
    m_log.notice(QStringLiteral("CComTransport::init() begin"));
    m_log.notice(QStringLiteral("CComTransport::init() __port_num=%1").arg(portNumber));
    m_log.notice(QStringLiteral("CComTransport::init() __flowControl=%1").arg(flowControl));

    const bool result = LoadParam();
    bool changed = false;

    if (portNumber != m_param.m_port_num) {
        m_param.m_port_num = portNumber;
        changed = true;
        m_log.notice(
            QStringLiteral(
                "CComTransport::init() applying new __port_num=%1 value to the m_param.m_port_num)")
                .arg(portNumber));
    }

    if (flowControl == -1) {
        m_log.notice(QStringLiteral("CComTransport::init() __flowControl is not set, using loaded "
                                    "m_param.m_Flowcontrol=%1)")
                         .arg(m_param.m_Flowcontrol));
    } else if (flowControl != m_param.m_Flowcontrol) {
        m_param.m_Flowcontrol = flowControl;
        changed = true;
        m_log.notice(
            QStringLiteral("CComTransport::init() __flowControl is set to \"%1\", applying passed "
                           "__flowControl value to the m_param.m_Flowcontrol")
                .arg(flowControl));
    } else {
        m_log.notice(
            QStringLiteral(
                "CComTransport::init() __flowControl is set to \"%1\" m_param.m_Flowcontrol "
                "is equal to the passed __flowControl value - no need to save parameters")
                .arg(flowControl));
    }

    if (changed) {
        m_log.notice(
            QStringLiteral("CComTransport::init() new parameters passed - need to save them"));
        // Stored so that the next LoadParam() finds the new values instead of going back to the
        // old ones.
        SaveParam();
    } else {
        m_log.notice(QStringLiteral(
            "CComTransport::init() no new parameters values passed - no need to save them"));
    }

    m_log.notice(QStringLiteral("CComTransport::init() end (result=%1)").arg(result));
    return result;
}

// Port 3 is looked up as "com3" in the "devices" group of the INI file. A missing or blank entry
// falls back to the platform's usual name for that port.
QString CComTransport::deviceName(quint8 portNumber) const
{
    QSettings settings(m_inifile, QSettings::IniFormat);
    openSettings(settings);
    const QString configured
        = settings.value(QStringLiteral("devices/com%1").arg(portNumber)).toString().trimmed();
    return configured.isEmpty() ? serialplatform::defaultDeviceName(portNumber) : configured;
}

// Opens the port and applies the line settings from m_param. With PPP switched on the serial port
// is left alone and the result is false.
bool CComTransport::rs232ConnectionStart()
{
    m_log.notice(QStringLiteral("CComTransport::rs232ConnectionStart() begin"));
    // Stands until an attempt ends in success or failure; with PPP no attempt is made and this
    // text remains.
    m_statusText = QStringLiteral("CComTransport::rs232ConnectionStart() - error: unfinished");
    bool result = false;

    const QString portName
        = m_devicePathOverride.isEmpty() ? deviceName(m_param.m_port_num) : m_devicePathOverride;
    // The override goes into m_param itself, so it appears in the log and would also be stored by
    // a later SaveParam().
    if (m_baudRateOverride > 0)
        m_param.m_Baudrate = m_baudRateOverride;
    if (!m_param.m_usePPP) {
        try {
            m_log.notice(
                QStringLiteral("CComTransport::rs232ConnectionStart() COM%1 is the device %2")
                    .arg(m_param.m_port_num)
                    .arg(portName));
            // Calls off a close that an error on the earlier line may have scheduled; otherwise
            // closeAfterLineError() would shut the port opened here.
            m_closePending = false;
            m_serialPort.setDevicePath(portName);
            m_log.notice(QStringLiteral("%1 - trying to open").arg(portName));
            m_serialPort.clearError();
            if (!m_serialPort.open(QIODevice::ReadWrite))
                raiseError(QStringLiteral("m_serialPort.open() failed"));

            m_log.notice(QStringLiteral("%1 - is opened").arg(portName));
            // Drops bytes left over from before the opening, so that they are not taken for the
            // start of an answer.
            m_serialPort.clear(QSerialPort::AllDirections);
            m_serialPort.clearError();
            m_log.notice(
                QStringLiteral("Setting com port params: baudrate=%1, databits=%2, parity=%3, "
                               "stopbits=%4, flowcontrol=%5")
                    .arg(m_param.m_Baudrate)
                    .arg(m_param.m_Databits)
                    .arg(m_param.m_Parity)
                    .arg(m_param.m_Stopbits)
                    .arg(m_param.m_Flowcontrol));

            // The error is cleared before each setting, so that the text reported on a failure
            // belongs to that step and not to an earlier one.
            m_serialPort.clearError();
            if (!m_serialPort.setBaudRate(m_param.m_Baudrate, QSerialPort::AllDirections))
                raiseError(
                    QStringLiteral("m_serialPort.setBaudRate(%1) failed").arg(m_param.m_Baudrate));
            m_serialPort.clearError();
            // The numbers from the file are cast straight to Qt's enums, so the file has to hold
            // Qt's values: for parity 0 is none, 2 even and 3 odd; for stop bits 1 is one, 2 two
            // and 3 one and a half.
            if (!m_serialPort.setDataBits(QSerialPort::DataBits(m_param.m_Databits)))
                raiseError(
                    QStringLiteral("m_serialPort.setDataBits(%1) failed").arg(m_param.m_Databits));
            m_serialPort.clearError();
            if (!m_serialPort.setParity(QSerialPort::Parity(m_param.m_Parity)))
                raiseError(
                    QStringLiteral("m_serialPort.setParity(%1) failed").arg(m_param.m_Parity));
            m_serialPort.clearError();
            if (!m_serialPort.setStopBits(QSerialPort::StopBits(m_param.m_Stopbits)))
                raiseError(
                    QStringLiteral("m_serialPort.setStopBits(%1) failed").arg(m_param.m_Stopbits));
            m_serialPort.clearError();
            if (!m_serialPort.setFlowControl(QSerialPort::FlowControl(m_param.m_Flowcontrol)))
                raiseError(QStringLiteral("m_serialPort.setFlowControl(%1) failed")
                               .arg(m_param.m_Flowcontrol));

            if (m_param.m_Flowcontrol == QSerialPort::HardwareControl)
                serialplatform::enableHardwareHandshake(m_serialPort.handle(), portName, m_log);

            m_statusText = QStringLiteral("CComTransport::rs232ConnectionStart() - SUCCESS");
            result = true;
        } catch (const std::exception &error) {
            // Fetched first, before building the text or logging can make system calls that
            // replace the code.
            const int osError = serialplatform::lastOsError();
            m_statusText = QStringLiteral("CComTransport::rs232ConnectionStart() FAILED: %1 - "
                                          "error: %2 (%3) os_error=%4")
                               .arg(portName, errorText(error), m_serialPort.errorString(),
                                    QString::number(osError));
            m_log.notice(m_statusText);
            result = false;
        }
    }

    m_log.notice(
        QStringLiteral("CComTransport::rs232ConnectionStart() end - result=%1").arg(result));
    return result;
}

// Gives the queued output up to m_drainTimeoutMs to leave, then discards what remains in both
// directions and closes the port. False means that PPP is in use and nothing was done.
bool CComTransport::rs232ConnectionStop()
{
    if (m_param.m_usePPP) {
        m_log.notice(QStringLiteral("--- CComTransport::rs232ConnectionStop - false, using ppp"));
        return false;
    }
    if (m_serialPort.isOpen()) {
        if (m_serialPort.bytesToWrite() > 0)
            m_serialPort.waitForBytesWritten(m_drainTimeoutMs);
        // Asked again because the wait above may have met a line error, and clear() needs an open
        // port.
        if (m_serialPort.isOpen())
            m_serialPort.clear(QSerialPort::AllDirections);
    }
    m_serialPort.portClose();
    m_log.notice(QStringLiteral("--- CComTransport::rs232ConnectionStop - true, not using ppp"));
    return true;
}

// Sends one request and returns true only when the full number of bytes was written. The answer is
// not part of the result; it comes later through readyProc. On false, m_statusText holds the
// reason.
bool CComTransport::sendData(const QByteArray &bytes)
{
    m_log.debug(QStringLiteral("CComTransport::sendData() begin"));

    // The previous request is still on its way: nothing is sent, and the caller learns so.
    if (m_sending) {
        m_statusText = QStringLiteral(
            "Ошибка при отправке данных: линия занята отправкой предыдущего запроса");
        m_log.warning(QStringLiteral("CComTransport::sendData() %1").arg(m_statusText));
        return false;
    }

    // From here on each way out has to call endSending(). An exit without it would leave the line
    // busy for later requests and hold back the answers already queued.
    m_sending = true;
    try {
        // A port closed after a line error is opened again by the next request.
        if (!m_serialPort.isOpen() && !m_serialPort.open(QIODevice::ReadWrite)) {
            handleError(m_serialPort.error());
            endSending();
            return false;
        }

        m_log.debug(
            QStringLiteral("CComTransport::sendData() buffer to send size(bin)=%1 data(hex)=0x%2")
                .arg(QString::number(bytes.size()), hex(bytes)));

        const qint64 written = m_serialPort.sendDataToPos(bytes, m_drainTimeoutMs);
        // A line that went away during the send has discarded what was queued.
        if (!m_serialPort.isOpen())
            raiseError(QStringLiteral("%1: CSerialPortTest - ERROR port is not open")
                           .arg(m_serialPort.devicePath()));

        if (written != bytes.size()) {
            // Logged at warning level: a proxy password in it is masked.
            const QByteArray sent = maskPasswordBytes(bytes.left(int(written)));
            m_log.warning(
                QStringLiteral("CComTransport::sendData() incomplete write - bytes_to_write=%1 "
                               "bytes_written=%2 data_written(hex)=0x%3 data_written(str)=0x%4")
                    .arg(QString::number(bytes.size()), QString::number(written), hex(sent),
                         QString::fromUtf8(sent)));
            handleError(m_serialPort.error());
            if (!m_statusText.isEmpty())
                m_log.warning(
                    QStringLiteral("CComTransport::sendData() serial port error message: %1")
                        .arg(m_statusText));
            endSending();
            return false;
        }

        m_log.debug(QStringLiteral("CComTransport::sendData() successfull - bytes_written=%1")
                        .arg(written));
        endSending();
        m_statusText = QStringLiteral("Данные успешно отправлены");
        return true;
    } catch (const std::exception &error) {
        m_statusText = QStringLiteral("Ошибка при отправке данных: %1").arg(errorText(error));
        m_log.fatal(m_statusText);
        endSending();
        return false;
    }
}

// Frees the line for the next request. Answers that deliverAnswers() held back during the send get
// a new pass here; without it they would stay queued until another answer or send came along.
void CComTransport::endSending()
{
    m_sending = false;
    if (!m_pendingAnswers.isEmpty())
        scheduleDelivery();
}

// Turns a port error into m_statusText. It runs as the slot of errorOccurred and is also called
// directly by sendData(). Read and resource errors on an open port close it as well; other errors
// change only the text.
void CComTransport::handleError(QSerialPort::SerialPortError error)
{
    const QString portName = m_serialPort.devicePath();
    const QString errorString = m_serialPort.errorString();
    switch (error) {
    case QSerialPort::ReadError:
        m_statusText
            = QStringLiteral("An I/O error occurred while reading the data from port %1, error: %2")
                  .arg(portName, errorString);
        break;
    case QSerialPort::WriteError:
        m_statusText
            = QStringLiteral("An I/O error occurred while writing the data from port %1, error: %2")
                  .arg(portName, errorString);
        break;
    case QSerialPort::OpenError:
        m_statusText = QStringLiteral("An error occurred while attempting to open an already "
                                      "opened device %1, error: %2")
                           .arg(portName, errorString);
        break;
    default:
        m_statusText = QStringLiteral("Port %1, error: %2").arg(portName, errorString);
        break;
    }

    // A line whose other end went away keeps signalling read errors; it is closed once.
    if ((error == QSerialPort::ReadError || error == QSerialPort::ResourceError)
        && m_serialPort.isOpen() && !m_closePending) {
        m_closePending = true;
        m_log.warning(
            QStringLiteral("CComTransport::handleError() %1 - closing the port").arg(m_statusText));
        // The close is left to the event loop because this may be running inside the port's own
        // signal, where the port is still at work.
        QTimer::singleShot(0, this, &CComTransport::closeAfterLineError);
    }
}

void CComTransport::closeAfterLineError()
{
    // The flag is cleared when the port has been started anew in the meantime; the new line must
    // then stay open.
    if (!m_closePending)
        return;
    m_closePending = false;
    m_serialPort.portClose();
}

// Collects one answer by reading and waiting in turn until the reader reports it complete, the
// time runs out or the port fails. What has arrived is then judged by the reader: an answer is
// queued for delivery, an error goes to m_statusText. Only one read runs at a time.
void CComTransport::handleReadyRead()
{
    // A queued pass may come while a read waits; that read takes the bytes.
    if (m_reading)
        return;
    m_reading = true;
    // Without this, bytes arriving during the waits below would call the slot again and again;
    // m_reading catches the calls that get here by another way.
    disconnect(m_readyReadConnection);

    const QString portName = m_serialPort.devicePath();

    // A new reader for each pass, so that the remains of an earlier answer cannot mix with this
    // one.
    ComAnswerReader reader(m_responseRootName);
    // On the heap, as half a megabyte is a lot for a stack that nested event loops also use.
    std::vector<char> block(kReadBlockSize);
    QElapsedTimer elapsed;
    elapsed.start();
    // Reads that found no byte in the current wait: the first is logged, the count when the
    // wait ends.
    int failedReads = 0;
    const auto endWait = [this, &failedReads] {
        // After seven empty reads in a row the log has the line for the first one and then this
        // count of 7; a single empty read leaves just the first line.
        if (failedReads > 1)
            m_log.warning(QStringLiteral("CComTransport::handleReadyRead() - "
                                         "m_serialPort.bufferReceive() failed %1 times in a row")
                              .arg(failedReads));
        failedReads = 0;
    };
    try {
        for (;;) {
            qint64 count = 0;
            if (m_serialPort.bufferReceive(block.data(), kReadBlockSize, count)) {
                endWait();
                const QByteArray part(block.data(), int(count));
                m_log.debug(
                    QStringLiteral(
                        "CComTransport::handleReadyRead() received partial buffer size(bin)=%1 "
                        "data(str)=\"%2\" data(hex)=0x%3")
                        .arg(QString::number(count), QString::fromUtf8(part), hex(part)));
                // True means the answer is complete, so the loop ends without a further wait.
                if (reader.append(part))
                    break;
            } else if (++failedReads == 1) {
                m_log.warning(QStringLiteral(
                    "CComTransport::handleReadyRead() - m_serialPort.bufferReceive() failed"));
            }
            // Keeps the loop from spinning and lets the port, which is served by the event loop,
            // take in more bytes.
            waitInEventLoop(kPollStepMs);
            // The time counts from the start of the read and not from the last part, so a slow but
            // steady stream ends here as well. Running out of time is not yet an error: the reader
            // still judges what has come.
            if (elapsed.elapsed() > m_receiveTimeoutMs) {
                m_log.warning(
                    QStringLiteral("CComTransport::handleReadyRead() - read timeout exceeded"));
                break;
            }
        }
    } catch (const std::exception &error) {
        // The port was closed under the read.
        m_log.warning(
            QStringLiteral("CComTransport::handleReadyRead() - %1").arg(errorText(error)));
    }
    endWait();

    const QByteArray received = reader.received();
    m_log.debug(
        QStringLiteral("CComTransport::handleReadyRead() received full buffer size(bin)=%1 "
                       "data(str)=\"%2\" data(hex)=0x%3")
            .arg(QString::number(received.size()), QString::fromUtf8(received), hex(received)));
    // Bytes still waiting behind this answer are dropped, so that the next read does not begin
    // with them.
    if (m_serialPort.isOpen())
        m_serialPort.clear(QSerialPort::AllDirections);

    QString error;
    const QByteArray answer = reader.answer(portName, &error);
    if (!error.isEmpty()) {
        // Nothing is queued, so readyProc is not emitted for this read; m_statusText tells what
        // went wrong.
        m_statusText = error;
        m_log.debug(QStringLiteral("CComTransport::handleReadyRead() error: %1").arg(error));
    } else {
        m_log.debug(
            QStringLiteral("CComTransport::handleReadyRead() cmdFromPOSbuffer size(bin)=%1 "
                           "data(str)=\"%2\" data(hex)=0x%3")
                .arg(QString::number(answer.size()), QString::fromUtf8(answer), hex(answer)));
        m_pendingAnswers.append(answer);
        scheduleDelivery();
    }

    // The signal is connected again before the flag falls, so the next bytes find the slot ready.
    connectReadyRead();
    m_reading = false;

    // Bytes that came after the answer while the port held back its signal.
    if (m_serialPort.isOpen() && m_serialPort.bytesAvailable() > 0)
        QTimer::singleShot(0, this, [this] {
            // Checked again because the port may have been closed, or another read may have taken
            // the bytes, before the timer fires.
            if (m_serialPort.isOpen() && m_serialPort.bytesAvailable() > 0)
                handleReadyRead();
        });
}

// Delivery goes through the event loop, so a receiver is not called from inside handleReadyRead()
// while m_reading is still set. Several passes may be scheduled at once; a late one finds the list
// empty and does nothing.
void CComTransport::scheduleDelivery()
{
    QTimer::singleShot(0, this, &CComTransport::deliverAnswers);
}

void CComTransport::deliverAnswers()
{
    // An answer that came while its request was still being sent waits for the send
    // to end, so that the receiver can send the next request at once.
    if (m_sending)
        return;
    // An answer leaves the list before it is emitted, so a receiver that starts another delivery
    // from its slot does not get it twice. Answers go out in the order in which they were read.
    while (!m_pendingAnswers.isEmpty())
        emit readyProc(m_pendingAnswers.takeFirst());
}

} // namespace ofdfnarm
