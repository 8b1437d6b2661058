/*
 * Runs one register's queue on the worker's own thread: process() takes waiting reads first, then
 * unknown tasks that need settling, then the next queued task. Other threads reach it through
 * wake() and read(), which post process() to that thread. A task is recorded in the store as being
 * sent before its bytes leave, so a crash or a lost answer leaves it unknown and not queued again.
 * Unknown fiscal tasks are settled from the FN through FiscalExchange, and the result is written
 * back to the store. A failed link starts a retry timer whose delay doubles.
 */
#include "registerworker.h"

#include "gatewaymetrics.h"
#include "operationrequest.h"
#include "taskstore.h"

#include "bodyfields.h"
#include "fiscaljournal.h"
#include "kktlink.h"
#include "linetext.h"
#include "logger.h"
#include "protocolerror.h"
#include "settlement.h"

#include <QDateTime>
#include <QJsonArray>

#include <exception>

using namespace ofdfnarm;

namespace {

// The delay doubles after each failure in a row: 250, 500, 1000, 2000, 4000 ms, then 5000 ms from
// there on. An answer from the register brings it back to 250.
constexpr int kFirstBackoffMs = 250;
constexpr int kLastBackoffMs = 5000;

const QString kStoppedReason
    = QStringLiteral("the gateway stopped before the register's answer was handled");

// Stored with the task when it is marked as sending, and read back by baselineOf(), so the keys of
// the two have to match. The sums are written as strings because a JSON number is a double and
// loses exact integers above 2^53; the document number is 32 bits wide and fits.
QJsonObject baselineJson(const FiscalBaseline &baseline)
{
    return {{"kkt_factory_number", baseline.kktFactoryNumber},
            {"fn_factory_number", baseline.fnFactoryNumber},
            {"document_known", baseline.documentKnown},
            {"last_document", qint64(baseline.lastDocument)},
            {"cash_known", baseline.cash.known},
            {"income_count", baseline.cash.incomeCount},
            {"income_sum", QString::number(baseline.cash.incomeSum)},
            {"outcome_count", baseline.cash.outcomeCount},
            {"outcome_sum", QString::number(baseline.cash.outcomeSum)}};
}

// Missing keys read as false, zero or empty, so the empty object stored for a non-fiscal task
// gives a baseline with nothing known.
FiscalBaseline baselineOf(const QJsonObject &json)
{
    FiscalBaseline baseline;
    baseline.kktFactoryNumber = json.value(QStringLiteral("kkt_factory_number")).toString();
    baseline.fnFactoryNumber = json.value(QStringLiteral("fn_factory_number")).toString();
    baseline.documentKnown = json.value(QStringLiteral("document_known")).toBool();
    // Read through a double because toInt() gives its default of 0 for numbers above 2147483647,
    // which a quint32 can hold.
    baseline.lastDocument = quint32(json.value(QStringLiteral("last_document")).toDouble());
    baseline.cash.known = json.value(QStringLiteral("cash_known")).toBool();
    baseline.cash.incomeCount = json.value(QStringLiteral("income_count")).toInt();
    baseline.cash.incomeSum = json.value(QStringLiteral("income_sum")).toString().toLongLong();
    baseline.cash.outcomeCount = json.value(QStringLiteral("outcome_count")).toInt();
    baseline.cash.outcomeSum = json.value(QStringLiteral("outcome_sum")).toString().toLongLong();
    return baseline;
}

// What a done task shows of the register's answer.
QJsonObject doneResult(const QString &answer, const QJsonObject &fields,
                       const FiscalBaseline &baseline)
{
    // All the parsed fields go under "answer"; the keys added below repeat the few a client looks
    // for first. Each is left out, not sent empty, when the answer does not carry it.
    QJsonObject result {{"answer", fields}};
    if (const quint32 document = answerDocumentNumber(answer); document != 0)
        result.insert(QStringLiteral("fiscal_document_number"), qint64(document));
    const QString sign = bodyElementText(answer, QStringLiteral("FiscalSign"));
    if (!sign.isNull())
        result.insert(QStringLiteral("fiscal_sign"), sign);
    const QString date = bodyElementText(answer, QStringLiteral("DateTime"));
    if (!date.isNull())
        result.insert(QStringLiteral("date"), date);
    if (!baseline.fnFactoryNumber.isEmpty())
        result.insert(QStringLiteral("fn_factory_number"), baseline.fnFactoryNumber);
    return result;
}

// The register's own error code, source and text, kept as the result of a task that ended as
// Refused.
QJsonObject refusal(const KktReply &reply)
{
    return {{"code", reply.response.m_errorCode},
            {"source", reply.response.m_errorSource},
            {"text", reply.response.m_errorDescription}};
}

} // namespace

