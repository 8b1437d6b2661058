#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

class QSerialPort;
class QTcpServer;
class SimService;

// The simulator's listeners: a TCP port and optionally a serial device.
class SimServer : public QObject
{
    Q_OBJECT
public:
    explicit SimServer(SimService *service, QObject *parent = nullptr);

    // On failure returns false with the reason in errorText.
    bool listen(const QHostAddress &address, quint16 port, QString *errorText);
    bool openSerial(const QString &device, QString *errorText);

    QHostAddress serverAddress() const;
    quint16 serverPort() const;

private:
    void acceptConnections();

    SimService *m_service;
    QTcpServer *m_server = nullptr;
    QSerialPort *m_serial = nullptr;
};
