/*
 * Answers HTTP requests by polling one register for /probe and by printing the listener's own
 * counters for /metrics. serve() fills a Server on its stack, starts libmicrohttpd with answer()
 * as handler and waits in an event loop for a termination signal. answer() checks method, token
 * and path in that order; respond() counts the status and queues the reply. Handlers run on one
 * thread per connection, so the counters sit behind statsMutex, while entries, options and token
 * are set before the daemon starts and are just read afterwards.
 */
#include "fleetprobe.h"

#include "fleetmetrics.h"
#include "terminal.h"
#include "terminationsignals.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fleetprobe {

namespace {

// Connections at once: each may hold a poll of one register for up to --timeout.
constexpr unsigned kConnectionLimit = 128;
// An idle connection is closed after this many seconds.
constexpr unsigned kIdleSeconds = 120;

const char kMetricsType[] = "text/plain; version=0.0.4; charset=utf-8";
const char kTextType[] = "text/plain; charset=utf-8";

// What every request handler shares.
struct Server
{
    QList<FleetEntry> entries;
    FleetOptions options;
    QByteArray token;
    QMutex posMutex; // POS registers share the forward's local port: one at a time
    QMutex statsMutex;
    QMap<int, quint64> answered; // by HTTP status
    quint64 probes = 0;
    double probeSeconds = 0;
};

// Only the register's own series: the run's families describe a whole fleet check.
QByteArray registerSeries(const QByteArray &metrics)
{
    QByteArray kept;
    for (const QByteArray &line : metrics.split('\n')) {
        // HELP and TYPE lines go with their samples, so no header is left alone. Text ending in a
        // line break splits into a last empty piece, which would come back as a blank line.
        if (line.isEmpty() || line.startsWith("quorvan_fleet_")
            || line.startsWith("# HELP quorvan_fleet_") || line.startsWith("# TYPE quorvan_fleet_"))
            continue;
        kept += line + '\n';
    }
    return kept;
}

QByteArray probe(Server *server, const FleetEntry &entry)
{
    QList<FleetRow> rows;
    const QDateTime start = QDateTime::currentDateTime();
    QElapsedTimer elapsed;
    // Started before the POS lock is taken, so a POS probe's seconds include its wait for another
    // POS poll.
    elapsed.start();
    {
        // Held through a pointer because it is taken for POS entries alone; other registers are
        // polled side by side. This block's end releases it.
        std::unique_ptr<QMutexLocker> posLock;
        if (entry.endpoint.kind == KktEndpoint::Pos)
            posLock = std::make_unique<QMutexLocker>(&server->posMutex);
        // A thread of Qt's own, with its event loop, for the register's link.
        std::unique_ptr<QThread> thread(
            QThread::create([&] { rows = pollFleet({entry}, server->options); }));
        thread->start();
        // The lambda writes rows and reads entry by reference, so the thread must end before rows
        // is used and before its QThread object is destroyed.
        thread->wait();
    }
    const double seconds = elapsed.nsecsElapsed() / 1e9;
    {
        QMutexLocker lock(&server->statsMutex);
        ++server->probes;
        server->probeSeconds += seconds;
    }
    for (const FleetRow &row : rows) {
        // An error of a register that was reached is printed just when it concerns setting the
        // clock.
        if (!row.error.isEmpty() && (!row.reachable || row.error.startsWith("setting the clock")))
            terminal::err(QStringLiteral("quorvan-cli: %1: %2").arg(row.connection, row.error));
    }
    return registerSeries(fleetMetrics(rows, start, seconds, server->options.clock));
}

// One lock over the whole text keeps sum and count from the same set of probes. It is released on
// return, before respond() takes the same non-recursive mutex. The request being answered is not
// in its own text, since respond() counts it afterwards.
QByteArray ownMetrics(Server *server)
{
    QMutexLocker lock(&server->statsMutex);
    QByteArray text = "# HELP quorvan_probe_requests_total Requests the listener answered, by "
                      "HTTP status.\n# TYPE quorvan_probe_requests_total counter\n";
    // The statuses answer() passes to respond(); a new one must be added here to be shown. value()
    // gives 0 for a status not sent yet, so its series exists from the first scrape.
    for (int code : {200, 400, 401, 404, 405}) {
        text += QStringLiteral("quorvan_probe_requests_total{code=\"%1\"} %2\n")
                    .arg(code)
                    .arg(server->answered.value(code))
                    .toUtf8();
    }
    text += QStringLiteral("# HELP quorvan_probe_duration_seconds Time the probes' polls took.\n"
                           "# TYPE quorvan_probe_duration_seconds summary\n"
                           "quorvan_probe_duration_seconds_sum %1\n"
                           "quorvan_probe_duration_seconds_count %2\n"
                           "# HELP quorvan_fleet_registers Registers in the fleet file, each "
                           "counted once.\n# TYPE quorvan_fleet_registers gauge\n"
                           "quorvan_fleet_registers %3\n")
                .arg(server->probeSeconds, 0, 'f', 3)
                .arg(server->probes)
                .arg(server->entries.size())
                .toUtf8();
    return text;
}

MHD_Result respond(Server *server, MHD_Connection *connection, int status, const QByteArray &body,
                   const char *type, bool head,
                   const QList<QPair<const char *, const char *>> &headers = {})
{
    {
        QMutexLocker lock(&server->statsMutex);
        ++server->answered[status];
    }
    // The body is often the caller's temporary, gone before the daemon sends it, so the library
    // must take a copy.
    MHD_Response *response = MHD_create_response_from_buffer(
        size_t(body.size()), const_cast<char *>(body.constData()), MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    for (const auto &header : headers)
        MHD_add_response_header(response, header.first, header.second);
    Q_UNUSED(head) // MHD sends no body for HEAD itself
    const MHD_Result result = MHD_queue_response(connection, unsigned(status), response);
    // Queuing took its own reference; this gives up ours, without which the response would leak.
    MHD_destroy_response(response);
    return result;
}

// The daemon calls this on the connection's thread, so several may run at once. HEAD takes the
// same path as GET: a HEAD of /probe polls the register too.
MHD_Result answer(void *cls, MHD_Connection *connection, const char *url, const char *method,
                  const char * /*version*/, const char * /*uploadData*/,
                  size_t * /*uploadDataSize*/, void ** /*state*/)
{
    auto *server = static_cast<Server *>(cls);
    const bool head = std::strcmp(method, MHD_HTTP_METHOD_HEAD) == 0;
    if (!head && std::strcmp(method, MHD_HTTP_METHOD_GET) != 0)
        return respond(server, connection, MHD_HTTP_METHOD_NOT_ALLOWED,
                       "only GET and HEAD are answered\n", kTextType, false,
                       {{MHD_HTTP_HEADER_ALLOW, "GET, HEAD"}});
    // An empty token turns the check off. Otherwise it comes before the path is looked at, so "/"
    // and unknown paths need the token as well.
    if (!server->token.isEmpty()) {
        const char *authorization = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                                MHD_HTTP_HEADER_AUTHORIZATION);
        const QByteArray given = authorization ? QByteArray(authorization) : QByteArray();
        // "Bearer " is 7 characters, so "Bearer abc" leaves "abc". A missing header became an
        // empty text above and fails startsWith().
        if (!given.startsWith("Bearer ") || !httplisten::sameToken(given.mid(7), server->token))
            return respond(server, connection, MHD_HTTP_UNAUTHORIZED,
                           "a bearer token is required\n", kTextType, head,
                           {{MHD_HTTP_HEADER_WWW_AUTHENTICATE, "Bearer realm=\"quorvan\""}});
    }
    const QByteArray path(url);
    if (path == "/metrics")
        return respond(server, connection, MHD_HTTP_OK, ownMetrics(server), kMetricsType, head);
    if (path == "/probe") {
        const char *target
            = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "target");
        if (!target || !*target)
            return respond(server, connection, MHD_HTTP_BAD_REQUEST,
                           "the target parameter is missing: /probe?target=NAME\n", kTextType,
                           head);
        const QString name = QString::fromUtf8(target);
        for (const FleetEntry &entry : server->entries) {
            if (entry.name == name)
                return respond(server, connection, MHD_HTTP_OK, probe(server, entry), kMetricsType,
                               head);
        }
        return respond(
            server, connection, MHD_HTTP_NOT_FOUND,
            QStringLiteral("no register named \"%1\" in the fleet file\n").arg(name).toUtf8(),
            kTextType, head);
    }
    if (path == "/")
        return respond(server, connection, MHD_HTTP_OK,
                       "quorvan-cli fleet: /probe?target=NAME polls one register, /metrics\n",
                       kTextType, head);
    return respond(server, connection, MHD_HTTP_NOT_FOUND, "not found\n", kTextType, head);
}

