/*
 * Keeps tasks in one SQLite table and moves each from queued through sending to a final state, or
 * to unknown while its outcome is open. Queries run through Statement, which caches prepared
 * statements by their text, and select turns rows into GatewayTask values. One mutex covers the
 * connection, the statement cache and the change counters. A method that changes a stored task's
 * state writes under that mutex, releases it and then calls changed, which wakes waitWhileRunning
 * and hands an ended task to the listener. open has to succeed before the other calls.
 */
#include "taskstore.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>

#include <sqlite3.h>

// These texts are what the state column holds. queueDepth and prune spell some of them out inside
// their SQL, so a changed text has to be changed there too, and rows already stored keep the old
// one.
const QString GatewayTask::Queued = QStringLiteral("queued");
const QString GatewayTask::Sending = QStringLiteral("sending");
const QString GatewayTask::Done = QStringLiteral("done");
const QString GatewayTask::Refused = QStringLiteral("refused");
const QString GatewayTask::Unknown = QStringLiteral("unknown");
const QString GatewayTask::NotMade = QStringLiteral("not_made");
const QString GatewayTask::Canceled = QStringLiteral("canceled");

namespace {

// How long a statement waits for a lock held by another connection before it fails as busy.
constexpr int kBusyTimeoutMs = 10000;

// Runs at every open, so each statement tolerates what already exists; a column added here does
// not reach a table made earlier. AUTOINCREMENT never reuses a seq, even after prune, so ordering
// by seq is ordering by arrival. The defaults let accept insert only the columns known at that
// time.
const char kSchema[]
    = "CREATE TABLE IF NOT EXISTS tasks ("
      " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
      " id TEXT NOT NULL UNIQUE,"
      " register TEXT NOT NULL,"
      " operation TEXT NOT NULL,"
      " document BLOB NOT NULL,"
      " idempotency_key TEXT NOT NULL UNIQUE,"
      " fingerprint BLOB NOT NULL,"
      " state TEXT NOT NULL,"
      " accepted_ms INTEGER NOT NULL,"
      " sent_ms INTEGER NOT NULL DEFAULT 0,"
      " finished_ms INTEGER NOT NULL DEFAULT 0,"
      " command INTEGER NOT NULL DEFAULT 0,"
      " request_id TEXT NOT NULL DEFAULT '',"
      " request_body BLOB NOT NULL DEFAULT '',"
      " baseline TEXT NOT NULL DEFAULT '{}',"
      " settle_pending INTEGER NOT NULL DEFAULT 0,"
      " result TEXT NOT NULL DEFAULT '{}',"
      " detail TEXT NOT NULL DEFAULT '');"
      "CREATE INDEX IF NOT EXISTS tasks_by_register ON tasks(register, state, seq);"
      "CREATE INDEX IF NOT EXISTS tasks_by_request ON tasks(request_id);"
      "CREATE INDEX IF NOT EXISTS tasks_by_end ON tasks(finished_ms);";

// The order is a contract with taskOfRow, which reads by position: id is 0, state is 4, detail is
// 14. A column put in the middle shifts every index after it.
const char kColumns[] = "id, register, operation, document, state, accepted_ms, sent_ms, "
                        "finished_ms, command, request_id, request_body, baseline, "
                        "settle_pending, result, detail";

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Zero stands for "has not happened" and gives a null string. Otherwise the time is UTC with
// milliseconds: 1000 becomes 1970-01-01T00:00:01.000Z.
QString isoTime(qint64 ms)
{
    return ms == 0 ? QString()
                   : QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// Text that is broken or holds something other than an object gives an empty object, not an error.
QJsonObject objectOf(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

QByteArray textOf(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The bytes are copied because SQLite's pointer is good only until the statement is stepped or
// reset. A NULL or zero-length value comes as a null pointer with length 0, which makes an empty
// array.
QByteArray columnBytes(sqlite3_stmt *statement, int column)
{
    const void *data = sqlite3_column_blob(statement, column);
    return QByteArray(static_cast<const char *>(data), sqlite3_column_bytes(statement, column));
}

QString columnText(sqlite3_stmt *statement, int column)
{
    return QString::fromUtf8(columnBytes(statement, column));
}

// One prepared statement, kept in the cache for the next use of the same text and reset at
// the end of its scope. The store's lock is held while it lives.
class Statement
{
public:
    // cached refers to the slot in the hash itself, so a successful prepare fills the cache
    // directly. A failed one leaves null there, and the next use of the same text prepares it
    // again.
    Statement(sqlite3 *db, QHash<QString, sqlite3_stmt *> &cache, const QString &sql)
    {
        sqlite3_stmt *&cached = cache[sql];
        if (!cached) {
            const QByteArray text = sql.toUtf8();
            // The persistent flag tells SQLite that the statement will be kept for long, so it
            // spares its small pool of fast memory.
            if (sqlite3_prepare_v3(db, text.constData(), int(text.size()),
                                   SQLITE_PREPARE_PERSISTENT, &cached, nullptr)
                != SQLITE_OK) {
                sqlite3_finalize(cached);
                cached = nullptr;
            }
        }
        m_statement = cached;
        m_ok = m_statement != nullptr;
    }
    // The reset ends a read that stopped after its first row, which would otherwise stay open on
    // the connection. Clearing the bindings frees SQLite's copies of documents and bodies instead
    // of keeping them with the cached statement.
    ~Statement()
    {
        if (m_statement) {
            sqlite3_reset(m_statement);
            sqlite3_clear_bindings(m_statement);
        }
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // SQLite numbers parameters from 1, so values.at(0) goes to the first question mark. One value
    // too many fails with a range error; one too few leaves that parameter NULL, since the
    // previous use cleared its bindings.
    bool bind(const QList<QVariant> &values)
    {
        if (!m_ok)
            return false;
        for (int n = 0; n < values.size(); ++n) {
            const QVariant &value = values.at(n);
            int rc = SQLITE_OK;
            // The variant's type picks the storage class: byte arrays become BLOB, integers and
            // bool INTEGER, the rest TEXT. Times must arrive as integers for the comparisons in
            // tasks and prune to be numeric.
            switch (value.userType()) {
            case QMetaType::QByteArray: {
                const QByteArray bytes = value.toByteArray();
                // SQLITE_TRANSIENT makes SQLite take its own copy, as bytes is gone at the end of
                // this case, before the statement is stepped.
                rc = sqlite3_bind_blob(m_statement, n + 1, bytes.constData(), int(bytes.size()),
                                       SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(m_statement, n + 1, value.toLongLong());
                break;
            default: {
                const QByteArray text = value.toString().toUtf8();
                // A null QString is bound as empty text, not as NULL, because constData points at
                // a terminator even then. The NOT NULL columns and the empty filters of tasks
                // depend on it.
                rc = sqlite3_bind_text(m_statement, n + 1, text.constData(), int(text.size()),
                                       SQLITE_TRANSIENT);
                break;
            }
            }
            if (rc != SQLITE_OK)
                return false;
        }
        return true;
    }
    sqlite3_stmt *get() const { return m_statement; }
    bool ok() const { return m_ok; }

private:
    sqlite3_stmt *m_statement = nullptr;
    bool m_ok = false;
};

// Copies the current row out, so the task stays good after the next step. The indexes follow
// kColumns.
GatewayTask taskOfRow(sqlite3_stmt *row)
{
    GatewayTask task;
    task.id = columnText(row, 0);
    task.registerName = columnText(row, 1);
    task.operation = columnText(row, 2);
    task.document = columnBytes(row, 3);
    task.state = columnText(row, 4);
    task.acceptedMs = sqlite3_column_int64(row, 5);
    task.sentMs = sqlite3_column_int64(row, 6);
    task.finishedMs = sqlite3_column_int64(row, 7);
    // The column is a signed 64-bit integer, so the whole unsigned 32-bit range, up to 4294967295,
    // comes back unchanged.
    task.command = quint32(sqlite3_column_int64(row, 8));
    task.requestId = columnText(row, 9);
    task.requestBody = columnBytes(row, 10);
    task.baseline = objectOf(columnBytes(row, 11));
    task.settlePending = sqlite3_column_int64(row, 12) != 0;
    task.result = objectOf(columnBytes(row, 13));
    task.detail = columnText(row, 14);
    return task;
}

} // namespace

// Unknown is left out because finish can still settle such a task. prune lists the same four
// states in its SQL, and the two have to agree.
bool GatewayTask::isFinal() const
{
    return state == Done || state == Refused || state == NotMade || state == Canceled;
}

// The one result field serves two states: it appears as "result" for a done task and as "error"
// for a refused one. Times still at zero and an empty detail are left out.
QJsonObject GatewayTask::toJson() const
{
    QJsonObject json {{"id", id},
                      {"register", registerName},
                      {"operation", operation},
                      {"state", state},
                      {"accepted_at", isoTime(acceptedMs)}};
    if (sentMs != 0)
        json.insert(QStringLiteral("sent_at"), isoTime(sentMs));
    if (finishedMs != 0)
        json.insert(QStringLiteral("finished_at"), isoTime(finishedMs));
    if (state == Done)
        json.insert(QStringLiteral("result"), result);
    if (state == Refused)
        json.insert(QStringLiteral("error"), result);
    if (!detail.isEmpty())
        json.insert(QStringLiteral("detail"), detail);
    return json;
}

TaskStore::~TaskStore()
{
    // Statements go first: sqlite3_close refuses to close a connection that still has prepared
    // ones. Finalizing a null entry, left by a failed prepare, does nothing.
    for (sqlite3_stmt *statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
    if (m_db)
        sqlite3_close(m_db);
}

// Runs SQL that needs no values and may hold several statements, as kSchema does. The message is
// allocated by SQLite and has to go back through sqlite3_free, which accepts null.
bool TaskStore::exec(const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    m_lastError = QString::fromUtf8(error ? error : sqlite3_errmsg(m_db));
    sqlite3_free(error);
    return false;
}

// Takes no lock, so it has to finish before other threads use the store. After a failed open m_db
// can still hold a handle, from which the message is read and which the destructor closes.
bool TaskStore::open(const QString &path, QString *errorText)
{
    const QByteArray name = QFile::encodeName(path);
    if (sqlite3_open_v2(name.constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK) {
        *errorText = QStringLiteral("cannot open %1: %2")
                         .arg(path, QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "no memory"));
        return false;
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    // WAL: a commit appends to the log; FULL: it is on the disk before the commit returns.
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=FULL") || !exec(kSchema)) {
        *errorText = QStringLiteral("cannot use %1: %2").arg(path, m_lastError);
        return false;
    }
    return true;
}

QString TaskStore::lastError() const
{
    return m_lastError;
}

// Runs one statement that returns no rows. Outside an explicit transaction it commits by itself,
// so success means that the change is stored. A WHERE that matches nothing is success too, with
// changedRows at 0; markSending and cancel tell by this whether the task was still queued.
bool TaskStore::update(const QString &sql, const QList<QVariant> &values, int *changedRows)
{
    Statement statement(m_db, m_statements, sql);
    if (!statement.bind(values) || sqlite3_step(statement.get()) != SQLITE_DONE) {
        m_lastError = QString::fromUtf8(sqlite3_errmsg(m_db));
        return false;
    }
    // The count belongs to the connection, not to the statement, so it is read while the caller
    // still holds the lock.
    if (changedRows)
        *changedRows = sqlite3_changes(m_db);
    return true;
}

// where and tail become part of the cached text, so they should be fixed strings, with whatever
// varies passed in values; otherwise the cache grows with every new value. The caller holds the
// lock.
QList<GatewayTask> TaskStore::select(const QString &where, const QList<QVariant> &values,
                                     const QString &tail)
{
    QList<GatewayTask> found;
    Statement statement(m_db, m_statements,
                        QStringLiteral("SELECT %1 FROM tasks WHERE %2 %3")
                            .arg(QString::fromLatin1(kColumns), where, tail));
    if (!statement.bind(values)) {
        m_lastError = QString::fromUtf8(sqlite3_errmsg(m_db));
        return found;
    }
    while (sqlite3_step(statement.get()) == SQLITE_ROW)
        found << taskOfRow(statement.get());
    return found;
}

// Decides between a new task and a repeat in one transaction. With key K first given for
// fingerprint A, a repeat with A returns Same and one with B returns OtherBody; both times stored
// receives the first task.
TaskStore::Accepted TaskStore::accept(const GatewayTask &task, const QString &key,
                                      const QByteArray &fingerprint, GatewayTask *stored,
                                      QString *errorText)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // IMMEDIATE takes the write lock before the key is looked up, so no other connection can
    // insert the same key between the lookup and the INSERT.
    if (!exec("BEGIN IMMEDIATE")) {
        *errorText = m_lastError;
        return Accepted::Failed;
    }
    QByteArray known;
    bool exists = false;
    {
        // The inner scope resets this statement before the transaction ends, so its read does not
        // outlast the lookup.
        Statement existing(
            m_db, m_statements,
            QStringLiteral("SELECT fingerprint FROM tasks WHERE idempotency_key = ?"));
        if (existing.bind({key}) && sqlite3_step(existing.get()) == SQLITE_ROW) {
            exists = true;
            known = columnBytes(existing.get(), 0);
        }
    }
    if (exists) {
        const QList<GatewayTask> same = select(QStringLiteral("idempotency_key = ?"), {key});
        // Nothing was written; this only gives up the write lock. The task was read before it,
        // within the same transaction as the fingerprint.
        exec("ROLLBACK");
        if (same.isEmpty()) {
            *errorText = m_lastError;
            return Accepted::Failed;
        }
        *stored = same.first();
        return known == fingerprint ? Accepted::Same : Accepted::OtherBody;
    }
    // State and time are set here whatever the caller filled in. Fields outside the INSERT, such
    // as the result, take the defaults of the schema.
    GatewayTask inserted = task;
    inserted.state = GatewayTask::Queued;
    inserted.acceptedMs = nowMs();
    if (!update(QStringLiteral("INSERT INTO tasks (id, register, operation, document, "
                               "idempotency_key, fingerprint, state, accepted_ms) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {inserted.id, inserted.registerName, inserted.operation, inserted.document, key,
                 fingerprint, inserted.state, inserted.acceptedMs})
        || !exec("COMMIT")) {
        *errorText = m_lastError;
        // Needed after a failed COMMIT as well, since a transaction left open would make the next
        // BEGIN fail. The error text was copied first because a failing ROLLBACK overwrites
        // m_lastError.
        exec("ROLLBACK");
        return Accepted::Failed;
    }
    *stored = inserted;
    return Accepted::New;
}

// Takes the lock itself, and std::mutex is not recursive: changed and cancel call it only after
// their own locked scope has closed.
std::optional<GatewayTask> TaskStore::task(const QString &id)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const QList<GatewayTask> found = select(QStringLiteral("id = ?"), {id});
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

// Tasks that were not sent, or were requeued, all have an empty request_id, so the second
// condition keeps an empty argument from matching one of them.
std::optional<GatewayTask> TaskStore::taskOfRequest(const QString &requestId)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const QList<GatewayTask> found
        = select(QStringLiteral("request_id = ? AND request_id != ''"), {requestId});
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

// The inner query picks the newest rows and the outer one turns them round: of seq 1 to 5 with
// limit 2 it takes 5 and 4 and returns 4, 5. Each text filter is bound twice per query, once for
// the empty test and once for the comparison, which makes eleven values with the limit.
QList<GatewayTask> TaskStore::tasks(const QString &registerName, const QString &state,
                                    qint64 sinceMs, int limit)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The newest of them, shown in the order they came.
    return select(QStringLiteral("(? = '' OR register = ?) AND (? = '' OR state = ?) AND "
                                 "accepted_ms >= ? AND seq IN (SELECT seq FROM tasks WHERE "
                                 "(? = '' OR register = ?) AND (? = '' OR state = ?) AND "
                                 "accepted_ms >= ? ORDER BY seq DESC LIMIT ?)"),
                  {registerName, registerName, state, state, sinceMs, registerName, registerName,
                   state, state, sinceMs, limit},
                  QStringLiteral("ORDER BY seq"));
}

// Only looks; the task is claimed by markSending. A cancel can come between the two, which is why
// markSending checks the state again.
std::optional<GatewayTask> TaskStore::nextQueued(const QString &registerName)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const QList<GatewayTask> found
        = select(QStringLiteral("register = ? AND state = ?"), {registerName, GatewayTask::Queued},
                 QStringLiteral("ORDER BY seq LIMIT 1"));
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

// The index on register, state and seq covers both the filter and the order.
QList<GatewayTask> TaskStore::inState(const QString &registerName, const QString &state)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return select(QStringLiteral("register = ? AND state = ?"), {registerName, state},
                  QStringLiteral("ORDER BY seq"));
}

// setUnknown raises the flag this looks for; finish, or setUnknown with false, takes the task off
// the list.
QList<GatewayTask> TaskStore::pendingSettlement(const QString &registerName)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return select(QStringLiteral("register = ? AND state = ? AND settle_pending = 1"),
                  {registerName, GatewayTask::Unknown}, QStringLiteral("ORDER BY seq"));
}

// A task being sent still counts, an unknown one does not.
int TaskStore::queueDepth(const QString &registerName)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    Statement statement(m_db, m_statements,
                        QStringLiteral("SELECT count(*) FROM tasks WHERE register = ? AND "
                                       "state IN ('queued', 'sending')"));
    if (!statement.bind({registerName}) || sqlite3_step(statement.get()) != SQLITE_ROW)
        return 0;
    return int(sqlite3_column_int64(statement.get(), 0));
}

// To be called after the write and without the lock, which it takes itself. The listener also runs
// unlocked, so it may call the store again.
void TaskStore::changed(const QString &id, bool final)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // A task that ended is counted no more; a waiter sees its count gone.
        if (final)
            m_changes.remove(id);
        else
            ++m_changes[id];
    }
    // One condition variable serves the waiters of all tasks, so waking a single one could pick a
    // waiter for another task.
    m_changed.notify_all();
    if (!m_finalListener || !final)
        return;
    // Read afresh so that the listener gets the stored row; if the task has been pruned meanwhile,
    // there is no call.
    if (const std::optional<GatewayTask> now = task(id))
        m_finalListener(*now);
}

