#include "fleetcommand.h"

#include "argumenttext.h"
#include "commands.h"
#include "fleet.h"
#include "fleetfile.h"
#include "fleetlog.h"
#include "fleetmetrics.h"
#include "logger.h"
#include "fleetprobe.h"
#include "fleetprofile.h"
#include "possecret.h"
#include "programdir.h"
#include "sshtunnel.h"
#include "terminal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <memory>

namespace {

const QString kProgram = QStringLiteral("quorvan-cli");
// sysexits' EX_CANTCREAT: the metrics file could not be written.
constexpr int kExitCannotWrite = 73;

bool isSet(const QCommandLineParser &parser, const char *name)
{
    return parser.isSet(QString::fromLatin1(name));
}

QString value(const QCommandLineParser &parser, const char *name)
{
    return parser.value(QString::fromLatin1(name));
}

// Each POS line gets the user and password of its credentials line, or else the one password
// of QUORVAN_POS_PASSWORD or the terminal for --pos-user.
int setPosCredentials(const QCommandLineParser &parser, const QString &fleetName,
                      QList<FleetEntry> *entries)
{
    QList<FleetEntry *> pos;
    for (FleetEntry &entry : *entries) {
        if (entry.endpoint.kind == KktEndpoint::Pos)
            pos << &entry;
    }
    const QString user
        = isSet(parser, "pos-user") ? value(parser, "pos-user") : QStringLiteral("root");
    if (isSet(parser, "pos-user") && !SshTunnel::isValidPosUser(user))
        return usage(QStringLiteral("--pos-user: \"%1\" is not a user name").arg(user));
    QList<PosCredential> credentials;
    if (isSet(parser, "credentials")) {
        QString error;
        if (!readCredentialsFile(value(parser, "credentials"), &credentials, &error))
            return usage(error);
        if (!credentials.isEmpty() && !keepOutOfCoreDumps())
            return ExitNoAnswer;
    }
    QList<FleetEntry *> missing;
    for (FleetEntry *entry : pos) {
        bool found = false;
        for (const PosCredential &credential : credentials) {
            if (credential.host.compare(entry->endpoint.host, Qt::CaseInsensitive) == 0
                && credential.port == entry->endpoint.port) {
                entry->endpoint.posUser = credential.user;
                entry->endpoint.posPassword = credential.password;
                found = true;
                break;
            }
        }
        if (!found)
            missing << entry;
    }
    if (missing.isEmpty())
        return ExitDone;
    QString password = environmentPosPassword();
    if (password.isEmpty() && !isSet(parser, "credentials"))
        password = terminal::readSecret(QStringLiteral("POS password: "));
    if (!password.isEmpty() && !keepOutOfCoreDumps())
        return ExitNoAnswer;
    if (password.isEmpty()) {
        const FleetEntry *first = missing.first();
        return usage(isSet(parser, "credentials")
                         ? QStringLiteral("%1: line %2: %3 has no line in %4")
                               .arg(fleetName)
                               .arg(first->line)
                               .arg(first->endpoint.displayName(), value(parser, "credentials"))
                         : QStringLiteral("the POS connections need a password: give "
                                          "--credentials FILE or set QUORVAN_POS_PASSWORD"));
    }
    for (FleetEntry *entry : missing) {
        entry->endpoint.posUser = user;
        entry->endpoint.posPassword = password;
    }
    return ExitDone;
}

} // namespace

bool loadFleetProfile(const QString &path, FleetProfile *profile, QString *errorText)
{
    QByteArray bytes;
    if (!readBoundedFile(path, FleetProfile::kMaxBytes, QStringLiteral("not a profile"), &bytes,
                         errorText))
        return false;
    QString error;
    if (!profile->parse(bytes, &error)) {
        *errorText = QStringLiteral("%1: %2").arg(path, error);
        return false;
    }
    return true;
}

