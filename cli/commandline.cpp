/*
 * Turns the argument list of quorvan-cli into checked values in three stages: a shared option
 * table, a rewrite of the raw arguments that belongs before parsing, and readers that work on the
 * parsed result. The rewrite takes an option list because it must know which options swallow the
 * argument after them. The readers share one contract: they return true with their outputs filled,
 * or false with a text in errorText, and print nothing themselves. No state is kept between calls
 * apart from constant tables and patterns.
 */
#include "commandline.h"

#include "argumenttext.h"

#include <QCommandLineParser>
#include <QRegularExpression>

using namespace ofdfnarm;

namespace commandline {

// The list is built on the first call and the same object is returned from then on, so the
// reference stays valid for the whole run. The third string of an entry, the value name, is what
// makes an option take a value: without it the option is a plain switch. withNegativeNumbers
// relies on the same distinction, so a value name added or dropped here also changes which
// arguments it leaves in place.
const QList<QCommandLineOption> &options()
{
    static const QList<QCommandLineOption> list = {
        {{"h", "help"}, "Show the help, of a command when one is given."},
        {{"v", "version"}, "Show the version."},
        {"tcp", "Reach the KKT over TCP, port 6667 by default.", "HOST[:PORT]"},
        {"com", "Reach the KKT on COM port N (rarud-pos.ini [devices] may name its device).", "N"},
        {"device", "Reach the KKT on this serial device.", "PATH"},
        {"baud",
         "Speed of --device in bits per second, one of 110, 300, 600, 1200, 2400, 4800, 9600, "
         "19200, 38400, 57600, 115200 (default: rarud-pos.ini).",
         "N"},
        {"pos",
         "Reach the KKT through the Linux POS over SSH (port 22 by default); the password "
         "comes from QUORVAN_POS_PASSWORD or is asked for.",
         "HOST[:PORT]"},
        {"pos-user", "User on the POS (default root).", "USER"},
        {"pos-hostkey",
         "With --pos, trust the POS's SSH host key when it is not known yet and has this "
         "fingerprint.",
         "SHA256:..."},
        {"timeout", "Seconds to wait for an answer, up to 86400 (default 30).", "SECONDS"},
        {"json", "Print one JSON object instead of the lines."},
        {"csv", "fleet: print the rows as CSV."},
        {"yes", "Do not ask before fiscal and writing commands (needed without a terminal)."},
        {"cashier", "Cashier name on fiscal documents, up to 64 characters (default \"Кассир\").",
         "NAME"},
        {"no-z-report", "shift-close: close without the Z report."},
        {"continue",
         "fn-replace: go on with the FN replacement under way (after the FN was replaced); "
         "never starts a new one."},
        {"status", "fn-replace: show the steps of the FN replacement; sends nothing fiscal."},
        {"ofd-wait",
         "fn-replace: seconds to wait in one run for the OFD queue to empty (default 120).",
         "SECONDS"},
        {"now", "time-set: the workstation's current time."},
        {"with-secrets", "settings-dump, settings-get: include the proxy password."},
        {"kind",
         "settings-restore: write only this kind, by name or number as settings-get lists them "
         "(may be repeated).",
         "K"},
        {"any-register", "settings-restore: accept a file of another factory number."},
        {"jobs", "fleet: registers asked at once, up to 1024 (default 16).", "N"},
        {"prometheus",
         "fleet: also write the fleet's state as a Prometheus textfile (- prints it instead of "
         "the table).",
         "PATH"},
        {"quiet", "fleet: print no table; failures still go to stderr."},
        {"credentials",
         "fleet: POS users and passwords, \"HOST[:PORT] USER PASSWORD\" a line; readable by its "
         "owner only.",
         "FILE"},
        {"clock", "fleet: also read every register's clock and show its offset."},
        {"sync-clock",
         "fleet: set the clock of every register more than --max-offset seconds off (a write: "
         "--yes without a terminal)."},
        {"max-offset", "fleet --sync-clock: the offset allowed, in seconds.", "SECONDS"},
        {"tz",
         "fleet: time zone of the registers' clocks for lines without tz= (an IANA name such as "
         "Asia/Vladivostok; default: this computer's zone).",
         "ZONE"},
        {"log-exchanges",
         "fleet: log every request and answer, not only those of registers whose poll failed."},
        {"log-retention",
         "fleet: remove the daily log files of quorvan-cli older than DAYS, 1 to 3650 (default "
         "14).",
         "DAYS"},
        {"profile",
         "fleet, settings-restore --only-drifted: the settings every register should have, a "
         "settings-dump file (with an optional \"profile\" object).",
         "FILE"},
        {"only-drifted",
         "settings-restore: write back only the fields that differ from --profile."},
        {"listen",
         "fleet: serve /probe?target=NAME (polls that register) and /metrics on this address "
         "instead of polling the fleet once (loopback only unless --token-file).",
         "ADDR:PORT"},
        {"token-file",
         "fleet --listen: answer only requests with \"Authorization: Bearer TOKEN\", TOKEN the "
         "first line of FILE (readable by its owner only).",
         "FILE"},
        {"file-sd",
         "fleet: write the registers as Prometheus file service discovery targets, with their "
         "labels, and poll nothing (unless --listen).",
         "FILE"},
        {"label",
         "settings-restore --only-drifted: a label of the register's fleet line that the "
         "profile takes a setting from (may be repeated).",
         "KEY=VALUE"},
    };
    return list;
}

QStringList withNegativeNumbers(const QStringList &arguments,
                                const QList<QCommandLineOption> &options)
{
    // Matches a dash followed by a digit, point or comma, so "-5", "-0.5" and "-,5" count, while
    // "-h" and "--tcp" do not. Only the start is tested: "-5abc" is moved as well and is left for
    // the command to refuse.
    static const QRegularExpression number(QStringLiteral("^-[0-9.,]"));
    QStringList valued;
    for (const QCommandLineOption &option : options) {
        // An option without a value name consumes nothing after it. The names are collected
        // without their dashes, which is why the loop below compares them with mid(2) of the
        // argument.
        if (!option.valueName().isEmpty())
            valued << option.names();
    }
    // value(0) yields an empty string for an empty list where an index would be out of range. The
    // program name goes first because QCommandLineParser skips the first entry.
    QStringList head = {arguments.value(0)};
    QStringList tail;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // Everything after an explicit "--" is positional already and is taken over unchanged,
        // even if it looks like an option. The marker itself is dropped here, since the return
        // adds one of its own when the tail is not empty.
        if (argument == QLatin1String("--")) {
            tail += arguments.mid(i + 1);
            break;
        }
        head << argument;
        // The value of the option before it stays that option's value.
        const bool takesValue = argument.startsWith(QLatin1String("--"))
            && !argument.contains(QLatin1Char('=')) && valued.contains(argument.mid(2));
        // In "--timeout -5" the -5 stays behind its option, so the parser reads it as the timeout
        // and readTimeout judges it. "--timeout=-5" carries its value within itself and consumes
        // nothing more. A valued option at the very end has no next argument and is left for the
        // parser to report.
        if (takesValue && i + 1 < arguments.size()) {
            head << arguments[++i];
            continue;
        }
        if (number.match(argument).hasMatch()) {
            // The argument was appended to head above, before it was known to be a number; it now
            // changes lists.
            head.removeLast();
            tail << argument;
        }
    }
    if (tail.isEmpty())
        return head;
    // The moved numbers keep their order but come after all that stayed in head: "prog x -5 --yes"
    // becomes "prog x --yes -- -5". Options behind a number therefore still reach the parser as
    // options.
    return head + QStringList {QStringLiteral("--")} + tail;
}

