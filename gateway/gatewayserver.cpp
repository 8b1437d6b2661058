/*
 * Serves the gateway's HTTP API through libmicrohttpd. The library calls onRequest several times
 * for one request: the first call may refuse it early, the next ones gather the body, and the last
 * goes through handle() to route(), whose Reply send() queues. A posted operation is only checked,
 * stored as a task and announced to the register's worker; its outcome is read later through the
 * task. Handlers run on one thread per connection and share the store, the metrics and the
 * workers. start() opens the listener, and stop(), also run by the destructor, drains and closes
 * it.
 */
#include "gatewayserver.h"

#include "gatewaymetrics.h"
#include "operationrequest.h"
#include "registerworker.h"
#include "taskstore.h"

#include "bodyfields.h"
#include "commandcodes.h"
#include "logger.h"
#include "receiptdocument.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <QUuid>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <unistd.h>

using namespace ofdfnarm;

namespace {

// Each connection has its own thread, so this bounds the threads too.
constexpr unsigned kConnectionLimit = 512;
// Twice kMaxWaitSeconds, so the longest wait for a task fits within the idle timeout.
constexpr unsigned kIdleSeconds = 120;
constexpr int kMaxWaitSeconds = 60;
constexpr int kDefaultListLimit = 100;
constexpr int kMaxListLimit = 1000;
constexpr qint64 kMaxDroppedBodyBytes = 16 * 1024 * 1024;
// At a stop, the most the open connections are waited for.
constexpr qint64 kStopWaitMs = 5000;

const char kProblemType[] = "application/problem+json";
const char kMetricsType[] = "text/plain; version=0.0.4; charset=utf-8";

using Reply = GatewayServer::Reply;

LogChannel gatewayLog()
{
    return LogChannel(QStringLiteral("cli"));
}

QByteArray jsonBytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

Reply json(int status, const QJsonObject &object)
{
    Reply reply;
    reply.status = status;
    reply.body = jsonBytes(object);
    return reply;
}

// RFC 9457: type, title, status, detail; pointer names the field of a refused document.
Reply problem(int status, const char *slug, const QString &title, const QString &detail,
              const QString &path = QString())
{
    QJsonObject object {
        {"type",
         QStringLiteral("https://quorvan.example.org/problems/%1").arg(QLatin1String(slug))},
        {"title", title},
        {"status", status},
        {"detail", detail}};
    // The member is left out when the caller names no field or query argument to blame.
    if (!path.isEmpty())
        object.insert(QStringLiteral("path"), path);
    Reply reply = json(status, object);
    reply.type = kProblemType;
    return reply;
}

Reply notFound(const QString &detail)
{
    return problem(MHD_HTTP_NOT_FOUND, "not-found", QStringLiteral("Not found"), detail);
}

// The flag tells an argument that is absent from one that is empty: "?wait=" sets it and returns
// an empty text, which getTask() then refuses.
QString argument(MHD_Connection *connection, const char *name, bool *given = nullptr)
{
    const char *value = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, name);
    if (given)
        *given = value != nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

QByteArray header(MHD_Connection *connection, const char *name, bool *given = nullptr)
{
    const char *value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    if (given)
        *given = value != nullptr;
    return value ? QByteArray(value) : QByteArray();
}

QByteArray openApiDocument()
{
    QFile file(QStringLiteral(":/gateway/openapi.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The document as one request under its key: the operation's path and its bytes.
QByteArray fingerprintOf(const QString &path, const QByteArray &body)
{
    // The line break keeps the two parts apart: without it, moving characters from the end of the
    // path to the start of the body would give the same hash.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(path.toUtf8());
    hash.addData("\n", 1);
    hash.addData(body);
    return hash.result();
}

// Decides only whether post() logs the acceptance; every operation is stored and queued the same
// way.
bool isFiscalOperation(const QString &operation)
{
    return operation != QLatin1String("x-report") && operation != QLatin1String("text");
}

} // namespace

GatewayServer::GatewayServer(TaskStore *store, GatewayMetrics *metrics,
                             const QList<RegisterWorker *> &workers, const Options &options)
    : m_store(store)
    , m_metrics(metrics)
    , m_order(workers)
    , m_options(options)
{
    // The hash serves lookups by name. It has no order of its own, so listings go through m_order
    // instead.
    for (RegisterWorker *worker : workers)
        m_workers.insert(worker->name(), worker);
}

GatewayServer::~GatewayServer()
{
    // Returns at once when stop() was already called, since that leaves m_daemon null.
    stop();
}

namespace {

// State of one request between the library's calls: created by the first onRequest, deleted by
// onCompleted.
struct Context
{
    GatewayServer::Exchange exchange;
    bool started = false;
};

MHD_Result send(MHD_Connection *connection, const Reply &reply)
{
    // The library takes its own copy of the body, because the reply is often a temporary that is
    // gone before the bytes are sent.
    MHD_Response *response = MHD_create_response_from_buffer(
        size_t(reply.body.size()), const_cast<char *>(reply.body.constData()),
        MHD_RESPMEM_MUST_COPY);
    // MHD_NO makes the library close the connection without an answer.
    if (!response)
        return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.type.constData());
    MHD_add_response_header(response, "Cache-Control", "no-store");
    for (const auto &pair : reply.headers)
        MHD_add_response_header(response, pair.first.constData(), pair.second.constData());
    const MHD_Result result = MHD_queue_response(connection, unsigned(reply.status), response);
    // Gives up only this function's reference; a queued response keeps its own until it has been
    // sent.
    MHD_destroy_response(response);
    return result;
}

QString peerOf(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info
        = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    // The address is used for log lines, so a missing one is left empty rather than failing the
    // request.
    if (!info || !info->client_addr)
        return QString();
    QHostAddress address(info->client_addr);
    return address.toString();
}

MHD_Result onRequest(void *cls, MHD_Connection *connection, const char *url, const char *method,
                     const char * /*version*/, const char *uploadData, size_t *uploadDataSize,
                     void **contextPointer)
{
    // The pointer is the "this" that start() handed to MHD_start_daemon.
    auto *server = static_cast<GatewayServer *>(cls);
    auto *context = static_cast<Context *>(*contextPointer);
    // A null context marks the first call, made when only the headers have been read. Storing the
    // pointer before any reply lets onCompleted free it on every path.
    if (!context) {
        context = new Context;
        context->exchange.method = QString::fromLatin1(method);
        context->exchange.url = QString::fromUtf8(url);
        context->exchange.peer = peerOf(connection);
        *contextPointer = context;
        bool given = false;
        const QByteArray length = header(connection, MHD_HTTP_HEADER_CONTENT_LENGTH, &given);
        Reply early;
        // Without a Content-Length the length goes in as -1, which passes the size check; the body
        // is then measured as it arrives. Queuing a reply in this first call answers the client
        // before its body is read.
        if (server->refusedEarly(context->exchange, connection, given ? length.toLongLong() : -1,
                                 &early))
            return send(connection, early);
        // Returning MHD_YES with nothing queued asks the library to go on to the body.
        return MHD_YES;
    }
    if (*uploadDataSize > 0) {
        // Past the largest document the rest is read and dropped.
        if (!context->exchange.tooLarge) {
            context->exchange.body.append(uploadData, int(*uploadDataSize));
            // The check follows the append, so the body can pass the limit by one piece before it
            // is cleared. A document of exactly the limit is still taken. From here on only the
            // flag matters: route() turns it into a 413.
            if (context->exchange.body.size() > receiptdocument::kMaxDocumentBytes) {
                context->exchange.tooLarge = true;
                context->exchange.body.clear();
            }
        }
        *uploadDataSize = 0;
        // The size set to zero says the whole piece was consumed; bytes left over would be offered
        // again.
        return MHD_YES;
    }
    // The call with no upload data means the body is complete. The handler may block here, for
    // example in a wait for a task, and holds up only its own connection.
    return send(connection, server->handle(context->exchange, connection));
}

void onCompleted(void * /*cls*/, MHD_Connection * /*connection*/, void **contextPointer,
                 MHD_RequestTerminationCode /*reason*/)
{
    // Runs however the request ended, including a connection lost midway. Deleting a null context
    // is harmless.
    delete static_cast<Context *>(*contextPointer);
    *contextPointer = nullptr;
}

void logError(void * /*cls*/, const char *format, va_list arguments)
{
    char text[512];
    // A longer message is cut to 511 characters and a terminating zero.
    std::vsnprintf(text, sizeof text, format, arguments);
    gatewayLog().warning(
        QStringLiteral("listener: %1").arg(QString::fromLocal8Bit(text).trimmed()));
}

} // namespace

bool GatewayServer::authorized(MHD_Connection *connection, const Exchange &exchange)
{
    const QByteArray given = header(connection, MHD_HTTP_HEADER_AUTHORIZATION);
    // "Bearer " is 7 characters long, so mid(7) leaves just the token: "Bearer abc" gives "abc".
    if (given.startsWith("Bearer ") && httplisten::sameToken(given.mid(7), m_options.listen.token))
        return true;
    // Never the token itself: what was wrong with it.
    gatewayLog().warning(QStringLiteral("401 %1 %2 from %3: %4")
                             .arg(exchange.method, exchange.url, exchange.peer,
                                  given.isEmpty() ? QStringLiteral("no Authorization header")
                                      : given.startsWith("Bearer ")
                                      ? QStringLiteral("a wrong token")
                                      : QStringLiteral("not a bearer token")));
    return false;
}

// Runs on the headers alone, before any body is read. Returns true when the reply is filled in and
// must be sent; false lets the request go on to handle().
bool GatewayServer::refusedEarly(const Exchange &exchange, MHD_Connection *connection,
                                 qint64 length, Reply *reply)
{
    // The only request that needs no token. Another method on the same path is asked for one first
    // and gets its 405 from route() after that.
    const bool health
        = exchange.method == QLatin1String("GET") && exchange.url == QLatin1String("/v1/health");
    if (!health && !authorized(connection, exchange)) {
        *reply = problem(MHD_HTTP_UNAUTHORIZED, "unauthorized", QStringLiteral("Unauthorized"),
                         QStringLiteral("a valid bearer token is needed"));
        reply->headers << qMakePair(QByteArray(MHD_HTTP_HEADER_WWW_AUTHENTICATE),
                                    QByteArray("Bearer realm=\"quorvan-gateway\""));
        return true;
    }
    // A client that waits for 100 Continue, or one that would send far too much, is answered
    // before its body; a body of a few MiB is read and dropped, so that a client that sends it
    // whole reads the answer.
    const bool waitsToSend
        = header(connection, MHD_HTTP_HEADER_EXPECT).compare("100-continue", Qt::CaseInsensitive)
        == 0;
    // A 3 MiB body announced without Expect passes here, is read and dropped, and gets its 413
    // from route(). With Expect: 100-continue, or at 20 MiB, it is refused at once.
    if (length > receiptdocument::kMaxDocumentBytes
        && (waitsToSend || length > kMaxDroppedBodyBytes)) {
        *reply
            = problem(MHD_HTTP_CONTENT_TOO_LARGE, "too-large", QStringLiteral("Payload too large"),
                      QStringLiteral("a document holds at most 1 MiB; nothing was sent"));
        return true;
    }
    return false;
}

GatewayServer::Reply GatewayServer::handle(const Exchange &exchange, MHD_Connection *connection)
{
    Reply reply;
    // The caller is a callback from a C library, which an exception must not cross, so a failure
    // becomes a 500 reply here.
    try {
        reply = route(exchange, connection);
    } catch (const std::exception &error) {
        reply = problem(MHD_HTTP_INTERNAL_SERVER_ERROR, "internal",
                        QStringLiteral("Internal error"), QString::fromUtf8(error.what()));
    }
    // Written after the reply is made, so a request that waits for a task appears in the log when
    // its wait ends.
    gatewayLog().info(QStringLiteral("%1 %2 %3 from %4")
                          .arg(exchange.method, exchange.url)
                          .arg(reply.status)
                          .arg(exchange.peer));
    return reply;
}

GatewayServer::Reply GatewayServer::route(const Exchange &exchange, MHD_Connection *connection)
{
    const QString &method = exchange.method;
    const QString &url = exchange.url;
    // Every segment a plain name: nothing climbs out of a path or hides in an empty segment.
    const QStringList segments = url.mid(1).split(QLatin1Char('/'));
    // "/v1/tasks/abc" gives v1, tasks and abc. A trailing slash or a double one gives an empty
    // segment and so a 400, as does "/" alone.
    for (const QString &segment : segments) {
        if (!url.startsWith(QLatin1Char('/')) || segment.isEmpty() || segment == QLatin1String(".")
            || segment == QLatin1String("..") || segment.contains(QLatin1Char('\\')))
            return problem(MHD_HTTP_BAD_REQUEST, "bad-path", QStringLiteral("Bad path"),
                           QStringLiteral("\"%1\" is not a path of this API").arg(url));
    }
    // Comes before the routing because the body has been cleared by now and must not reach post()
    // as an empty document.
    if (exchange.tooLarge)
        return problem(MHD_HTTP_CONTENT_TOO_LARGE, "too-large", QStringLiteral("Payload too large"),
                       QStringLiteral("a document holds at most 1 MiB; nothing was sent"));
    // Builds the 405 together with the Allow header that HTTP requires with it.
    const auto allowOnly = [&](const char *allowed) {
        Reply reply = problem(MHD_HTTP_METHOD_NOT_ALLOWED, "method-not-allowed",
                              QStringLiteral("Method not allowed"),
                              QStringLiteral("%1 takes %2").arg(url, QLatin1String(allowed)));
        reply.headers << qMakePair(QByteArray(MHD_HTTP_HEADER_ALLOW), QByteArray(allowed));
        return reply;
    };
    const bool get = method == QLatin1String("GET");

    if (url == QLatin1String("/v1/health"))
        return get ? json(MHD_HTTP_OK, {{"status", "ok"}}) : allowOnly("GET");
    if (url == QLatin1String("/metrics")) {
        if (!get)
            return allowOnly("GET");
        // The depths are fetched from the store at each scrape, so that the text made below
        // carries current numbers.
        for (RegisterWorker *worker : m_order)
            m_metrics->setQueueDepth(worker->name(), m_store->queueDepth(worker->name()));
        Reply reply;
        reply.body = m_metrics->text();
        reply.type = kMetricsType;
        return reply;
    }
    // /metrics is handled above because it is the one path served outside /v1.
    if (segments.value(0) != QLatin1String("v1"))
        return notFound(QStringLiteral("no %1 here").arg(url));
    if (url == QLatin1String("/v1/openapi.json")) {
        if (!get)
            return allowOnly("GET");
        Reply reply;
        reply.body = openApiDocument();
        return reply;
    }
    if (url == QLatin1String("/v1/registers"))
        return get ? registers() : allowOnly("GET");
    // At least three segments, so at(2) below exists. "/v1/registers/k1/status" gives the worker
    // k1 and the rest "status".
    if (segments.value(1) == QLatin1String("registers") && segments.size() >= 3) {
        RegisterWorker *worker = m_workers.value(segments.at(2));
        if (!worker)
            return notFound(QStringLiteral("no register \"%1\" is served").arg(segments.at(2)));
        const QString rest = segments.mid(3).join(QLatin1Char('/'));
        if (rest == QLatin1String("status") || rest == QLatin1String("counters"))
            return get ? registerRead(worker, rest) : allowOnly("GET");
        // Checked before the method, so an unknown path is a 404 for any method and only a known
        // operation answers 405.
        if (OperationRequest::operationOfPath(rest).isEmpty())
            return notFound(QStringLiteral("no %1 here").arg(url));
        if (method != QLatin1String("POST"))
            return allowOnly("POST");
        return post(worker->name(), rest, exchange, connection);
    }
    if (url == QLatin1String("/v1/tasks"))
        return get ? listTasks(connection) : allowOnly("GET");
    // Exactly three segments: anything longer under a task falls through to the 404 at the end.
    if (segments.value(1) == QLatin1String("tasks") && segments.size() == 3) {
        if (get)
            return getTask(segments.at(2), connection);
        if (method == QLatin1String("DELETE"))
            return deleteTask(segments.at(2));
        return allowOnly("GET, DELETE");
    }
    return notFound(QStringLiteral("no %1 here").arg(url));
}

// Checks the stop flag, the key and the document in that order and stores the task only when all
// three pass. The 202 it returns means that the task is stored, not that the register has carried
// it out.
GatewayServer::Reply GatewayServer::post(const QString &registerName, const QString &path,
                                         const Exchange &exchange, MHD_Connection *connection)
{
    if (m_stopping)
        return problem(MHD_HTTP_SERVICE_UNAVAILABLE, "stopping", QStringLiteral("Stopping"),
                       QStringLiteral("the gateway is stopping; nothing was accepted"));
    bool given = false;
    const QByteArray key = header(connection, "Idempotency-Key", &given);
    // The range from ! to ~ is printable ASCII without the space. \z is used because $ would also
    // match before a final line break.
    static const QRegularExpression keyForm(QStringLiteral("^[!-~]{1,255}\\z"));
    if (!given || !keyForm.match(QString::fromLatin1(key)).hasMatch())
        return problem(MHD_HTTP_BAD_REQUEST, "idempotency-key",
                       QStringLiteral("Idempotency-Key needed"),
                       QStringLiteral("a fiscal request needs an Idempotency-Key header of 1 to "
                                      "255 printable ASCII characters, new for each operation"));
    const QString operation = OperationRequest::operationOfPath(path);
    OperationRequest request;
    OperationRequest::Refusal refusal;
    // Built here so that a bad document is refused while the client is still listening and before
    // anything is stored. The task itself keeps the client's own bytes.
    if (!OperationRequest::build(operation, exchange.body, QDateTime::currentDateTime(), &request,
                                 &refusal)) {
        // Text that is not JSON gets a 400; JSON whose content is refused gets a 422 that names
        // the field.
        if (refusal.notJson)
            return problem(MHD_HTTP_BAD_REQUEST, "invalid-json", QStringLiteral("Not JSON"),
                           refusal.text + QStringLiteral("; nothing was sent"), refusal.path);
        return problem(MHD_HTTP_UNPROCESSABLE_CONTENT, "invalid-document",
                       QStringLiteral("Document refused"),
                       QStringLiteral("%1: %2; nothing was sent").arg(refusal.path, refusal.text),
                       refusal.path);
    }
    GatewayTask task;
    // A proposed id only: for a repeated key the replies below use the id in "stored", which is
    // that of the earlier task.
    task.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    task.registerName = registerName;
    task.operation = operation;
    task.document = exchange.body;
    GatewayTask stored;
    QString error;
    const QString keyText = QString::fromLatin1(key);
    // The register's name is part of the fingerprint, so one key used with the same document for
    // two registers counts as two different requests.
    switch (m_store->accept(task, keyText, fingerprintOf(registerName + '/' + path, exchange.body),
                            &stored, &error)) {
    case TaskStore::Accepted::Failed:
        return problem(
            MHD_HTTP_SERVICE_UNAVAILABLE, "store", QStringLiteral("Not stored"),
            QStringLiteral("the task could not be stored (%1); nothing was accepted").arg(error));
    case TaskStore::Accepted::OtherBody:
        return problem(MHD_HTTP_UNPROCESSABLE_CONTENT, "idempotency-key-reused",
                       QStringLiteral("Idempotency-Key used for another request"),
                       QStringLiteral("the key was given with another request (task %1); send "
                                      "a new key for a new operation")
                           .arg(stored.id));
    // A repeat gets the same status and Location as the first request, with a header that marks
    // it. It returns before wake(), because no new task was made.
    case TaskStore::Accepted::Same: {
        Reply reply = json(MHD_HTTP_ACCEPTED, stored.toJson());
        reply.headers << qMakePair(QByteArray("Location"), ("/v1/tasks/" + stored.id).toUtf8())
                      << qMakePair(QByteArray("Idempotent-Replayed"), QByteArray("true"));
        return reply;
    }
    case TaskStore::Accepted::New:
        break;
    }
    if (isFiscalOperation(operation))
        gatewayLog().info(
            QStringLiteral("task %1: %2 for %3 accepted").arg(stored.id, operation, registerName));
    // Woken only after the store has the task, so the worker can find it. The lookup succeeds
    // because route() took this name from a worker in the same hash.
    m_workers.value(registerName)->wake();
    Reply reply = json(MHD_HTTP_ACCEPTED, stored.toJson());
    reply.headers << qMakePair(QByteArray("Location"), ("/v1/tasks/" + stored.id).toUtf8());
    return reply;
}

GatewayServer::Reply GatewayServer::getTask(const QString &id, MHD_Connection *connection)
{
    bool waitGiven = false;
    const QString waitText = argument(connection, "wait", &waitGiven);
    // At most four digits, so toInt() cannot overflow; the comparison then refuses 61 to 9999. A
    // sign, a fraction or an empty value does not match.
    static const QRegularExpression seconds(QStringLiteral("^[0-9]{1,4}\\z"));
    if (waitGiven && (!seconds.match(waitText).hasMatch() || waitText.toInt() > kMaxWaitSeconds))
        return problem(MHD_HTTP_BAD_REQUEST, "bad-query", QStringLiteral("Bad query"),
                       QStringLiteral("wait takes whole seconds, 0 to %1").arg(kMaxWaitSeconds),
                       QStringLiteral("wait"));
    if (waitGiven && waitText.toInt() > 0)
        gatewayLog().info(
            QStringLiteral("task %1: a client waits up to %2 s for its end").arg(id, waitText));
    // wait=30 sets a deadline 30000 ms from now, and wait=0 a deadline of now. Without the
    // argument the task is read as it stands.
    const std::optional<GatewayTask> task = waitGiven
        ? m_store->waitWhileRunning(
            id, QDateTime::currentMSecsSinceEpoch() + qint64(waitText.toInt()) * 1000)
        : m_store->task(id);
    if (!task)
        return notFound(QStringLiteral("no task %1").arg(id));
    return json(MHD_HTTP_OK, task->toJson());
}

GatewayServer::Reply GatewayServer::listTasks(MHD_Connection *connection)
{
    const QString registerName = argument(connection, "register");
    const QString state = argument(connection, "state");
    static const QStringList states
        = {GatewayTask::Queued,  GatewayTask::Sending, GatewayTask::Done,    GatewayTask::Refused,
           GatewayTask::Unknown, GatewayTask::NotMade, GatewayTask::Canceled};
    // An empty state means no filter. A misspelled one is refused, since an empty list would look
    // like a true answer.
    if (!state.isEmpty() && !states.contains(state))
        return problem(MHD_HTTP_BAD_REQUEST, "bad-query", QStringLiteral("Bad query"),
                       QStringLiteral("state is one of %1").arg(states.join(QStringLiteral(", "))),
                       QStringLiteral("state"));
    if (!registerName.isEmpty() && !m_workers.contains(registerName))
        return notFound(QStringLiteral("no register \"%1\" is served").arg(registerName));
    // Zero is the start of 1970, which serves as "no lower bound" when the argument is absent.
    qint64 sinceMs = 0;
    bool sinceGiven = false;
    const QString since = argument(connection, "since", &sinceGiven);
    if (sinceGiven) {
        const QDateTime time = QDateTime::fromString(since, Qt::ISODateWithMs);
        // Qt reads a time without a zone as local time, and its meaning would then depend on where
        // the gateway runs. A final Z or an offset gives another time spec and passes.
        if (!time.isValid() || time.timeSpec() == Qt::LocalTime)
            return problem(MHD_HTTP_BAD_REQUEST, "bad-query", QStringLiteral("Bad query"),
                           QStringLiteral("since takes a time with its zone, as "
                                          "2027-01-04T08:00:00Z"),
                           QStringLiteral("since"));
        sinceMs = time.toMSecsSinceEpoch();
    }
    int limit = kDefaultListLimit;
    bool limitGiven = false;
    const QString limitText = argument(connection, "limit", &limitGiven);
    if (limitGiven) {
        // The pattern refuses 0, signs and leading zeros and keeps the number within four digits;
        // 1001 to 9999 match it and are stopped by the second check.
        static const QRegularExpression digits(QStringLiteral("^[1-9][0-9]{0,3}\\z"));
        if (!digits.match(limitText).hasMatch() || limitText.toInt() > kMaxListLimit)
            return problem(MHD_HTTP_BAD_REQUEST, "bad-query", QStringLiteral("Bad query"),
                           QStringLiteral("limit takes 1 to %1").arg(kMaxListLimit),
                           QStringLiteral("limit"));
        limit = limitText.toInt();
    }
    QJsonArray tasks;
    for (const GatewayTask &task : m_store->tasks(registerName, state, sinceMs, limit))
        tasks.append(task.toJson());
    return json(MHD_HTTP_OK, {{"tasks", tasks}});
}

GatewayServer::Reply GatewayServer::deleteTask(const QString &id)
{
    GatewayTask after;
    // The store decides and reports in one call. Reading the state here first would leave a gap in
    // which the worker could begin sending the task.
    switch (m_store->cancel(id, &after)) {
    case TaskStore::Cancel::NotFound:
        return notFound(QStringLiteral("no task %1").arg(id));
    case TaskStore::Cancel::NotQueued:
        return problem(MHD_HTTP_CONFLICT, "not-queued", QStringLiteral("Not queued"),
                       QStringLiteral("task %1 is %2: only a queued task is canceled, never one "
                                      "sent")
                           .arg(id, after.state));
    case TaskStore::Cancel::Canceled:
        break;
    }
    gatewayLog().info(QStringLiteral("task %1 canceled").arg(id));
    return json(MHD_HTTP_OK, after.toJson());
}

GatewayServer::Reply GatewayServer::registers()
{
    QJsonArray list;
    for (RegisterWorker *worker : m_order)
        list.append(QJsonObject {{"name", worker->name()},
                                 {"connection", worker->connection()},
                                 {"connected", worker->isConnected()},
                                 {"queue_depth", m_store->queueDepth(worker->name())}});
    return json(MHD_HTTP_OK, {{"registers", list}});
}

// "what" is both the choice of command and the name of the member that holds the answer: "status"
// gives {"register": ..., "status": ...}.
GatewayServer::Reply GatewayServer::registerRead(RegisterWorker *worker, const QString &what)
{
    const bool status = what == QLatin1String("status");
    // Asks the register directly, without making a task; readWaitMs is passed as the limit of the
    // wait.
    const RegisterWorker::ReadResult result = worker->read(
        status ? EXTCMD_POS_GETSTATUS : EXTCMD_POS_GET_KKT_COUNTERS, m_options.readWaitMs);
    if (!result.ok)
        return problem(MHD_HTTP_SERVICE_UNAVAILABLE, "register-unavailable",
                       QStringLiteral("Register unavailable"),
                       QStringLiteral("%1: %2").arg(worker->name(), result.errorText));
    // Caught here and not left to handle(), so that an unreadable answer is reported as the
    // register's failure, a 503, and not as a 500 of the gateway.
    try {
        return json(MHD_HTTP_OK,
                    {{"register", worker->name()}, {what, bodyfields::toJson(result.body)}});
    } catch (const std::exception &error) {
        return problem(MHD_HTTP_SERVICE_UNAVAILABLE, "register-unavailable",
                       QStringLiteral("Register unavailable"),
                       QStringLiteral("%1: an answer that does not parse: %2")
                           .arg(worker->name(), QString::fromUtf8(error.what())));
    }
}

bool GatewayServer::start(QString *errorText)
{
    // Both structures live in the function's own scope because "address" points into one of them
    // and must stay valid until MHD_start_daemon returns.
    sockaddr_in ipv4 = {};
    sockaddr_in6 ipv6 = {};
    const sockaddr *address = nullptr;
    // ITC: the listening socket can be given up at a stop (MHD_quiesce_daemon).
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION
        | MHD_USE_ERROR_LOG | MHD_USE_ITC;
    const QHostAddress host(m_options.listen.address);
    if (host.protocol() == QAbstractSocket::IPv6Protocol) {
        ipv6.sin6_family = AF_INET6;
        // Socket addresses hold the port in network byte order. The 16 address bytes of IPv6 are
        // already in that order and are copied as they are, while the IPv4 number needs htonl.
        ipv6.sin6_port = htons(m_options.listen.port);
        const Q_IPV6ADDR bytes = host.toIPv6Address();
        std::memcpy(&ipv6.sin6_addr, &bytes, sizeof ipv6.sin6_addr);
        address = reinterpret_cast<const sockaddr *>(&ipv6);
        // The flag must agree with the address family passed in MHD_OPTION_SOCK_ADDR.
        flags |= MHD_USE_IPv6;
    } else {
        ipv4.sin_family = AF_INET;
        ipv4.sin_port = htons(m_options.listen.port);
        ipv4.sin_addr.s_addr = htonl(host.toIPv4Address());
        address = reinterpret_cast<const sockaddr *>(&ipv4);
    }
    const bool tls = !m_options.tlsCertificate.isEmpty();
    if (tls) {
        // Asked beforehand so that the error names the cause; a failed start returns only a null
        // daemon.
        if (MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES) {
            *errorText = QStringLiteral("this libmicrohttpd has no TLS");
            return false;
        }
        flags |= MHD_USE_TLS;
        // The options are a variadic list closed by MHD_OPTION_END, and each must be followed by
        // arguments of exactly the type the library reads. That is why the two limits are unsigned
        // constants. The logger comes first so that errors in later options reach it.
        m_daemon = MHD_start_daemon(
            flags, m_options.listen.port, nullptr, nullptr, &onRequest, this,
            MHD_OPTION_EXTERNAL_LOGGER, &logError, nullptr, MHD_OPTION_SOCK_ADDR, address,
            MHD_OPTION_CONNECTION_LIMIT, kConnectionLimit, MHD_OPTION_CONNECTION_TIMEOUT,
            kIdleSeconds, MHD_OPTION_NOTIFY_COMPLETED, &onCompleted, nullptr,
            MHD_OPTION_HTTPS_MEM_KEY, m_options.tlsKey.constData(), MHD_OPTION_HTTPS_MEM_CERT,
            m_options.tlsCertificate.constData(), MHD_OPTION_END);
    } else {
        // The same call without the key and certificate: a variadic list cannot be extended at run
        // time, so a change to the shared options belongs in both calls.
        m_daemon = MHD_start_daemon(
            flags, m_options.listen.port, nullptr, nullptr, &onRequest, this,
            MHD_OPTION_EXTERNAL_LOGGER, &logError, nullptr, MHD_OPTION_SOCK_ADDR, address,
            MHD_OPTION_CONNECTION_LIMIT, kConnectionLimit, MHD_OPTION_CONNECTION_TIMEOUT,
            kIdleSeconds, MHD_OPTION_NOTIFY_COMPLETED, &onCompleted, nullptr, MHD_OPTION_END);
    }
    if (!m_daemon) {
        *errorText = QStringLiteral("cannot listen on %1 port %2%3")
                         .arg(m_options.listen.address)
                         .arg(m_options.listen.port)
                         .arg(tls ? QStringLiteral(" (or the certificate and key do not go "
                                                   "together)")
                                  : QString());
        return false;
    }
    // With a configured port of 0 the system picks a free one, so the real number is asked of the
    // daemon.
    const MHD_DaemonInfo *bound = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT);
    m_port = bound ? quint16(bound->port) : m_options.listen.port;
    return true;
}

void GatewayServer::stop()
{
    // Set before the drain, so that post() answers 503 on connections still open instead of taking
    // new tasks.
    m_stopping = true;
    if (!m_daemon)
        return;
    // No new connection; the answers being made are sent before the connections close.
    const MHD_socket listening = MHD_quiesce_daemon(m_daemon);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const MHD_DaemonInfo *info
            = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_CURRENT_CONNECTIONS);
        // A kept-alive connection counts even when idle and could last up to kIdleSeconds, so the
        // loop also ends after kStopWaitMs.
        if (!info || info->num_connections == 0 || waited.elapsed() > kStopWaitMs)
            break;
        QThread::msleep(10);
    }
    // Closes the connections that are left and joins the library's threads, so no handler uses
    // this object afterwards.
    MHD_stop_daemon(m_daemon);
    m_daemon = nullptr;
    // After the quiesce the listening socket belongs to the caller and the library no longer
    // closes it. It is closed only now, once the daemon has ended; an invalid value means there
    // was none to take over.
    if (listening != MHD_INVALID_SOCKET)
        ::close(listening);
}
