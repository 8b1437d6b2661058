// quorvan-gateway: the registers of a registers file as a local HTTP/JSON service.
#include "gatewaymetrics.h"
#include "gatewayserver.h"
#include "registerworker.h"
#include "taskstore.h"

#include "argumenttext.h"
#include "fleetfile.h"
#include "httplisten.h"
#include "logger.h"
#include "ownerfiles.h"
#include "possecret.h"
#include "quorvanversion.h"
#include "terminationsignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {

const QString kProgram = QStringLiteral("quorvan-gateway");
const QString kDefaultListen = QStringLiteral("127.0.0.1:6670");
constexpr int kExitUsage = 64; // sysexits' EX_USAGE
constexpr int kExitUnavailable = 69; // EX_UNAVAILABLE
constexpr int kExitCannotCreate = 73; // EX_CANTCREAT
constexpr int kDefaultRetentionDays = 30;
constexpr int kPruneEveryMs = 3600 * 1000;
// Bounds the certificate and the key files alike; readSmallFile() reads one byte past it to notice
// a larger file.
constexpr qint64 kMaxTlsFileBytes = 1024 * 1024;

// Carries every message for the console, warnings and the line that announces the service as well
// as errors. Each line is flushed at once, so it is out even when the process leaves by _exit().
void err(const QString &line)
{
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(kProgram), qUtf8Printable(line));
    std::fflush(stderr);
}

// Returns the exit code so that main() can print and leave in one statement. Files that cannot be
// read or parsed end here too, not just bad options.
int usage(const QString &text)
{
    err(QStringLiteral("%1 (see %2 --help)").arg(text, kProgram));
    return kExitUsage;
}

// Reads at most one byte more than the limit, which tells a file of exactly 1048576 bytes
// (accepted) from a longer one (refused) without loading the rest. An empty file is refused as
// well. The PEM content itself is not looked at here.
bool readSmallFile(const QString &path, QByteArray *bytes, QString *errorText)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *errorText = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    *bytes = file.read(kMaxTlsFileBytes + 1);
    if (bytes->size() > kMaxTlsFileBytes || bytes->isEmpty()) {
        *errorText = QStringLiteral("%1: not a PEM file of at most 1 MiB").arg(path);
        return false;
    }
    return true;
}

// $STATE_DIRECTORY of the systemd unit, else the user's state folder.
QString defaultStateDirectory()
{
    // systemd puts several directories into this variable separated by colons; the first one
    // counts, so "/var/lib/a:/var/lib/b" gives "/var/lib/a".
    const QString systemd = qEnvironmentVariable("STATE_DIRECTORY").section(QLatin1Char(':'), 0, 0);
    if (!systemd.isEmpty())
        return systemd;
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/quorvan-gateway");
}

// Builds a date pattern in which the folder and the file name stand in single quotes, so that
// letters such as d, M or y in a path are not taken for date fields. A quote inside the folder is
// doubled to stay literal: /srv/shop's becomes '/srv/shop''s/logs'/yyyy/MM/ and so on.
QString logFilePattern(const QString &directory)
{
    QString quoted = directory;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("'%1/logs'/yyyy/MM/'quorvan-gateway-'yyyy-MM-dd'.log'").arg(quoted);
}

} // namespace