// The default is stored before the option is looked at, so timeoutMs holds 30000 both when the
// option is absent and when its text is refused.
bool readTimeout(const QCommandLineParser &parser, int *timeoutMs, QString *errorText)
{
    *timeoutMs = 30000;
    if (!parser.isSet(QStringLiteral("timeout")))
        return true;
    const QString text = parser.value(QStringLiteral("timeout"));
    // The result is already in milliseconds, 2.5 giving 2500. The upper limit comes to 86400000
    // ms, which fits an int.
    const std::optional<int> ms = readSecondsText(text, kMaximumTimeoutSeconds);
    if (!ms) {
        *errorText = QStringLiteral("--timeout must be seconds above 0 and up to %1, as digits "
                                    "with at most three decimals, got \"%2\"")
                         .arg(kMaximumTimeoutSeconds)
                         .arg(text);
        return false;
    }
    *timeoutMs = *ms;
    return true;
}

// On false the endpoint may be partly filled, since the kind is set before the values are checked.
// Use it and connectionText only after true.
bool readConnection(const QCommandLineParser &parser, KktEndpoint *endpoint,
                    QString *connectionText, QString *errorText)
{
    // Counting the options refuses both none and several, where a plain if chain would silently
    // take the first of two. It also lets the last branch below assume --pos without testing for
    // it.
    int chosen = 0;
    for (const QString &name : {"tcp", "com", "device", "pos"})
        chosen += parser.isSet(name) ? 1 : 0;
    if (chosen != 1) {
        *errorText = QStringLiteral("give exactly one of --tcp, --com, --device, --pos");
        return false;
    }
    QString error;
    if (parser.isSet(QStringLiteral("tcp"))) {
        endpoint->kind = KktEndpoint::Tcp;
        const QString text = parser.value(QStringLiteral("tcp"));
        // 6667 is the port used when the text names none. The parser's message does not know the
        // option it came from, so the option name is put in front.
        if (!KktEndpoint::parseHostPort(text, 6667, &endpoint->host, &endpoint->port, &error)) {
            *errorText = QStringLiteral("--tcp: %1").arg(error);
            return false;
        }
        *connectionText = QStringLiteral("--tcp %1").arg(text);
    } else if (parser.isSet(QStringLiteral("com"))) {
        endpoint->kind = KktEndpoint::Com;
        const QString text = parser.value(QStringLiteral("com"));
        const std::optional<qint64> number = readWholeNumberText(text, 1, 255);
        if (!number) {
            *errorText
                = QStringLiteral("--com must be a port number from 1 to 255, got \"%1\"").arg(text);
            return false;
        }
        // The range check above makes the narrowing from qint64 lossless.
        endpoint->comNumber = int(*number);
        *connectionText = QStringLiteral("--com %1").arg(endpoint->comNumber);
    } else if (parser.isSet(QStringLiteral("device"))) {
        endpoint->kind = KktEndpoint::Device;
        endpoint->device = parser.value(QStringLiteral("device"));
        // An empty path would open the port rarud-pos.ini names: another line.
        if (endpoint->device.isEmpty() || !nameTextProblem(endpoint->device, 4096).isEmpty()) {
            *errorText = QStringLiteral("--device must name a serial device, got \"%1\"")
                             .arg(endpoint->device);
            return false;
        }
        *connectionText = QStringLiteral("--device %1").arg(endpoint->device);
        // --baud is looked at in this branch alone. Without it baudRate keeps what the caller put
        // into the endpoint, and connectionText does not mention a speed.
        if (parser.isSet(QStringLiteral("baud"))) {
            const QString text = parser.value(QStringLiteral("baud"));
            const std::optional<int> speed = readLineSpeedText(text);
            if (!speed) {
                // The message lists the speeds from lineSpeeds(), so it needs no change when that
                // list does.
                QStringList speeds;
                for (int one : lineSpeeds())
                    speeds << QString::number(one);
                *errorText = QStringLiteral("--baud must be one of %1, got \"%2\"")
                                 .arg(speeds.join(QStringLiteral(", ")), text);
                return false;
            }
            endpoint->baudRate = *speed;
            *connectionText += QStringLiteral(" --baud %1").arg(endpoint->baudRate);
        }
    } else {
        endpoint->kind = KktEndpoint::Pos;
        const QString text = parser.value(QStringLiteral("pos"));
        if (!KktEndpoint::parseHostPort(text, 22, &endpoint->host, &endpoint->port, &error)) {
            *errorText = QStringLiteral("--pos: %1").arg(error);
            return false;
        }
        // A second check of the host after the split, made for the SSH route only; --tcp accepts
        // what parseHostPort accepts.
        if (!SshTunnel::isValidPosHost(endpoint->host)) {
            *errorText = QStringLiteral("--pos: \"%1\" is not a host name or IPv4 address")
                             .arg(endpoint->host);
            return false;
        }
        // Without --pos-user the name already in the endpoint stays. It goes through the same
        // check below, so a bad preset is refused too.
        if (parser.isSet(QStringLiteral("pos-user")))
            endpoint->posUser = parser.value(QStringLiteral("pos-user"));
        if (!SshTunnel::isValidPosUser(endpoint->posUser)) {
            *errorText
                = QStringLiteral("--pos-user: \"%1\" is not a user name").arg(endpoint->posUser);
            return false;
        }
        // The value is empty when the option is absent, so the pattern is applied only when it was
        // given; an option given with an empty value is refused.
        endpoint->posHostKey = parser.value(QStringLiteral("pos-hostkey"));
        // At least one base64 character must follow the prefix, and "=" may stand only at the end.
        // "\z" is used because "$" would also match before a trailing line break.
        static const QRegularExpression fingerprint(QStringLiteral("^SHA256:[A-Za-z0-9+/]+=*\\z"));
        if (parser.isSet(QStringLiteral("pos-hostkey"))
            && !fingerprint.match(endpoint->posHostKey).hasMatch()) {
            *errorText = QStringLiteral("--pos-hostkey: \"%1\" is not a SHA256:... fingerprint")
                             .arg(endpoint->posHostKey);
            return false;
        }
        *connectionText = QStringLiteral("--pos %1").arg(text);
    }
    return true;
}

// As with the timeout, the default is stored first and remains after a refusal.
bool readCashier(const QCommandLineParser &parser, QString *cashier, QString *errorText)
{
    *cashier = QStringLiteral("Кассир");
    if (!parser.isSet(QStringLiteral("cashier")))
        return true;
    const QString text = parser.value(QStringLiteral("cashier"));
    // An empty name is most often an unset variable of a script.
    const QString problem = text.trimmed().isEmpty() ? QStringLiteral("is empty")
                                                     : nameTextProblem(text, kCashierNameMaximum);
    // Both sources of problem give the end of a sentence, completed here as "the name is empty".
    // Trimming serves that test alone: an accepted name is stored with the blanks it was given.
    if (!problem.isEmpty()) {
        *errorText = QStringLiteral("--cashier: the name %1").arg(problem);
        return false;
    }
    *cashier = text;
    return true;
}

} // namespace commandline