// The state test and the change are one UPDATE, so of a markSending and a cancel that race for a
// queued task exactly one matches the row. On true, the request id, body and baseline are already
// stored.
bool TaskStore::markSending(const QString &id, const QString &requestId, quint32 command,
                            const QByteArray &requestBody, const QJsonObject &baseline)
{
    int rows = 0;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!update(QStringLiteral("UPDATE tasks SET state = ?, sent_ms = ?, request_id = ?, "
                                   "command = ?, request_body = ?, baseline = ? WHERE id = ? AND "
                                   "state = ?"),
                    {GatewayTask::Sending, nowMs(), requestId, command, requestBody,
                     textOf(baseline), id, GatewayTask::Queued},
                    &rows))
            return false;
    }
    changed(id, false);
    return rows == 1;
}

// Clearing sent_ms and request_id hides sent_at and makes taskOfRequest miss the task. Its seq is
// kept, so it returns to its old place, ahead of later arrivals. Command, body and baseline stay
// until the next markSending overwrites them.
bool TaskStore::requeue(const QString &id)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!update(QStringLiteral("UPDATE tasks SET state = ?, sent_ms = 0, request_id = '' "
                                   "WHERE id = ? AND state = ?"),
                    {GatewayTask::Queued, id, GatewayTask::Sending}))
            return false;
    }
    changed(id, false);
    return true;
}

