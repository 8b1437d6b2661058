/*
 * Keeps Prometheus series for a fixed set of registers. The constructor creates them all and
 * stores plain pointers to them by register name; later calls only look a register up and update
 * its metrics, and text() serializes the whole registry. The pointers stay valid because the
 * registry owns the metrics and is held as long as this object. Calls for a register not given at
 * construction do nothing.
 */
#include "gatewaymetrics.h"

#include "taskstore.h"

#include <prometheus/text_serializer.h>

#include <sstream>

GatewayMetrics::GatewayMetrics(const QStringList &registers)
    : m_registry(std::make_shared<prometheus::Registry>())
{
    auto &depth = prometheus::BuildGauge()
                      .Name("quorvan_gateway_queue_depth")
                      .Help("Tasks of the register waiting or being sent.")
                      .Register(*m_registry);
    auto &up = prometheus::BuildGauge()
                   .Name("quorvan_gateway_register_up")
                   .Help("1 while the last exchange with the register got an answer.")
                   .Register(*m_registry);
    auto &ended = prometheus::BuildCounter()
                      .Name("quorvan_gateway_tasks_total")
                      .Help("Tasks that reached a final state since the gateway started.")
                      .Register(*m_registry);
    auto &seconds = prometheus::BuildHistogram()
                        .Name("quorvan_gateway_task_done_seconds")
                        .Help("Time from a task's acceptance to its end as done.")
                        .Register(*m_registry);
    // Upper bounds in seconds, which the library needs in ascending order. A task of 0.3 s is
    // first counted under 0.5; one over 300 s only under +Inf.
    const prometheus::Histogram::BucketBoundaries buckets
        = {0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30, 60, 300};
    for (const QString &name : registers) {
        const std::string label = name.toStdString();
        Series series;
        series.queueDepth = &depth.Add({{"register", label}});
        series.up = &up.Add({{"register", label}});
        series.doneSeconds = &seconds.Add({{"register", label}}, buckets);
        for (const QString &state :
             {GatewayTask::Done, GatewayTask::Refused, GatewayTask::NotMade, GatewayTask::Canceled})
            series.ended.insert(state,
                                &ended.Add({{"register", label}, {"state", state.toStdString()}}));
        m_series.insert(name, series);
    }
}

void GatewayMetrics::taskEnded(const GatewayTask &task)
{
    // The hash is filled in the constructor and only read afterwards, so lookups from several
    // threads need no lock.
    const auto it = m_series.constFind(task.registerName);
    if (it == m_series.constEnd())
        return;
    // A state without a counter, such as Unknown, gives a null pointer here and is not counted.
    if (prometheus::Counter *counter = it->ended.value(task.state))
        counter->Increment();
    // The times come as milliseconds: 1500 is observed as 1.5. A finish before the acceptance, as
    // after a clock set back, is left out of the histogram.
    if (task.state == GatewayTask::Done && task.finishedMs >= task.acceptedMs)
        it->doneSeconds->Observe((task.finishedMs - task.acceptedMs) / 1000.0);
}

void GatewayMetrics::setConnected(const QString &registerName, bool connected)
{
    const auto it = m_series.constFind(registerName);
    if (it != m_series.constEnd())
        it->up->Set(connected ? 1 : 0);
}

void GatewayMetrics::setQueueDepth(const QString &registerName, int depth)
{
    const auto it = m_series.constFind(registerName);
    if (it != m_series.constEnd())
        it->queueDepth->Set(depth);
}

QByteArray GatewayMetrics::text() const
{
    std::ostringstream out;
    prometheus::TextSerializer().Serialize(out, m_registry->Collect());
    return QByteArray::fromStdString(out.str());
}
