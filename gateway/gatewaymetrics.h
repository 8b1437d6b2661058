#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>

#include <memory>

struct GatewayTask;

// The gateway's series for /metrics, kept with prometheus-cpp's core: queue depth and
// connection state per register, tasks by final state, time from accepted to done.
class GatewayMetrics
{
public:
    explicit GatewayMetrics(const QStringList &registers);

    // Thread-safe, as the library's metrics are.
    void taskEnded(const GatewayTask &task);
    void setConnected(const QString &registerName, bool connected);
    void setQueueDepth(const QString &registerName, int depth);
    // The text exposition format.
    QByteArray text() const;

private:
    struct Series
    {
        prometheus::Gauge *queueDepth = nullptr;
        prometheus::Gauge *up = nullptr;
        prometheus::Histogram *doneSeconds = nullptr;
        QHash<QString, prometheus::Counter *> ended; // by final state
    };

    std::shared_ptr<prometheus::Registry> m_registry;
    QHash<QString, Series> m_series;
};