void logError(void * /*cls*/, const char *format, va_list arguments)
{
    // A longer message is cut to 511 characters and the closing zero.
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    terminal::err(
        QStringLiteral("quorvan-cli: listener: %1").arg(QString::fromLocal8Bit(text).trimmed()));
}

} // namespace

QByteArray fileSdJson(const QList<FleetEntry> &entries)
{
    QJsonArray groups;
    for (const FleetEntry &entry : entries) {
        QJsonObject labels {{QStringLiteral("name"), entry.name}};
        for (const auto &label : entry.labels)
            labels[label.first] = label.second;
        groups.append(QJsonObject {{QStringLiteral("targets"), QJsonArray {entry.name}},
                                   {QStringLiteral("labels"), labels}});
    }
    return QJsonDocument(groups).toJson(QJsonDocument::Indented);
}

int serve(const QList<FleetEntry> &entries, const FleetOptions &options,
          const ListenOptions &listen)
{
    // Handlers get a pointer to this local, so the daemon must be stopped before the function
    // returns.
    Server server;
    server.entries = entries;
    server.options = options;
    server.token = listen.token;

    sockaddr_in ipv4 = {};
    sockaddr_in6 ipv6 = {};
    const sockaddr *address = nullptr;
    unsigned flags
        = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_ERROR_LOG;
    const QHostAddress host(listen.address);
    if (host.protocol() == QAbstractSocket::IPv6Protocol) {
        ipv6.sin6_family = AF_INET6;
        ipv6.sin6_port = htons(listen.port);
        // These bytes are already in network order and are copied as they are; toIPv4Address()
        // below gives a host-order number, which needs htonl().
        const Q_IPV6ADDR bytes = host.toIPv6Address();
        std::memcpy(&ipv6.sin6_addr, &bytes, sizeof ipv6.sin6_addr);
        address = reinterpret_cast<const sockaddr *>(&ipv6);
        flags |= MHD_USE_IPv6;
    } else {
        ipv4.sin_family = AF_INET;
        ipv4.sin_port = htons(listen.port);
        ipv4.sin_addr.s_addr = htonl(host.toIPv4Address());
        address = reinterpret_cast<const sockaddr *>(&ipv4);
    }
    // Qt registers the sockets' meta types at the first socket; here, before the probes'
    // threads make theirs at once.
    {
        QTcpSocket first;
        first.connectToHost(QHostAddress::LocalHost, 0);
        first.abort();
    }
    // MHD_OPTION_SOCK_ADDR makes the daemon bind to the structure filled above, address and port.
    // The options are a variable argument list that MHD_OPTION_END must close.
    MHD_Daemon *daemon = MHD_start_daemon(
        flags, listen.port, nullptr, nullptr, &answer, &server, MHD_OPTION_EXTERNAL_LOGGER,
        &logError, nullptr, MHD_OPTION_SOCK_ADDR, address, MHD_OPTION_CONNECTION_LIMIT,
        kConnectionLimit, MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds, MHD_OPTION_END);
    if (!daemon) {
        terminal::err(QStringLiteral("quorvan-cli: cannot listen on %1 port %2")
                          .arg(listen.address)
                          .arg(listen.port));
        return 69; // sysexits' EX_UNAVAILABLE
    }
    // With port 0 the system picks a free port, so the daemon is asked which one it got; the
    // requested port is the fallback.
    const MHD_DaemonInfo *bound = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
    const quint16 port = bound ? quint16(bound->port) : listen.port;
    // A URL needs brackets around an IPv6 address to part it from the port: ::1 is shown as [::1].
    const QString shown = host.protocol() == QAbstractSocket::IPv6Protocol
        ? QStringLiteral("[%1]").arg(listen.address)
        : listen.address;
    terminal::err(QStringLiteral("quorvan-cli: serving /probe?target=NAME and /metrics for %1 "
                                 "registers on http://%2:%3/ (%4)")
                      .arg(entries.size())
                      .arg(shown)
                      .arg(port)
                      .arg(listen.token.isEmpty() ? QStringLiteral("loopback only, no token")
                                                  : QStringLiteral("a bearer token required")));

    TerminationSignals termination;
    QEventLoop loop;
    QObject::connect(&termination, &TerminationSignals::received, &loop, &QEventLoop::quit);
    loop.exec();
    // Waits for the handler threads to finish, a running poll included, so none uses server once
    // it is destroyed.
    MHD_stop_daemon(daemon);
    return 0;
}

} // namespace fleetprobe
