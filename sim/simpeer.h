#pragma once

#include "requestframer.h"
#include "simreply.h"

#include <QObject>
#include <QTimer>

class QIODevice;
class SimService;

// One client of the simulator: a TCP connection or the serial device.
// Requests are answered in order; pieces wait in a queue for their pause.
class SimPeer : public QObject
{
    Q_OBJECT
public:
    // closable: the device is a connection that a fault or an overflow may close.
    SimPeer(QIODevice *device, SimService *service, bool closable, QObject *parent = nullptr);

signals:
    void finished();

private:
    void readAvailable();
    void enqueue(const SimReply &reply);
    void sendNext();
    void closeConnection();

    struct Outgoing
    {
        int delayMs = 0;
        QByteArray bytes;
        bool close = false;
    };

    QIODevice *m_device;
    SimService *m_service;
    bool m_closable;
    RequestFramer m_framer;
    QList<Outgoing> m_queue;
    QTimer m_timer;
    bool m_waiting = false;
    bool m_closing = false;
};
