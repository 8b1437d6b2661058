#pragma once

#include "fiscalledger.h"
#include "fleetfile.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

class GatewayMetrics;
class KktLink;
class TaskStore;
struct GatewayTask;

// One register's queue: in a thread of its own with the register's one connection, it sends
// the register's tasks one at a time in the order they were accepted, and the reads asked
// between them. A fiscal task goes out once: when its outcome is not known the register's FN
// settles it, before anything else goes to that register.
class RegisterWorker : public QObject
{
    Q_OBJECT

public:
    RegisterWorker(const FleetEntry &entry, TaskStore *store, GatewayMetrics *metrics,
                   const QString &journalDirectory, int timeoutMs);
    ~RegisterWorker() override;

    QString name() const { return m_entry.name; }
    QString connection() const { return m_entry.endpoint.displayName(); }
    bool isConnected() const { return m_connected; }

    // A read's outcome: the answer's body, or why there is none.
    struct ReadResult
    {
        bool answered = false;
        bool ok = false;
        QString body;
        QString errorText;
        int errorCode = 0;
        QString errorSource;
    };

    // From any thread.
    // A task was queued.
    void wake();
    // Sends the read through the queue and waits for it at most waitMs.
    ReadResult read(quint32 command, int waitMs);

    // In the worker's thread: opens the link and takes up what the store holds.
    void start();
    // From any thread: nothing more goes out; isBusy() tells when the exchange on the line ends.
    // The reads waiting are answered at once.
    void stopSending();
    bool isBusy() const { return m_busy; }
    // In the worker's thread, once it is not busy: closes the line.
    void stop();

private:
    struct ReadJob
    {
        quint32 command = 0;
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        ReadResult result;
    };

    void process();
    bool linkReady(QString *errorText);
    void linkFailed(const QString &errorText);
    void runRead(ReadJob &job);
    // False when it did not go out: it stays queued and is tried again.
    bool runTask(const GatewayTask &task);
    // Settles the unknown tasks from the register's FN; false when there was no reading.
    bool settlePending();
    void applySettlements(const QList<ofdfnarm::FiscalLedger::Settlement> &settlements);
    // Logs a pending task whose request the register's journal no longer holds.
    void noteUnjournaled(const GatewayTask &task);
    void setConnected(bool connected);
    void publishDepth();

    FleetEntry m_entry;
    TaskStore *m_store;
    GatewayMetrics *m_metrics;
    QString m_journalDirectory;
    int m_timeoutMs;
    std::unique_ptr<KktLink> m_link;
    // The register's factory number, read on the link's TCP connection of that number: a
    // connection cannot change its peer, so a fiscal task on it does not read it again.
    QString m_identity;
    quint64 m_identityConnection = 0;
    QTimer m_retry;
    int m_backoffMs;
    std::atomic<bool> m_busy {false};
    std::atomic<bool> m_connected {false};
    std::atomic<bool> m_stopping {false};
    std::mutex m_readsMutex;
    std::deque<std::shared_ptr<ReadJob>> m_reads;
};