// Runs in a fixed order: options and files are checked before the state folder is touched, then
// come the store, the metrics, one thread for each register and last the HTTP server, which needs
// all of them. The shutdown takes requests away first and the registers' threads after that.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvan-gateway"));
    QCoreApplication::setApplicationVersion(quorvanVersionText());
    // The SSH client that a pos: register's tunnel runs.
    Q_INIT_RESOURCE(quorvan);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves the registers of a registers file to shop software as an HTTP/JSON API:\n"
        "receipts, corrections, the shift, cash in and out, the X report and text become\n"
        "tasks that go out to each register one at a time, in the order they came; an\n"
        "Idempotency-Key makes a retried request the same task, and a task whose answer was\n"
        "lost is settled from the register's FN, never sent twice.\n"
        "\n"
        "Example:\n"
        "  quorvan-gateway --registers /etc/quorvan/registers.conf \\\n"
        "      --token-file /etc/quorvan/gateway.token"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption registersOption(
        QStringLiteral("registers"),
        QStringLiteral("The registers served, one a line in the fleet file's syntax "
                       "(tcp:HOST[:PORT] or pos:HOST[:PORT], name=NAME), or "
                       "serial:/dev/DEVICE [speed=BAUD] name=NAME."),
        QStringLiteral("FILE"));
    const QCommandLineOption tokenOption(
        QStringLiteral("token-file"),
        QStringLiteral("The bearer token every request but GET /v1/health needs: one line of 32 "
                       "to 4096 printable characters in a file only its owner may read."),
        QStringLiteral("FILE"));
    const QCommandLineOption listenOption(
        QStringLiteral("listen"),
        QStringLiteral("Where to listen, ADDR:PORT or [IPv6]:PORT (default %1). Any address "
                       "but the loopback needs --tls-cert and --tls-key.")
            .arg(kDefaultListen),
        QStringLiteral("ADDR:PORT"));
    const QCommandLineOption stateOption(
        QStringLiteral("state-dir"),
        QStringLiteral("The folder of the task database, the registers' journals and the logs "
                       "(default $STATE_DIRECTORY, else ~/.local/state/quorvan-gateway)."),
        QStringLiteral("DIR"));
    const QCommandLineOption certOption(QStringLiteral("tls-cert"),
                                        QStringLiteral("The server's certificate chain (PEM)."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption keyOption(QStringLiteral("tls-key"),
                                       QStringLiteral("The certificate's private key (PEM)."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption credentialsOption(
        QStringLiteral("credentials"),
        QStringLiteral("The POS lines' users and passwords, \"HOST[:PORT] USER PASSWORD\" a "
                       "line, in a file only its owner may read."),
        QStringLiteral("FILE"));
    const QCommandLineOption timeoutOption(
        QStringLiteral("timeout"),
        QStringLiteral("Seconds to wait for each answer of a register (default 30)."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption retentionOption(
        QStringLiteral("retention-days"),
        QStringLiteral("Days a finished task and its Idempotency-Key are kept, 30 or more "
                       "(default %1).")
            .arg(kDefaultRetentionDays),
        QStringLiteral("DAYS"));
    parser.addOptions({registersOption, tokenOption, listenOption, stateOption, certOption,
                       keyOption, credentialsOption, timeoutOption, retentionOption});
    // Answers --help, --version and unknown options itself and ends the process for them, so the
    // code below sees only well-formed options.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        return usage(
            QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));
    if (!parser.isSet(registersOption) || !parser.isSet(tokenOption))
        return usage(QStringLiteral("--registers FILE and --token-file FILE are needed"));

    int timeoutMs = 30000;
    if (parser.isSet(timeoutOption)) {
        // The result is used as milliseconds without a conversion here, while the limit of 3600 is
        // in seconds.
        const std::optional<int> read
            = ofdfnarm::readSecondsText(parser.value(timeoutOption), 3600);
        if (!read)
            return usage(QStringLiteral("--timeout takes seconds, above 0 and at most 3600"));
        timeoutMs = *read;
    }
    int retentionDays = kDefaultRetentionDays;
    if (parser.isSet(retentionOption)) {
        const auto days = ofdfnarm::readWholeNumberText(parser.value(retentionOption), 30, 36500);
        if (!days)
            return usage(QStringLiteral("--retention-days takes 30 to 36500"));
        retentionDays = int(*days);
    }

    GatewayServer::Options options;
    QString error;
    // An empty --listen value counts as not given and takes the default.
    if (!httplisten::parseListenAddress(
            parser.value(listenOption).isEmpty() ? kDefaultListen : parser.value(listenOption),
            &options.listen, &error))
        return usage(error);
    if (!httplisten::readTokenFile(parser.value(tokenOption), &options.listen.token, &error))
        return usage(error);
    // True when exactly one of the two is given; after this check a test for the certificate alone
    // stands for both.
    if (parser.isSet(certOption) != parser.isSet(keyOption))
        return usage(QStringLiteral("--tls-cert and --tls-key go together"));
    const bool loopback = httplisten::isLoopback(options.listen.address);
    if (!loopback && !parser.isSet(certOption))
        return usage(QStringLiteral("--listen %1 is not the loopback: the token and the receipts "
                                    "would cross the network in clear text; give --tls-cert "
                                    "FILE and --tls-key FILE")
                         .arg(parser.value(listenOption)));
    if (parser.isSet(certOption)) {
        if (!readSmallFile(parser.value(certOption), &options.tlsCertificate, &error)
            || !readSmallFile(parser.value(keyOption), &options.tlsKey, &error))
            return usage(error);
        // libmicrohttpd reads them as C strings.
        options.tlsCertificate.append('\0');
        options.tlsKey.append('\0');
    }
    // Replaces the default in Options so that a direct read outlasts several exchanges with its
    // register: the default timeout of 30000 ms gives 95000 ms. The largest timeout, 3600 s, gives
    // 10805000 ms, which still fits an int.
    options.readWaitMs = 3 * timeoutMs + 5000;

    QByteArray registersText;
    QList<FleetEntry> entries;
    QStringList warnings;
    const QString registersPath = parser.value(registersOption);
    // The parser runs only if the file could be read; whichever step fails leaves its reason in
    // error.
    if (!readFleetFile(registersPath, &registersText, &error)
        || !parseFleetFile(registersText, &entries, &warnings, &error, true))
        return usage(QStringLiteral("%1: %2").arg(registersPath, error));
    // Warnings are shown but do not keep the gateway from starting.
    for (const QString &warning : warnings)
        err(QStringLiteral("%1: %2").arg(registersPath, warning));
    if (entries.isEmpty())
        return usage(QStringLiteral("%1 names no register").arg(registersPath));
    if (parser.isSet(credentialsOption)) {
        QList<PosCredential> credentials;
        if (!readCredentialsFile(parser.value(credentialsOption), &credentials, &error))
            return usage(error);
        // Asked for only when there are passwords to hold. If it fails, the start ends here,
        // before they are copied into the entries.
        if (!credentials.isEmpty() && !keepOutOfCoreDumps())
            return kExitUnavailable;
        for (FleetEntry &entry : entries) {
            for (const PosCredential &credential : credentials) {
                // The host is compared without regard to case and the port must be equal; other
                // kinds of endpoint are passed over. The loop does not stop at a match, so of two
                // lines for the same host and port the later one wins.
                if (entry.endpoint.kind == KktEndpoint::Pos
                    && credential.host.compare(entry.endpoint.host, Qt::CaseInsensitive) == 0
                    && credential.port == entry.endpoint.port) {
                    entry.endpoint.posUser = credential.user;
                    entry.endpoint.posPassword = credential.password;
                }
            }
        }
    }

    const QString stateDir
        = parser.isSet(stateOption) ? parser.value(stateOption) : defaultStateDirectory();
    // Has to succeed before the log, the task database and the workers, which all get their place
    // from this folder.
    if (!makeOwnerOnlyPath(stateDir)) {
        err(QStringLiteral("cannot create %1").arg(stateDir));
        return kExitCannotCreate;
    }
    // A serial line's parameters (rarud-pos.ini) are the gateway's own unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QUORVAN_DATA_DIR"))
        qputenv("QUORVAN_DATA_DIR", QFile::encodeName(stateDir));
    // The log file has its place only from here on; the failures above are told on stderr alone.
    Logger::instance().setFilePatternAndTimeFormat(logFilePattern(stateDir),
                                                   QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"));
    // A service's unit asks for its journal.
    if (qEnvironmentVariable("QUORVAN_LOG") == QLatin1String("stderr"))
        Logger::instance().setStandardError(true);
    // The channel of the command-line programs.
    const LogChannel log(QStringLiteral("cli"));
    log.info(QStringLiteral("--- %1 %2 begin").arg(kProgram, quorvanVersionText()));

    TaskStore store;
    if (!store.open(stateDir + QStringLiteral("/tasks.sqlite"), &error)) {
        err(error);
        return kExitCannotCreate;
    }
    // The cast comes first because the product outgrows a 32-bit int: 30 days are already
    // 2592000000 ms.
    const qint64 retentionMs = qint64(retentionDays) * 24 * 3600 * 1000;
    // The cutoff is worked out anew on each run from the current time, so a gateway that runs for
    // months keeps removing tasks as they age.
    const auto prune = [&store, retentionMs, &log] {
        const int removed = store.prune(QDateTime::currentMSecsSinceEpoch() - retentionMs);
        if (removed > 0)
            log.info(
                QStringLiteral("%1 finished tasks older than the retention removed").arg(removed));
    };
    // Run once by hand, since the timer first fires after an hour, and then only while the event
    // loop below is running.
    prune();
    QTimer pruning;
    QObject::connect(&pruning, &QTimer::timeout, prune);
    pruning.start(kPruneEveryMs);

    QStringList names;
    for (const FleetEntry &entry : entries)
        names << entry.name;
    GatewayMetrics metrics(names);
    // Set before any worker thread starts, so that no task can end without being counted. The
    // listener holds a reference to metrics, which must therefore outlive the workers' use of the
    // store.
    store.setFinalListener([&metrics](const GatewayTask &task) { metrics.taskEnded(task); });

    // Qt registers the sockets' meta types at the first socket; here, before the threads.
    {
        QTcpSocket first;
        // Whether anything answers does not matter, as the attempt is aborted at once.
        first.connectToHost(QHostAddress::LocalHost, 0);
        first.abort();
    }
    // The two lists run in parallel: the worker at index n lives in the thread at index n, and the
    // shutdown relies on that.
    QList<RegisterWorker *> workers;
    QList<QThread *> threads;
    for (const FleetEntry &entry : entries) {
        auto *thread = new QThread;
        auto *worker = new RegisterWorker(entry, &store, &metrics, stateDir, timeoutMs);
        // The worker is moved and connected before the thread starts. Its start() then runs in its
        // own thread; connected later, it could miss the started signal.
        worker->moveToThread(thread);
        QObject::connect(thread, &QThread::started, worker, &RegisterWorker::start);
        thread->start();
        workers << worker;
        threads << thread;
    }

    GatewayServer server(&store, &metrics, workers, options);
    if (!server.start(&error)) {
        // The workers' threads are already running, so main() must not simply return: that would
        // destroy the store and the metrics they hold pointers to.
        err(error);
        ::_exit(kExitUnavailable);
    }
    const QString host = options.listen.address.contains(QLatin1Char(':'))
        ? QStringLiteral("[%1]").arg(options.listen.address)
        : options.listen.address;
    err(QStringLiteral("serving %1 registers on %2://%3:%4/v1/ (%5)")
            .arg(entries.size())
            .arg(options.tlsCertificate.isEmpty() ? QStringLiteral("http")
                                                  : QStringLiteral("https"),
                 host)
            .arg(server.port())
            .arg(options.tlsCertificate.isEmpty() ? QStringLiteral("loopback, no TLS")
                                                  : QStringLiteral("TLS")));

    TerminationSignals termination;
    QEventLoop loop;
    QObject::connect(&termination, &TerminationSignals::received, &loop, &QEventLoop::quit);
    // The main thread only prunes and waits for a termination signal here; requests are served
    // from libmicrohttpd's threads and the registers from their own.
    loop.exec();

    log.info(QStringLiteral("Stopping: no more requests are taken"));
    // The requests being answered end first: long waits and reads return at once.
    server.refuseNew();
    // Belongs between refuseNew() and server.stop(). Stopping waits for the requests being
    // answered, so one left in a long wait would hold it up, and refusing comes first so that no
    // new wait begins afterwards.
    store.endWaits();
    // stopSending(), like isBusy() below, is called straight from the main thread while the worker
    // lives in another, so both must stay fit for that.
    for (RegisterWorker *worker : workers)
        worker->stopSending();
    server.stop();
    // The exchange on each line ends (an answer or its timeout); a task left sending is
    // settled at the next start.
    QElapsedTimer waited;
    waited.start();
    bool idle = false;
    // Gives an exchange its full timeout and 2 seconds more, 32000 ms by default, looking every 20
    // ms; one busy register is enough to keep waiting.
    while (!idle && waited.elapsed() < timeoutMs + 2000) {
        idle = std::none_of(workers.begin(), workers.end(),
                            [](RegisterWorker *worker) { return worker->isBusy(); });
        if (!idle)
            QThread::msleep(20);
    }
    // With a register still busy none of the workers is taken down, because waiting for its thread
    // could last as long as its exchange.
    if (idle) {
        for (int n = 0; n < workers.size(); ++n) {
            RegisterWorker *worker = workers.at(n);
            // Queued into the worker's own thread, where its stop and its deletion belong, as a
            // QObject must not be deleted from outside while its thread may be delivering events
            // to it. quit() then ends that thread's event loop.
            QMetaObject::invokeMethod(
                worker,
                [worker] {
                    worker->stop();
                    delete worker;
                    QThread::currentThread()->quit();
                },
                Qt::QueuedConnection);
            // The thread must have finished before it is deleted; destroying a running QThread
            // aborts the program.
            threads.at(n)->wait();
            delete threads.at(n);
        }
    }
    log.info(QStringLiteral("--- %1 end").arg(kProgram));
    // _exit() runs no destructors and flushes no stdio buffers, so what is still buffered has to
    // be written out here.
    std::fflush(nullptr);
    // Threads still in an exchange end with the process; the store holds what they did.
    ::_exit(0);
}
