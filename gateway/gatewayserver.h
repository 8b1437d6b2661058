#pragma once

#include "httplisten.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>

class GatewayMetrics;
class RegisterWorker;
class TaskStore;
struct MHD_Connection;
struct MHD_Daemon;

// The gateway's HTTP/JSON API on libmicrohttpd: tasks for the registers' queues, the tasks'
// states, direct reads, the OpenAPI document and /metrics. Every request but /v1/health needs
// the bearer token.
class GatewayServer
{
public:
    struct Options
    {
        httplisten::ListenOptions listen;
        QByteArray tlsCertificate; // PEM; both or neither
        QByteArray tlsKey;
        int readWaitMs = 30000; // the most a direct read waits for its register
    };

    GatewayServer(TaskStore *store, GatewayMetrics *metrics, const QList<RegisterWorker *> &workers,
                  const Options &options);
    ~GatewayServer();

    // Binds and serves from libmicrohttpd's threads; false with the reason.
    bool start(QString *errorText);
    // New requests are refused from now on (503).
    void refuseNew() { m_stopping = true; }
    // Waits for the requests being answered, then closes the socket.
    void stop();
    quint16 port() const { return m_port; }

    // A request as read, and the answer to it.
    struct Exchange
    {
        QString method;
        QString url;
        QByteArray body;
        bool tooLarge = false;
        QString peer;
    };
    struct Reply
    {
        int status = 200;
        QByteArray body;
        QByteArray type = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    // Called from libmicrohttpd's threads.
    Reply handle(const Exchange &exchange, MHD_Connection *connection);
    // Before the body is read: the answer when the request is refused at once.
    bool refusedEarly(const Exchange &exchange, MHD_Connection *connection, qint64 length,
                      Reply *reply);

private:
    Reply route(const Exchange &exchange, MHD_Connection *connection);
    Reply post(const QString &registerName, const QString &path, const Exchange &exchange,
               MHD_Connection *connection);
    Reply getTask(const QString &id, MHD_Connection *connection);
    Reply listTasks(MHD_Connection *connection);
    Reply deleteTask(const QString &id);
    Reply registers();
    Reply registerRead(RegisterWorker *worker, const QString &what);
    bool authorized(MHD_Connection *connection, const Exchange &exchange);

    TaskStore *m_store;
    GatewayMetrics *m_metrics;
    QHash<QString, RegisterWorker *> m_workers;
    QList<RegisterWorker *> m_order;
    Options m_options;
    MHD_Daemon *m_daemon = nullptr;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping {false};
};