// The WHERE names only the id, so a sending and an unknown task can both be ended. state has to be
// a final one, since changed is told that the task ended and drops its counter.
bool TaskStore::finish(const QString &id, const QString &state, const QJsonObject &result,
                       const QString &detail)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!update(QStringLiteral("UPDATE tasks SET state = ?, finished_ms = ?, result = ?, "
                                   "detail = ?, settle_pending = 0 WHERE id = ?"),
                    {state, nowMs(), textOf(result), detail, id}))
            return false;
    }
    changed(id, true);
    return true;
}

// finished_ms is left alone, as the task has not ended. With settlePending true, waiters go on
// waiting; with false they return with the unknown task.
bool TaskStore::setUnknown(const QString &id, bool settlePending, const QString &detail)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!update(QStringLiteral("UPDATE tasks SET state = ?, settle_pending = ?, detail = ? "
                                   "WHERE id = ?"),
                    {GatewayTask::Unknown, settlePending ? 1 : 0, detail, id}))
            return false;
    }
    changed(id, false);
    return true;
}

// Only a queued task can be canceled. For one already sending the UPDATE matches no row, and the
// result is NotQueued with its current state in after; for an id that does not exist the read
// below finds nothing.
TaskStore::Cancel TaskStore::cancel(const QString &id, GatewayTask *after)
{
    int rows = 0;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!update(QStringLiteral("UPDATE tasks SET state = ?, finished_ms = ?, detail = ? "
                                   "WHERE id = ? AND state = ?"),
                    {GatewayTask::Canceled, nowMs(), QStringLiteral("canceled before it was sent"),
                     id, GatewayTask::Queued},
                    &rows))
            return Cancel::NotFound;
    }
    // Without the check, the listener would be told of an end that did not happen.
    if (rows == 1)
        changed(id, true);
    const std::optional<GatewayTask> now = task(id);
    if (!now)
        return Cancel::NotFound;
    *after = *now;
    return rows == 1 ? Cancel::Canceled : Cancel::NotQueued;
}

