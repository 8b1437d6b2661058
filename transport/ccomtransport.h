#pragma once

#include "cserialporttest.h"
#include "logger.h"

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSerialPort>
#include <QString>

namespace ofdfnarm {

// The workstation-side serial parameters kept in rarud-pos.ini; the values are
// those of QSerialPort's enums.
struct CComParams
{
    quint8 m_port_num = 1;
    int m_Baudrate = 115200;
    int m_Databits = 8;
    int m_Parity = 0;
    int m_Stopbits = 1;
    int m_Flowcontrol = 0;
    bool m_usePPP = false;
};

// The RS-232 transport: request envelopes out as raw bytes, one response
// envelope back per readyProc, framed by its declaration, open and end tags.
class CComTransport : public QObject
{
    Q_OBJECT

public:
    explicit CComTransport(QObject *parent = nullptr);
    ~CComTransport() override;

    bool LoadParam();
    bool SaveParam();
    bool SaveParamDefaults();
    CComParams getParams() const { return m_param; }
    QString iniFilePath() const { return m_inifile; }

    // Loads the parameters and stores a new port number or flow control
    // (-1 keeps the stored one).
    bool init(quint8 portNumber, int flowControl = -1);
    bool rs232ConnectionStart();
    bool rs232ConnectionStop();
    bool sendData(const QByteArray &bytes);

    QString statusText() const { return m_statusText; }
    void setResponseRootName(const QString &name) { m_responseRootName = name; }
    QString responseRootName() const { return m_responseRootName; }
    // How long one answer may take to arrive completely (30 s).
    void setReceiveTimeout(int ms) { m_receiveTimeoutMs = ms; }
    // How long a send waits for the line to take the bytes, per attempt and to drain (20 s each).
    void setSendTimeouts(int writeWaitMs, int drainMs)
    {
        m_serialPort.setWriteWaitTimeout(writeWaitMs);
        m_drainTimeoutMs = drainMs;
    }

    // The device of port COM<portNumber>: group "devices", key "com<N>" of
    // rarud-pos.ini when present, else the platform's own name.
    QString deviceName(quint8 portNumber) const;
    // A device and speed used instead of the stored port's (empty path, 0: the stored ones);
    // for callers that name the line directly.
    void setLineOverride(const QString &devicePath, int baudRate)
    {
        m_devicePathOverride = devicePath;
        m_baudRateOverride = baudRate;
    }
    CSerialPortTest &serialPort() { return m_serialPort; }

signals:
    void readyProc(const QByteArray &answer);

public slots:
    void handleReadyRead();
    void handleError(QSerialPort::SerialPortError error);

private:
    // The parameter lines that LoadParam and SaveParam log.
    void logParams(const QString &operation, const QString &heading) const;
    void connectReadyRead();
    void closeAfterLineError();
    void endSending();
    void scheduleDelivery();
    void deliverAnswers();

    CSerialPortTest m_serialPort;
    QString m_responseRootName;
    QString m_statusText;
    bool m_sending = false;
    bool m_closePending = false;
    bool m_reading = false;
    int m_receiveTimeoutMs = 30000;
    int m_drainTimeoutMs = 20000;
    LogChannel m_log;
    QString m_inifile;
    QString m_devicePathOverride;
    int m_baudRateOverride = 0;
    CComParams m_param;
    QMetaObject::Connection m_readyReadConnection;
    QList<QByteArray> m_pendingAnswers;
};

} // namespace ofdfnarm
