#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// One task of the gateway: an operation asked of one register, from the document accepted to
// what the register did.
struct GatewayTask
{
    // queued, sending, done, refused, unknown, not_made, canceled
    static const QString Queued, Sending, Done, Refused, Unknown, NotMade, Canceled;

    QString id;
    QString registerName;
    QString operation; // receipt, correction, shift-open, ... as the path names it
    QByteArray document; // the request's body as the client sent it
    QString state;
    qint64 acceptedMs = 0;
    qint64 sentMs = 0;
    qint64 finishedMs = 0;
    quint32 command = 0; // the request's command code, once it is sent
    QString requestId;
    QByteArray requestBody; // the message body sent
    QJsonObject baseline; // the register's reading right before the request
    bool settlePending = false; // unknown, and a reading of the register may still tell
    QJsonObject result; // done: the document; refused: the register's error
    QString detail;

    // No state follows it.
    bool isFinal() const;
    // The task as the API shows it.
    QJsonObject toJson() const;
};

// The gateway's tasks and their idempotency keys in one SQLite database (WAL, each change of
// state a transaction written through before it returns). Safe from any thread.
class TaskStore
{
public:
    TaskStore() = default;
    ~TaskStore();
    TaskStore(const TaskStore &) = delete;
    TaskStore &operator=(const TaskStore &) = delete;

    bool open(const QString &path, QString *errorText);

    enum class Accepted { New, Same, OtherBody, Failed };
    // A new queued task under the key, or the key's task when it was given for the same
    // fingerprint; OtherBody when the key names another request.
    Accepted accept(const GatewayTask &task, const QString &key, const QByteArray &fingerprint,
                    GatewayTask *stored, QString *errorText);

    std::optional<GatewayTask> task(const QString &id);
    // Empty filters take all; newest last; at most limit.
    QList<GatewayTask> tasks(const QString &registerName, const QString &state, qint64 sinceMs,
                             int limit);
    // The register's first queued task, by arrival.
    std::optional<GatewayTask> nextQueued(const QString &registerName);
    QList<GatewayTask> inState(const QString &registerName, const QString &state);
    QList<GatewayTask> pendingSettlement(const QString &registerName);
    int queueDepth(const QString &registerName);
    // The task, known by its RequestId.
    std::optional<GatewayTask> taskOfRequest(const QString &requestId);

    // queued -> sending, with what goes out; false when it is no longer queued (canceled) or
    // the write failed.
    bool markSending(const QString &id, const QString &requestId, quint32 command,
                     const QByteArray &requestBody, const QJsonObject &baseline);
    // sending -> queued: it did not go out.
    bool requeue(const QString &id);
    // To a final state.
    bool finish(const QString &id, const QString &state, const QJsonObject &result,
                const QString &detail);
    bool setUnknown(const QString &id, bool settlePending, const QString &detail);

    enum class Cancel { Canceled, NotFound, NotQueued };
    Cancel cancel(const QString &id, GatewayTask *after);

    // Tasks that ended before the time, and their keys, are removed; the count removed.
    int prune(qint64 endedBeforeMs);

    // Until the task leaves queued and sending (and unknown while it is being settled), or the
    // deadline (ms since the epoch) passes, or the waits are ended.
    std::optional<GatewayTask> waitWhileRunning(const QString &id, qint64 deadlineMs);
    // Every wait returns now, and the ones after it at once: the program is stopping.
    void endWaits();

    // Called after each change to a final state (the store's lock is not held).
    void setFinalListener(const std::function<void(const GatewayTask &)> &listener)
    {
        m_finalListener = listener;
    }

    QString lastError() const;

private:
    bool exec(const char *sql);
    bool update(const QString &sql, const QList<QVariant> &values, int *changed = nullptr);
    QList<GatewayTask> select(const QString &where, const QList<QVariant> &values,
                              const QString &tail = QString());
    void changed(const QString &id, bool final);

    sqlite3 *m_db = nullptr;
    QHash<QString, sqlite3_stmt *> m_statements; // prepared once, by their text
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QString m_lastError;
    QHash<QString, quint64> m_changes; // changes of each task not ended
    bool m_waitsEnded = false;
    std::function<void(const GatewayTask &)> m_finalListener;
};