// The idempotency key goes with the row, so the same key given later makes a new task. Unknown
// tasks stay, however old.
int TaskStore::prune(qint64 endedBeforeMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    int rows = 0;
    update(QStringLiteral("DELETE FROM tasks WHERE finished_ms != 0 AND finished_ms < ? AND "
                          "state IN ('done', 'refused', 'not_made', 'canceled')"),
           {endedBeforeMs}, &rows);
    return rows;
}

// The row is read, the count taken and the wait begun under one lock, which the wait releases only
// as it goes to sleep, so no change slips in between. If the row is read after a write but before
// changed runs, the cost is one extra wake-up.
std::optional<GatewayTask> TaskStore::waitWhileRunning(const QString &id, qint64 deadlineMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        const QList<GatewayTask> found = select(QStringLiteral("id = ?"), {id});
        if (found.isEmpty())
            return std::nullopt;
        const GatewayTask &now = found.first();
        const qint64 left = deadlineMs - nowMs();
        // Unknown while a reading of the register may still tell: it is being settled.
        const bool running = now.state == GatewayTask::Queued || now.state == GatewayTask::Sending
            || (now.state == GatewayTask::Unknown && now.settlePending);
        // At the deadline the task is returned as it stands, perhaps still queued or sending, so
        // the caller has to look at its state.
        if (!running || left <= 0 || m_waitsEnded)
            return now;
        // Woken by every change, the database is read again only at a change of this task;
        // its count goes when it ends.
        const quint64 seen = m_changes[id];
        // left is worked out anew in each round, so wake-ups do not extend the deadline. After a
        // timeout the loop reads the row once more and returns it.
        m_changed.wait_for(lock, std::chrono::milliseconds(left), [&] {
            const auto it = m_changes.constFind(id);
            return it == m_changes.constEnd() || it.value() != seen || m_waitsEnded;
        });
    }
}

void TaskStore::endWaits()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Set under the lock, so a waiter that has just tested the flag is already asleep when the
        // notification comes. The flag is not taken back.
        m_waitsEnded = true;
    }
    m_changed.notify_all();
}