// Runs in the creating thread, so the link is not made here but in start(), on the worker's
// thread.
RegisterWorker::RegisterWorker(const FleetEntry &entry, TaskStore *store, GatewayMetrics *metrics,
                               const QString &journalDirectory, int timeoutMs)
    : m_entry(entry)
    , m_store(store)
    , m_metrics(metrics)
    , m_journalDirectory(journalDirectory)
    , m_timeoutMs(timeoutMs)
    , m_retry(this) // moves to the worker's thread with it
    , m_backoffMs(kFirstBackoffMs)
{
    // Single shot, so that each wait is started by linkFailed() with the delay then in force.
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &RegisterWorker::process);
}

RegisterWorker::~RegisterWorker() = default;

// The queued call moves the work to the worker's thread, so the caller does not wait for an
// exchange.
void RegisterWorker::wake()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            // New tasks wait for the retry after a failure.
            if (!m_retry.isActive())
                process();
        },
        Qt::QueuedConnection);
}

// Blocks the calling thread on the job's own condition variable while the worker's thread does the
// exchange. The job is shared between the two: if the caller gives up first, the worker can still
// fill it in, and the late result is dropped with the last pointer.
RegisterWorker::ReadResult RegisterWorker::read(quint32 command, int waitMs)
{
    auto job = std::make_shared<ReadJob>();
    job->command = command;
    {
        std::lock_guard<std::mutex> lock(m_readsMutex);
        // Tested under the same lock that stopSending() takes after setting the flag. So a job is
        // either refused here or already in the queue when that method empties it, and no caller
        // is left waiting for its full time.
        if (m_stopping) {
            job->result.errorText = QStringLiteral("the gateway is stopping");
            return job->result;
        }
        m_reads.push_back(job);
    }
    QMetaObject::invokeMethod(this, &RegisterWorker::process, Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(job->mutex);
    // The predicate covers a job finished before this wait began, whose notification would
    // otherwise be missed.
    if (!job->finished.wait_for(lock, std::chrono::milliseconds(waitMs),
                                [&] { return job->done; })) {
        ReadResult late;
        late.errorText = QStringLiteral("the register's queue did not come to the read within %1 s")
                             .arg(waitMs / 1000.0);
        return late;
    }
    return job->result;
}

// Has to run in the worker's thread, since the link is created here and used there. Process() does
// nothing until m_link exists, so a wake that comes earlier is harmless: the call at the end picks
// up what is queued.
void RegisterWorker::start()
{
    m_link = std::make_unique<KktLink>(m_entry.endpoint, m_timeoutMs);
    m_link->setTunnelOnFreePort(true);
    // A task left sending by a gateway that stopped: its outcome comes from the FN.
    for (const GatewayTask &task : m_store->inState(m_entry.name, GatewayTask::Sending)) {
        // A request marked as sending may or may not have reached the register, so it is not
        // queued again. A fiscal one is flagged for settlement; for a non-fiscal one the FN holds
        // no record to ask, so it stays unknown for good.
        const bool fiscal = isFiscalRequest(task.command);
        LogChannel(QStringLiteral("cli"))
            .warning(QStringLiteral("[%1] task %2 was being sent when the gateway stopped%3")
                         .arg(connection(), task.id,
                              fiscal ? QStringLiteral(": settled from the FN first") : QString()));
        m_store->setUnknown(task.id, fiscal,
                            fiscal ? kStoppedReason
                                   : kStoppedReason
                                    + QStringLiteral("; a non-fiscal document is not settled"));
    }
    publishDepth();
    process();
}

void RegisterWorker::stopSending()
{
    // Set before the queue is emptied, so that read() cannot add a job after the swap.
    m_stopping = true;
    std::deque<std::shared_ptr<ReadJob>> waiting;
    {
        std::lock_guard<std::mutex> lock(m_readsMutex);
        // Swapped out so that the jobs are answered without holding m_readsMutex. A job process()
        // has already taken is not among them and is answered by runRead().
        waiting.swap(m_reads);
    }
    for (const std::shared_ptr<ReadJob> &job : waiting) {
        std::lock_guard<std::mutex> lock(job->mutex);
        job->result.errorText = QStringLiteral("the gateway is stopping");
        job->done = true;
        job->finished.notify_all();
    }
}

void RegisterWorker::stop()
{
    m_stopping = true;
    // The timer belongs to the worker's thread, which is one reason this method has to run there,
    // unlike stopSending().
    m_retry.stop();
    if (m_link)
        m_link->close();
}

bool RegisterWorker::linkReady(QString *errorText)
{
    if (m_link->isOpen())
        return true;
    return m_link->open(errorText);
}

// Closes the link, so that the next attempt opens it afresh, and starts the retry timer. While the
// timer runs process() sends no tasks, though reads still go through.
void RegisterWorker::linkFailed(const QString &errorText)
{
    setConnected(false);
    m_link->close();
    LogChannel(QStringLiteral("cli"))
        .warning(QStringLiteral("[%1] not reached (%2); tried again in %3 s")
                     .arg(connection(), errorText)
                     .arg(m_backoffMs / 1000.0));
    m_retry.start(m_backoffMs);
    // Doubled after the timer is started, so this wait uses the old value and the next failure the
    // new one.
    m_backoffMs = qMin(m_backoffMs * 2, kLastBackoffMs);
}

void RegisterWorker::setConnected(bool connected)
{
    // The delay is reset on success alone; a call with false leaves it growing.
    if (connected)
        m_backoffMs = kFirstBackoffMs;
    m_connected = connected;
    m_metrics->setConnected(m_entry.name, connected);
}

void RegisterWorker::publishDepth()
{
    m_metrics->setQueueDepth(m_entry.name, m_store->queueDepth(m_entry.name));
}

// The one place work is taken from, entered by wake(), read(), start() and the retry timer. Each
// pass looks at the queues again from the top, so a read that arrives during a task goes ahead of
// the next task.
void RegisterWorker::process()
{
    // The exchanges wait in event loops of their own: a wake from within one is taken up by
    // the loop below.
    if (m_busy || m_stopping || !m_link)
        return;
    // Set for the whole loop and not for each exchange, because an exchange runs an event loop in
    // which queued calls and the timer can enter this method again. They return at once, which
    // keeps a second request off the line while one is under way.
    m_busy = true;
    while (!m_stopping) {
        std::shared_ptr<ReadJob> job;
        {
            std::lock_guard<std::mutex> lock(m_readsMutex);
            if (!m_reads.empty()) {
                job = m_reads.front();
                m_reads.pop_front();
            }
        }
        if (job) {
            runRead(*job);
            continue;
        }
        // Comes after the reads on purpose: a read has a caller waiting and is tried even during
        // the delay, while tasks and settlement wait for the timer.
        if (m_retry.isActive())
            break;
        // Settlement goes before the next queued task, because a new document would change the FN
        // counters that the unknown one is compared against.
        if (!m_store->pendingSettlement(m_entry.name).isEmpty()) {
            if (!settlePending())
                break;
            // This cannot spin: settlePending() returns true only after each task it listed has
            // lost its pending flag.
            continue;
        }
        const std::optional<GatewayTask> next = m_store->nextQueued(m_entry.name);
        if (!next)
            break;
        const bool went = runTask(*next);
        publishDepth();
        // The task did not go out. Breaking keeps the order of the queue, as the same task is
        // taken first on the next try.
        if (!went)
            break;
    }
    m_busy = false;
}

// Fills a local result first and copies it under the job's lock at the end, so the lock is not
// held during the exchange. An answer that refuses the read still counts as answered and leaves
// the link up.
void RegisterWorker::runRead(ReadJob &job)
{
    ReadResult result;
    QString error;
    if (!linkReady(&error)) {
        result.errorText = error;
    } else {
        const KktReply reply = m_link->exchange(job.command);
        result.answered = reply.answered;
        result.ok = reply.ok();
        result.body = reply.response.m_responseData;
        result.errorText = reply.answered ? reply.resultText() : reply.errorText;
        result.errorCode = reply.response.m_errorCode;
        result.errorSource = reply.response.m_errorSource;
        if (reply.answered)
            setConnected(true);
    }
    // Calls linkFailed() only when the link was thought to be up. Otherwise each read made during
    // a retry delay would restart the timer and double the delay, holding the tasks back.
    if (!result.answered && m_connected)
        linkFailed(result.errorText);
    std::lock_guard<std::mutex> lock(job.mutex);
    job.result = result;
    job.done = true;
    job.finished.notify_all();
}

// Changes nothing in the store; it only logs. A task with no factory number or RequestId cannot be
// looked up and is passed over.
void RegisterWorker::noteUnjournaled(const GatewayTask &task)
{
    const FiscalBaseline baseline = baselineOf(task.baseline);
    if (baseline.kktFactoryNumber.isEmpty() || task.requestId.isEmpty())
        return;
    FiscalJournal journal(m_journalDirectory);
    QString warning;
    QList<FiscalLedger::Request> elsewhere;
    // Both lists are searched, the register's own and the requests load() returned as elsewhere,
    // before the task is called missing.
    for (const FiscalLedger::Request &kept :
         journal.load(baseline.kktFactoryNumber, &warning, &elsewhere) + elsewhere) {
        if (sameRequestId(kept.requestId, task.requestId))
            return;
    }
    // Not in the journal: another program settled it (its outcome is not ours to know now), or
    // it never got there. Put back with its old baseline it would be settled against documents
    // made since: it stays unknown.
    LogChannel(QStringLiteral("cli"))
        .warning(QStringLiteral("[%1] task %2 (RequestId %3) is not in the register's journal; "
                                "its outcome stays unknown")
                     .arg(connection(), task.id, task.requestId));
}

// True means that a reading was made and process() may go on to queued tasks; false means the link
// failed and the retry timer is running.
bool RegisterWorker::settlePending()
{
    const QList<GatewayTask> pending = m_store->pendingSettlement(m_entry.name);
    for (const GatewayTask &task : pending)
        noteUnjournaled(task);
    QString error;
    if (!linkReady(&error)) {
        linkFailed(error);
        return false;
    }
    // Built with command 0 and no operation name because it sends no document of its own; it is
    // used just to settle what the journal holds.
    FiscalExchange exchange(m_link.get(), 0, QString(), m_journalDirectory);
    if (!exchange.settleJournal(&error)) {
        linkFailed(error);
        return false;
    }
    setConnected(true);
    applySettlements(exchange.earlierSettlements());
    // A reading was made: what it could not tell no later reading will.
    for (const GatewayTask &task : pending) {
        // Read again from the store because applySettlements() may have finished the task since
        // the list was taken. Clearing the flag on the rest is what lets the queue move on.
        const std::optional<GatewayTask> now = m_store->task(task.id);
        if (now && now->state == GatewayTask::Unknown && now->settlePending)
            m_store->setUnknown(task.id, false,
                                task.detail
                                    + QStringLiteral("; the register's FN does not tell whether "
                                                     "it was made"));
    }
    return true;
}

// Matches settlements to tasks by RequestId. The journal is shared with other programs, so a
// settlement may belong to no task here and is skipped.
void RegisterWorker::applySettlements(const QList<FiscalLedger::Settlement> &settlements)
{
    for (const FiscalLedger::Settlement &settlement : settlements) {
        const std::optional<GatewayTask> task
            = m_store->taskOfRequest(settlement.request.requestId);
        // The state test also protects the task being run: it is still marked as sending, so its
        // outcome is left to runTask(). A task already finished is not finished twice.
        if (!task || task->state != GatewayTask::Unknown)
            continue;
        const bool cash = isCashOperation(settlement.request.command);
        switch (settlement.outcome) {
        case FiscalLedger::Outcome::Made: {
            QJsonObject result {{"settled", true}};
            // Cash in and out are settled without a fiscal document number, so none is shown for
            // them.
            if (!cash)
                result.insert(QStringLiteral("fiscal_document_number"),
                              qint64(settlement.document));
            result.insert(QStringLiteral("fn_factory_number"),
                          settlement.request.baseline.fnFactoryNumber);
            m_store->finish(task->id, GatewayTask::Done, result,
                            task->detail + QStringLiteral("; settled from the FN: made"));
            break;
        }
        case FiscalLedger::Outcome::NotMade:
            m_store->finish(task->id, GatewayTask::NotMade, {},
                            task->detail + QStringLiteral("; settled from the FN: not made"));
            break;
        case FiscalLedger::Outcome::Unsettled:
            m_store->setUnknown(task->id, false,
                                task->detail
                                    + QStringLiteral("; not settled: %1").arg(settlement.detail));
            break;
        }
    }
}

// The return value tells whether the queue may move on, not whether the task succeeded: true also
// covers refused, canceled and unknown tasks. After false the task is still queued and the retry
// timer is running.
bool RegisterWorker::runTask(const GatewayTask &task)
{
    OperationRequest request;
    OperationRequest::Refusal refused;
    if (!OperationRequest::build(task.operation, task.document, QDateTime::currentDateTime(),
                                 &request, &refused)) {
        // The document is built again at sending time so that it carries the current time. If that
        // fails, nothing has reached the register and the task can be closed as not made.
        m_store->finish(task.id, GatewayTask::NotMade, {},
                        QStringLiteral("nothing was sent: %1: %2").arg(refused.path, refused.text));
        return true;
    }
    QString error;
    if (!linkReady(&error)) {
        linkFailed(error);
        return false;
    }
    const bool fiscal = isFiscalRequest(request.command);
    std::unique_ptr<FiscalExchange> exchange;
    // A serial line can be moved to another register unseen: only TCP keeps the identity.
    const bool tcp
        = m_entry.endpoint.kind == KktEndpoint::Tcp || m_entry.endpoint.kind == KktEndpoint::Pos;
    const bool wasConnected = tcp && m_link->isConnected();
    // Taken after linkReady() and before the exchange, to tell afterwards whether the line was
    // reconnected on the way.
    const quint64 connectionBefore = m_link->connectionNumber();
    if (fiscal) {
        exchange = std::make_unique<FiscalExchange>(m_link.get(), request.command, task.operation,
                                                    m_journalDirectory);
        // The stored number is used only on the very connection it was read on. After a reconnect
        // the address may lead to another register, so the exchange has to read the number itself.
        if (wasConnected && !m_identity.isEmpty() && m_identityConnection == connectionBefore)
            exchange->setKnownIdentity(m_identity);
        // In the register's journal as awaited before it goes out, as every program's: another
        // program sees it, and a gateway killed meanwhile leaves it to be settled.
    }
    // Written through before the request goes out; a task canceled meanwhile stays unsent.
    bool recorded = false;
    // Called before each command the link sends; returning false keeps that command from going
    // out. The lambda holds references to locals of this method, so it has to be removed before
    // the method returns.
    m_link->setBeforeSend([&](quint32 command, const QString &requestId) {
        if (m_stopping)
            return false;
        // The exchange also sends commands of its own around the document. Those pass without
        // being recorded, as the task itself is not on the line yet.
        if (command != request.command)
            return true;
        // The baseline is stored along with the mark, so a gateway started later still has the
        // register's number and counters from before the document.
        recorded
            = m_store->markSending(task.id, requestId, command, request.body,
                                   exchange ? baselineJson(exchange->baseline()) : QJsonObject());
        return recorded;
    });
    const KktReply reply = exchange
        ? exchange->run(request.body,
                        [this](const QString &question) {
                            // No one to ask: what the FN could not tell stays unknown.
                            LogChannel(QStringLiteral("cli"))
                                .warning(
                                    QStringLiteral("[%1] %2 Sent.").arg(connection(), question));
                            return true;
                        })
        : m_link->exchange(request.command, request.body);
    m_link->setBeforeSend(nullptr);
    if (exchange) {
        applySettlements(exchange->earlierSettlements());
        // Kept only when the whole exchange went on the one connection that is still up.
        const quint64 connectionAfter = m_link->connectionNumber();
        // A link already up must keep its number, say 7 before and 7 after. One that was down must
        // have connected once, 7 to 8. With 7 to 9 it dropped midway, and the number read may
        // belong to the earlier connection.
        const bool oneConnection = wasConnected ? connectionAfter == connectionBefore
                                                : connectionAfter == connectionBefore + 1;
        if (tcp && oneConnection && m_link->isConnected()
            && !exchange->kktFactoryNumber().isEmpty()) {
            m_identity = exchange->kktFactoryNumber();
            m_identityConnection = connectionAfter;
        } else {
            m_identity.clear();
        }
    }

    if (!reply.sent) {
        // The task was marked as sending but the request did not leave, so it can go back to the
        // queue without risk of a second document.
        if (recorded) {
            m_store->requeue(task.id);
        } else {
            const std::optional<GatewayTask> now = m_store->task(task.id);
            // A cancel made markSending() fail, which says nothing about the link, so no retry
            // delay is started.
            if (now && now->state == GatewayTask::Canceled)
                return true;
        }
        linkFailed(reply.errorText);
        return false;
    }
    setConnected(reply.answered);
    // Tested before the rest: a refusal is a definite answer, so there is nothing to settle.
    if (reply.refused()) {
        m_store->finish(task.id, GatewayTask::Refused, refusal(reply), reply.resultText());
        return true;
    }
    const FiscalBaseline baseline = exchange ? exchange->baseline() : FiscalBaseline();
    // From here on reason collects why the outcome cannot be taken from the answer: no answer, an
    // answer that differs from the request, or one that cannot be parsed.
    QString reason;
    if (!reply.answered) {
        reason = reply.errorText;
    } else if (const QStringList differences
               = exchange ? exchange->mismatches(reply) : QStringList();
               !differences.isEmpty()) {
        reason = QStringLiteral("Ответ не совпадает с запросом: %1")
                     .arg(differences.join(QStringLiteral("; ")));
    } else {
        const QString answer = reply.response.m_responseData;
        try {
            // The arguments are evaluated first, so if toJson() throws, the task has not been
            // finished yet and can still be settled below.
            m_store->finish(task.id, GatewayTask::Done,
                            doneResult(answer, bodyfields::toJson(answer), baseline), QString());
            return true;
        } catch (const std::exception &parseError) {
            reason = unparsedAnswerText(errorText(parseError));
        }
    }
    if (!exchange) {
        m_store->setUnknown(task.id, false,
                            reason + QStringLiteral("; a non-fiscal document is not settled"));
        // Starts the retry delay, yet the method returns true: the request went out, so the task
        // must not be sent again.
        if (!reply.answered)
            linkFailed(reason);
        return true;
    }
    // Not known from its answer: the register tells what it did.
    exchange->settle(reason);
    // Settling may also have decided earlier requests in the journal, so their tasks are updated
    // too.
    applySettlements(exchange->earlierSettlements());
    switch (exchange->outcome()) {
    case FiscalLedger::Outcome::Made: {
        QJsonObject result {{"settled", true}};
        const QJsonObject settlement = exchange->settlementJson();
        // The number is copied only if the settlement has one, so a client sees a missing key and
        // not a zero.
        if (settlement.contains(QStringLiteral("FiscalDocNumber")))
            result.insert(QStringLiteral("fiscal_document_number"),
                          settlement.value(QStringLiteral("FiscalDocNumber")));
        result.insert(QStringLiteral("fn_factory_number"), baseline.fnFactoryNumber);
        m_store->finish(task.id, GatewayTask::Done, result,
                        reason + QStringLiteral("; settled from the FN: made"));
        break;
    }
    case FiscalLedger::Outcome::NotMade:
        m_store->finish(task.id, GatewayTask::NotMade, {},
                        reason + QStringLiteral("; settled from the FN: not made"));
        break;
    case FiscalLedger::Outcome::Unsettled:
        // The journal holds it; the next reading of the register settles it.
        m_store->setUnknown(task.id, true, reason);
        break;
    }
    // No retry timer is started here, so the loop goes straight on; if the register is still away,
    // the next attempt fails and starts the delay.
    if (!reply.answered)
        setConnected(false);
    return true;
}