int runFleet(const QCommandLineParser &parser, const QStringList &arguments, int timeoutMs)
{
    if (arguments.size() != 1)
        return usage(QStringLiteral("fleet takes one FILE"));
    const QString fleetName = arguments.first();
    QByteArray fleetBytes;
    QList<FleetEntry> entries;
    QStringList warnings;
    QString error;
    if (!readFleetFile(fleetName, &fleetBytes, &error))
        return usage(error);
    if (!parseFleetFile(fleetBytes, &entries, &warnings, &error))
        return usage(QStringLiteral("%1: %2").arg(fleetName, error));

    if (isSet(parser, "tz")) {
        const QString zone = value(parser, "tz");
        if (!isKnownTimeZone(zone))
            return usage(QStringLiteral("--tz: \"%1\" is not a time zone of the system's zone "
                                        "database (such as Europe/Moscow)")
                             .arg(zone));
        for (FleetEntry &entry : entries) {
            if (entry.timeZone.isEmpty())
                entry.timeZone = zone.toUtf8();
        }
    }

    FleetOptions options;
    options.timeoutMs = timeoutMs;
    options.logExchanges = isSet(parser, "log-exchanges");
    if (isSet(parser, "jobs")) {
        const auto jobs = ofdfnarm::readWholeNumberText(value(parser, "jobs"), 1, 1024);
        if (!jobs)
            return usage(QStringLiteral("--jobs must be 1 to 1024"));
        options.jobs = int(*jobs);
    }
    int retentionDays = kDefaultLogRetentionDays;
    if (isSet(parser, "log-retention")) {
        const auto days = ofdfnarm::readWholeNumberText(value(parser, "log-retention"), 1, 3650);
        if (!days)
            return usage(QStringLiteral("--log-retention must be 1 to 3650 days"));
        retentionDays = int(*days);
    }
    if (isSet(parser, "json") && isSet(parser, "csv"))
        return usage(QStringLiteral("--json and --csv exclude each other"));
    const QString metricsPath = value(parser, "prometheus");
    if (isSet(parser, "prometheus") && metricsPath.isEmpty())
        return usage(QStringLiteral("--prometheus needs a file, or - for standard output"));
    const bool metricsOnStdout = metricsPath == QLatin1String("-");
    if (metricsOnStdout && (isSet(parser, "json") || isSet(parser, "csv")))
        return usage(
            QStringLiteral("--prometheus - prints the metrics instead of --json or --csv"));
    options.syncClock = isSet(parser, "sync-clock");
    options.clock = isSet(parser, "clock") || options.syncClock;
    if (options.syncClock != isSet(parser, "max-offset"))
        return usage(QStringLiteral("--sync-clock and --max-offset SECONDS go together"));
    if (options.syncClock) {
        const auto seconds
            = ofdfnarm::readWholeNumberText(value(parser, "max-offset"), 0, 999999999);
        if (!seconds)
            return usage(QStringLiteral("--max-offset must be a whole number of seconds"));
        options.maxOffsetSeconds = *seconds;
    }

    if (isSet(parser, "profile")) {
        auto profile = std::make_shared<FleetProfile>();
        if (!loadFleetProfile(value(parser, "profile"), profile.get(), &error))
            return usage(error);
        for (const FleetEntry &entry : entries) {
            for (const QString &label : profile->labelsNeeded()) {
                const bool found
                    = std::any_of(entry.labels.begin(), entry.labels.end(),
                                  [&](const auto &pair) { return pair.first == label; });
                if (!found)
                    return usage(QStringLiteral("%1: line %2: no %3= label, which the profile "
                                                "takes a setting from")
                                     .arg(fleetName)
                                     .arg(entry.line)
                                     .arg(label));
            }
        }
        options.profile = profile;
    }

    fleetprobe::ListenOptions listen;
    if (isSet(parser, "listen")) {
        if (isSet(parser, "prometheus") || isSet(parser, "json") || isSet(parser, "csv")
            || options.syncClock)
            return usage(QStringLiteral("--listen answers each probe; it takes no --prometheus, "
                                        "--json, --csv or --sync-clock"));
        if (!fleetprobe::parseListenAddress(value(parser, "listen"), &listen, &error))
            return usage(error);
        if (isSet(parser, "token-file")
            && !fleetprobe::readTokenFile(value(parser, "token-file"), &listen.token, &error))
            return usage(error);
        if (listen.token.isEmpty() && !fleetprobe::isLoopback(listen.address))
            return usage(QStringLiteral("--listen %1 is not the loopback: anyone who reaches it "
                                        "could poll the registers; give --token-file FILE")
                             .arg(value(parser, "listen")));
    } else if (isSet(parser, "token-file")) {
        return usage(QStringLiteral("--token-file goes with --listen"));
    }
    if (isSet(parser, "file-sd")) {
        if (!writeFileAtomically(value(parser, "file-sd"), fleetprobe::fileSdJson(entries), 0644,
                                 &error)) {
            terminal::err(QStringLiteral("%1: %2").arg(kProgram, error));
            return kExitCannotWrite;
        }
        if (!isSet(parser, "listen"))
            return ExitDone;
    }

    const int code = setPosCredentials(parser, fleetName, &entries);
    if (code != ExitDone)
        return code;
    if (options.syncClock && !isSet(parser, "yes")) {
        switch (terminal::askYesNo(QStringLiteral("Установить часы каждой ККТ, расходящиеся "
                                                  "более чем на %1 с, по часам этого "
                                                  "компьютера?")
                                       .arg(options.maxOffsetSeconds))) {
        case terminal::Answer::Yes:
            break;
        case terminal::Answer::No:
            return failure(ExitUsage, QStringLiteral("not confirmed, nothing was sent"));
        case terminal::Answer::NotATerminal:
            return usage(QStringLiteral("fleet --sync-clock needs --yes when stdin is not a "
                                        "terminal"));
        }
    }
    for (const QString &warning : warnings)
        terminal::err(QStringLiteral("%1: %2: %3").arg(kProgram, fleetName, warning));
    QString note;
    options.jobs = raiseOpenFileLimit(options.jobs, &note);
    if (!note.isEmpty())
        terminal::err(QStringLiteral("%1: %2").arg(kProgram, note));

    // Without TZ the C library reads /etc/localtime again for every local time; a large fleet
    // converts hundreds of thousands of them.
    if (!qEnvironmentVariableIsSet("TZ") && QFile::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", ":/etc/localtime");
    if (isSet(parser, "listen"))
        return fleetprobe::serve(entries, options, listen);
    const QDateTime start = QDateTime::currentDateTime();
    QElapsedTimer elapsed;
    elapsed.start();
    const QList<FleetRow> rows = pollFleet(entries, options);
    if (!Logger::instance().isStandardError()) {
        QStringList removed;
        QStringList failed;
        removeOldLogs(QDir(programDataDirectory()).filePath(QStringLiteral("logs")), retentionDays,
                      QDate::currentDate(), &removed, &failed);
        for (const QString &path : failed)
            terminal::err(QStringLiteral("%1: cannot remove the old log %2").arg(kProgram, path));
    }
    int exitCode = fleetExitCode(rows);

    if (isSet(parser, "prometheus")) {
        const QByteArray metrics
            = fleetMetrics(rows, start, elapsed.nsecsElapsed() / 1e9, options.clock);
        if (metricsOnStdout) {
            terminal::out(QString::fromUtf8(metrics).trimmed());
        } else if (!writeFileAtomically(metricsPath, metrics, 0644, &error)) {
            terminal::err(QStringLiteral("%1: %2").arg(kProgram, error));
            exitCode = kExitCannotWrite;
        }
    }
    if (metricsOnStdout || isSet(parser, "quiet")) {
        // The metrics or nothing on standard output.
    } else if (isSet(parser, "json")) {
        printJson(QJsonDocument::fromJson(fleetJson(rows)).object());
    } else {
        for (const QString &line :
             isSet(parser, "csv") ? fleetCsv(rows, options.clock) : fleetTable(rows, options.clock))
            terminal::out(line);
        const QStringList drift = isSet(parser, "csv") ? QStringList() : driftTable(rows);
        if (!drift.isEmpty()) {
            terminal::out(QString());
            for (const QString &line : drift)
                terminal::out(line);
        }
    }
    for (const FleetRow &row : rows) {
        if (!row.error.isEmpty() && (!row.reachable || row.error.startsWith("setting the clock")))
            terminal::err(QStringLiteral("%1: %2: %3").arg(kProgram, row.connection, row.error));
    }
    return exitCode;
}
