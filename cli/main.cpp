// quorvan-cli: the register's everyday operations from the command line.
#include "clilog.h"
#include "commandline.h"
#include "commands.h"
#include "fleetcommand.h"
#include "jsonoutput.h"
#include "kktlink.h"
#include "logger.h"
#include "operations.h"
#include "passwordmask.h"
#include "possecret.h"
#include "programdir.h"
#include "quorvanversion.h"
#include "terminal.h"
#include "terminationsignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>

#include <cstdio>
#include <functional>
#include <utility>

#include <unistd.h>

namespace {

// Runs one command per process. main sets up the application and the log, records the masked
// command line and the exit status, and leaves the rest to runCommandLine. That parses the
// options, answers --version and --help at once and passes fleet on to its own code; for the other
// commands it reads the connection, fills a CommandContext, creates the KktLink and calls the
// runner found by name. The command table feeds both the lookup and the help texts, so a new
// command needs a row there and an entry among the runners. A termination signal skips the normal
// return and ends in endOnSignal.
const QString kProgram = QStringLiteral("quorvan-cli");

// One row of the command table. The rows are filled by position, so the order of the fields
// matters, and a row may stop early: the lists it leaves out are empty.
struct Command
{
    // The word typed on the command line. The same spelling is the key in the runners map of
    // runCommandLine.
    QString name;
    // Shown after the name in the help. It also steers parsing: when it is empty, runCommandLine
    // refuses any argument given.
    QString arguments;
    QString summary;
    QString example;
    bool writes; // asks for confirmation
    // Long option names as commandline::options() knows them. They only choose what the command's
    // help lists; a name that matches no option is dropped there without a message.
    QStringList options; // besides the connection and --timeout, --json
    // Pairs of an argument's name and its description. An empty list leaves the Arguments section
    // out of the help.
    QList<QPair<QString, QString>> argumentHelp;
};

// Option lists shared by several rows. commands() builds its table at the first call, from within
// main, so these constants are ready by then and rows can add to them with +.
const QStringList kConfirm = {"yes"};
const QStringList kFiscal = {"cashier", "yes"};

const QList<Command> &commands()
{
    // Built once and kept until the program ends, so pointers into it stay valid. The order of the
    // rows is the order of the commands and of the examples in the general help.
    static const QList<Command> list = {
        {"status", "", "Print the KKT status.", "quorvan-cli --tcp 192.168.0.120 status", false},
        {"counters", "", "Print the shift and cumulative counters.",
         "quorvan-cli --tcp 192.168.0.120 counters --json", false},
        {"requisites", "", "Print the KKT's model, numbers and versions.",
         "quorvan-cli --com 3 requisites", false},
        {"shift-open", "", "Open a shift.",
         "quorvan-cli --tcp 192.168.0.120 shift-open --cashier Иванов", true, kFiscal},
        {"shift-close", "", "Close the shift, with a Z report unless --no-z-report.",
         "quorvan-cli --tcp 192.168.0.120 shift-close --yes", true,
         kFiscal + QStringList {"no-z-report"}},
        {"x-report", "", "Print an X report.", "quorvan-cli --tcp 192.168.0.120 x-report", true,
         kFiscal},
        {"cash-in", "SUM", "Put cash into the drawer.",
         "quorvan-cli --tcp 192.168.0.120 cash-in 1500.00", true, kFiscal,
         {{"SUM", "The amount in roubles, 0.01 to 9999999.00 (\"1500\", \"1500.5\")."}}},
        {"cash-out", "SUM", "Take cash from the drawer.",
         "quorvan-cli --tcp 192.168.0.120 cash-out 200", true, kFiscal,
         {{"SUM", "The amount in roubles, 0.01 to 9999999.00 (\"200\", \"199.99\")."}}},
        {"settlement-report", "", "Print the settlement report.",
         "quorvan-cli --tcp 192.168.0.120 settlement-report", false, {"cashier"}},
        {"time", "", "Print the KKT's clock.", "quorvan-cli --tcp 192.168.0.120 time", false},
        {"time-set", "[--now | \"dd-MM-yyyy hh:mm\"]", "Set the KKT's clock.",
         "quorvan-cli --tcp 192.168.0.120 time-set --now --yes", true,
         kConfirm + QStringList {"now"},
         {{"\"dd-MM-yyyy hh:mm\"", "The time to set, for example \"01-02-2027 10:30\"; "
                                  "or --now."}}},
        {"settings-dump", "FILE", "Write every settings kind of the KKT into a JSON file.",
         "quorvan-cli --tcp 192.168.0.120 settings-dump kkt-0012.json", false,
         {"with-secrets"},
         {{"FILE", "The JSON file to write (mode 0600), replaced whole or not at all."}}},
        {"settings-restore", "FILE", "Write the settings of a dump back into the KKT.",
         "quorvan-cli --tcp 192.168.0.120 settings-restore kkt-0012.json --kind 7", true,
         kConfirm + QStringList {"kind", "any-register", "only-drifted", "profile", "label"},
         {{"FILE", "A file written by settings-dump; none with --only-drifted --profile FILE."}}},
        {"firmware-upload", "FILE", "Load a firmware file into the KKT.",
         "quorvan-cli --tcp 192.168.0.120 firmware-upload fw.bin --yes", true, kConfirm,
         {{"FILE", "The firmware image to load."}}},
        {"firmware-download", "FILE", "Read the KKT's firmware into a file.",
         "quorvan-cli --tcp 192.168.0.120 firmware-download fw-read.bin", false, {},
         {{"FILE", "Where the image is written, only once all of it arrived."}}},
        {"receipt", "FILE", "Register a receipt from a JSON document (- reads stdin).",
         "quorvan-cli --tcp 192.168.0.120 receipt /usr/share/doc/quorvan/examples/receipt.json",
         true, kFiscal,
         {{"FILE", "The receipt document (docs/examples/receipt.json): items, payments, tax "
                   "system; money as \"184.00\" or integer kopecks, never a float."}}},
        {"correction", "FILE", "Register a correction receipt from a JSON document.",
         "quorvan-cli --tcp 192.168.0.120 correction correction.json --yes", true, kFiscal,
         {{"FILE", "The correction document (docs/examples/correction.json)."}}},
        {"registration", "", "Print the registration parameters of the KKT.",
         "quorvan-cli --tcp 192.168.0.120 registration --json", false},
        {"register", "FILE", "Register or re-register the KKT with the parameters in FILE.",
         "quorvan-cli --tcp 192.168.0.120 register registration.json", true, kFiscal,
         {{"FILE", "A JSON object of the fields \"registration --json\" prints, with Reason "
                   "0 to 3 and TaxingScheme."}}},
        {"fn-close", "", "Close the fiscal drive (cannot be undone).",
         "quorvan-cli --tcp 192.168.0.120 fn-close --cashier Петров", true, kFiscal},
        {"fn-replace", "", "Replace the FN: checks, FN close, swap, re-registration, summary.",
         "quorvan-cli --tcp 192.168.0.120 fn-replace --continue", true,
         kFiscal + QStringList {"continue", "status", "ofd-wait"}},
        {"ofd-confirmation", "FD", "Print the OFD confirmation of a fiscal document.",
         "quorvan-cli --tcp 192.168.0.120 ofd-confirmation 12", false, {},
         {{"FD", "The fiscal document number, 1 to 4294967295."}}},
        {"document", "FD", "Print a fiscal document again by its number.",
         "quorvan-cli --tcp 192.168.0.120 document 12", false, {},
         {{"FD", "The fiscal document number, 1 to 4294967295."}}},
        {"registration-report", "N", "Print the report of the N-th registration.",
         "quorvan-cli --tcp 192.168.0.120 registration-report 1", false, {},
         {{"N", "The registration's ordinal number, 1 to 9."}}},
        {"repeat-last", "", "Print the last document again.",
         "quorvan-cli --tcp 192.168.0.120 repeat-last", false},
        {"text", "FILE", "Print a non-fiscal document of UTF-8 text (- reads stdin).",
         "quorvan-cli --tcp 192.168.0.120 text notice.txt", false, {},
         {{"FILE", "The text, line breaks included."}}},
        {"drawer", "[status | open]", "Tell whether the cash drawer is open, or open it.",
         "quorvan-cli --tcp 192.168.0.120 drawer open --yes", true, kConfirm,
         {{"status | open", "status (the default) reads, open opens the drawer (asks first)."}}},
        {"display", "TEXT", "Show a text on the customer display.",
         "quorvan-cli --tcp 192.168.0.120 display \"Добро пожаловать\\nКасса 2\"", false, {},
         {{"TEXT", "The text; \\n starts a new line."}}},
        {"settings-get", "KIND", "Print the settings of one kind.",
         "quorvan-cli --tcp 192.168.0.120 settings-get network --json", false, {"with-secrets"},
         {{"KIND", "proxy (0), network (1), printer (2), kkt (3), ppp (4), registration-number "
                   "(5), customer-display (6), print-design (7), log-level (8), com-port (9), "
                   "printer-header (10), item-free-string (11), item-cut-mode (12)."}}},
        {"settings-set", "KIND FILE", "Write the settings of one kind from a JSON file.",
         "quorvan-cli --tcp 192.168.0.120 settings-set network network.json", true, kConfirm,
         {{"KIND", "As for settings-get; kkt and registration-number are read only."},
          {"FILE", "What settings-get --json prints; fields left out keep their values."}}},
        {"fleet", "FILE", "Check the status of every register listed in FILE.",
         "quorvan-cli fleet /etc/quorvan/fleet.conf --quiet --prometheus "
         "/var/lib/prometheus/node-exporter/quorvan-fleet.prom", false,
         {"jobs", "csv", "prometheus", "quiet", "credentials", "clock", "sync-clock",
          "max-offset", "yes", "pos-user", "tz", "log-exchanges", "log-retention",
          "profile", "listen", "token-file", "file-sd"},
         {{"FILE", "The registers, one connection a line (below)."}}},
    };
    return list;
}

// The file fleet reads, as its help and the manual page describe it.
const QString kFleetFileHelp = QStringLiteral(
    "FILE lists one register a line:\n"
    "  CONNECTION [name=NAME] [hostkey=SHA256:...] [tz=ZONE] [KEY=VALUE]...\n"
    "  tcp:HOST[:PORT]   a register reached over TCP, port 6667 unless given\n"
    "  pos:HOST[:PORT]   a register behind the Linux POS at HOST, over SSH, port 22 unless given\n"
    "  name=NAME         its name in the table and the metrics (default: the connection)\n"
    "  hostkey=SHA256:.. the POS's SSH host key fingerprint to trust\n"    "  tz=ZONE           the time zone of the register's clock, an IANA name such as\n"
    "                    Asia/Vladivostok (default --tz, else this computer's zone)\n"
    "  KEY=VALUE         a label of its metrics (KEY of letters, digits and _, VALUE without\n"
    "                    blanks)\n"
    "A # starts a comment; a connection listed twice is polled once, with a warning. Passwords\n"
    "never go in the file: --credentials FILE holds \"HOST[:PORT] USER PASSWORD\" a line and\n"
    "must be readable by its owner only. Exit status also: 73 the --prometheus file could not\n"
    "be written. Each run logs one line per register; the whole exchange only of a register\n"
    "whose poll failed (all with --log-exchanges). With QUORVAN_LOG=stderr (the unit sets it)\n"
    "the log goes to standard error, for the journal, instead of the daily files.\n"
    "  tcp:192.168.10.21 name=shop-12 region=north\n"
    "  pos:10.0.5.7 name=shop-40 region=south hostkey=SHA256:Hn2m...");

// Looks for an exact, case-sensitive match and gives nullptr for an unknown or empty name. The
// pointer leads into the static table, so the caller neither owns it nor has to copy the row.
const Command *findCommand(const QString &name)
{
    // The loop variable has to be a reference: the address of a copy would be dead after the
    // return.
    for (const Command &command : commands()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

// "  --kind <K>          description", in the columns of QCommandLineParser's help.
QString optionLines(const QList<QCommandLineOption> &options)
{
    // Two passes: the first builds the left column and finds its widest entry, the second pads
    // each entry to that width and adds the description. One name is appended per option, so both
    // lists share their indexes.
    QStringList names;
    int width = 0;
    for (const QCommandLineOption &option : options) {
        // Counts on the long name being the last one and a short name, if there is one, the first:
        // the names h and help become "-h, --help".
        QString name = QStringLiteral("--") + option.names().last();
        if (option.names().size() > 1)
            name = QStringLiteral("-%1, %2").arg(option.names().first(), name);
        // Only options that take a value have a value name; flags are shown without the angle
        // brackets.
        if (!option.valueName().isEmpty())
            name += QStringLiteral(" <%1>").arg(option.valueName());
        names << name;
        width = qMax(width, name.size());
    }
    QString text;
    // Both texts go into a single arg call, which fills the markers in one pass, so a percent sign
    // and digit inside a description would not be taken for a marker.
    for (int i = 0; i < options.size(); ++i)
        text += QStringLiteral("  %1  %2\n")
                    .arg(names[i].leftJustified(width), options[i].description());
    return text;
}

// Puts together the help of one command from its table row and the option descriptions in all, so
// that the wording of an option is kept in one place.
QString commandHelp(const Command &command, const QList<QCommandLineOption> &all)
{
    // Returns the options in the order of the names asked for, not in the order they were
    // declared, so the caller decides how a section reads. A short name would match as well as a
    // long one.
    const auto pick = [&all](const QStringList &names) {
        QList<QCommandLineOption> picked;
        for (const QString &name : names) {
            for (const QCommandLineOption &option : all) {
                if (option.names().contains(name))
                    picked << option;
            }
        }
        return picked;
    };
    // fleet takes its registers from a file, so its help has no CONNECTION in the usage line and
    // no connection section, and describes the file's format instead.
    const bool fleet = command.name == QLatin1String("fleet");
    QString text = QStringLiteral("Usage: quorvan-cli %1%2%3\n%4\n")
                       .arg(fleet ? QString() : QStringLiteral("CONNECTION "), command.name,
                            command.arguments.isEmpty() ? QString()
                                                        : QLatin1Char(' ') + command.arguments,
                            command.summary);
    // The width is measured per command, over this row's arguments alone, so one long argument
    // name does not widen the help of other commands.
    if (!command.argumentHelp.isEmpty()) {
        text += QStringLiteral("\nArguments:\n");
        int width = 0;
        for (const auto &argument : command.argumentHelp)
            width = qMax(width, argument.first.size());
        for (const auto &argument : command.argumentHelp)
            text += QStringLiteral("  %1  %2\n").arg(argument.first.leftJustified(width),
                                                      argument.second);
    }
    if (!fleet)
        text += QStringLiteral("\nConnection (one of):\n")
            + optionLines(pick({"tcp", "com", "device", "baud", "pos", "pos-user", "pos-hostkey"}));
    // The command's own options come first, then the shared ones. For status, whose list is empty,
    // only --timeout, --json and --help are asked for.
    text += QStringLiteral("\nOptions:\n")
        + optionLines(pick(command.options + QStringList {"timeout", "json", "help"}));
    if (fleet)
        text += QLatin1Char('\n') + kFleetFileHelp + QLatin1Char('\n');
    text += QStringLiteral("\nExample:\n  %1").arg(command.example);
    return text;
}

// Joins a fixed usage text, one line per table row, the exit statuses, the fleet file's format,
// Qt's own option list and the examples. The exit statuses and the fleet format are written out by
// hand here, so a change of either has to be made in this text too.
QString generalHelp(const QCommandLineParser &parser)
{
    QString text = QStringLiteral("Usage: quorvan-cli CONNECTION [OPTIONS] COMMAND [ARGUMENTS]\n"
                                  "  or:  quorvan-cli fleet FILE [--jobs N] [--json | --csv] [--prometheus PATH]\n"
                                  "             [--credentials FILE] [--clock | --sync-clock "
                                  "--max-offset SECONDS]\n"
                                  "             [--profile FILE] [--file-sd FILE] [--listen "
                                  "ADDR:PORT [--token-file FILE]]\n\n"
                                  "Commands:\n");
    // The longest entry, time-set with its two forms, takes 37 characters, so a column of 42 keeps
    // the summaries aligned. leftJustified does not cut a longer entry; its summary would just
    // start further right.
    for (const Command &command : commands())
        text += QStringLiteral("  %1 %2\n")
                    .arg((command.name + QLatin1Char(' ') + command.arguments).leftJustified(42),
                         command.summary);
    text += QStringLiteral(
        "\nExit status: 0 done, 1 the KKT refused (fleet: an alarm), 2 no answer, "
        "timeout or transport failure (fleet: a register unreachable), 64 bad "
        "usage, 73 the output file could not be written (an old file is kept).\n"
        "fn-replace also: 3 waiting for the engineer (replace the FN, then --continue) or for "
        "the OFD, 4 blocked by a pre-check, 5 done but the new registration differs from the "
        "snapshot.\n\n");
    text += QStringLiteral(
        "Fleet file: one register a line, CONNECTION [name=NAME] [hostkey=SHA256:...] "
        "[tz=ZONE] [KEY=VALUE]...; CONNECTION is tcp:HOST[:PORT] (port 6667) or pos:HOST[:PORT] (port "
        "22), a port is digits only; name= names the register in the table and the metrics "
        "(default: the connection); hostkey= is the POS's SSH host key fingerprint to trust; "
        "tz= the IANA time zone of the register's clock (default --tz ZONE, else this "
        "computer's zone); "
        "every other KEY=VALUE (KEY of letters, digits and _, VALUE without blanks) becomes a "
        "label of the register's metrics. # starts a comment. A connection listed twice is "
        "polled once, with a warning. Passwords never go in the fleet file: --credentials FILE "
        "holds \"HOST[:PORT] USER PASSWORD\" a line (the password is the rest of the line) and "
        "must be readable by its owner only (chmod 600).\n"
        "  tcp:192.168.10.21 name=shop-12 region=north\n"
        "  pos:10.0.5.7 name=shop-40 region=south hostkey=SHA256:Hn2m...\n\n"
        "Fleet exit status also: 73 the --prometheus file could not be written.\n\n");
    // Qt's help text opens with a usage line and the description, which the usage above replaces,
    // so only the part from the Options heading on is kept. If the heading were not found, indexOf
    // would give -1 and mid would return the whole text.
    QString options = parser.helpText();
    options = options.mid(options.indexOf(QStringLiteral("Options:")));
    text += options + QStringLiteral("\nExamples:\n");
    for (const Command &command : commands())
        text += QStringLiteral("  %1\n").arg(command.example);
    return text;
}


// The command line as the log shows it: the value of an option named for a password, and
// the POS password wherever it was typed, masked; arguments with blanks quoted.
QString loggedCommandLine(const QStringList &arguments)
{
    // When this is empty the comparisons below are switched off; otherwise an empty password would
    // be found in every argument and mask them all.
    const QString posPassword = environmentPosPassword();
    QStringList shown {kProgram};
    bool secretNext = false;
    // The first argument is the path the program was started by; kProgram already stands in its
    // place.
    for (const QString &argument : arguments.mid(1)) {
        QString text = argument;
        if (secretNext || (!posPassword.isEmpty() && (argument == posPassword || (posPassword.size() >= 4 && argument.contains(posPassword)))))
            text = kPasswordMask;
        // Cleared before the option test below, which may set it again, so that a password option
        // masks one following argument and not the rest of the line.
        secretNext = false;
        if (argument.startsWith(QLatin1String("--"))
            && argument.contains(QLatin1String("password"), Qt::CaseInsensitive)) {
            const int equals = argument.indexOf(QLatin1Char('='));
            // Without an equals sign the value is the next argument, so the masking is put off to
            // the next round. With one, the option's name stays readable: "--password=abc" keeps
            // everything up to the sign and only the value is replaced.
            if (equals < 0)
                secretNext = true;
            else
                text = argument.left(equals + 1) + kPasswordMask;
        }
        // Quotes show where an argument begins and ends, and make an empty one visible at all.
        if (text.isEmpty() || text.contains(QRegularExpression(QStringLiteral("\\s"))))
            text = QLatin1Char('"') + text + QLatin1Char('"');
        shown << text;
    }
    return shown.join(QLatin1Char(' '));
}

// A signal ends the run at once, but not before the POS's cash program, stopped for an upload
// through the POS, is started again (within the service command's own time limits).
[[noreturn]] void endOnSignal(KktLink &link, int number)
{
    // This function does not return to main, so it writes its own end line further down, in the
    // same form as main's.
    const LogChannel log(QStringLiteral("cli"));
    log.warning(QStringLiteral("Signal %1 received - ending").arg(number));
    // Plain stdio: the process ends with _exit below, after a flush.
    if (link.isPosServiceStopped() && !link.controlPosService(true))
        std::fprintf(stderr, "%s: the POS cash program did not start again\n",
                     qUtf8Printable(kProgram));
    // Comes after the cash program's restart, which is asked for through this same link.
    link.close();
    // The shell's convention for a process ended by a signal: SIGINT, number 2, gives 130 and
    // SIGTERM, number 15, gives 143.
    const int code = 128 + number;
    log.info(QStringLiteral("--- %1 end: exit status %2").arg(kProgram).arg(code));
    // _exit runs no destructors or exit handlers and does not flush stdio, so buffered output
    // would be lost without this call; nullptr flushes all open output streams.
    std::fflush(nullptr);
    ::_exit(code);
}

} // namespace

// Everything after the log is set up; main logs the command line and its exit status.
static int runCommandLine(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The register's everyday operations."));
    // Lets options follow the command and its arguments, as in "cash-in 1500.00 --yes".
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QList<QCommandLineOption> &options = commandline::options();
    parser.addOptions(options);
    // A failure is an error object on stdout too, even one of the options themselves.
    setJsonErrors(app.arguments().contains(QStringLiteral("--json")));
    if (!parser.parse(commandline::withNegativeNumbers(app.arguments(), options)))
        return usage(parser.errorText());
    // Now that parsing has succeeded, the parser's view replaces the guess from the raw arguments.
    // They differ when, for example, --json stands after a bare "--" and is therefore an ordinary
    // argument.
    setJsonErrors(parser.isSet(QStringLiteral("json")));

    const QStringList positional = parser.positionalArguments();
    const QString commandName = positional.value(0);
    // Tested before the command name, so that --version and --help work without a command. If both
    // are given, the version wins.
    if (parser.isSet(QStringLiteral("version"))) {
        terminal::out(
            QStringLiteral("%1 %2").arg(kProgram, QCoreApplication::applicationVersion()));
        return ExitDone;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        // With a known command the help is about that command. Without one, or with an unknown
        // name, the general help is printed, and the exit status is ExitDone all the same.
        if (const Command *command = findCommand(commandName)) {
            terminal::out(commandHelp(*command, options));
        } else {
            terminal::out(generalHelp(parser));
        }
        return ExitDone;
    }
    if (commandName.isEmpty())
        return usage(QStringLiteral("no command given"));
    const Command *command = findCommand(commandName);
    if (!command)
        return usage(QStringLiteral("unknown command \"%1\"").arg(commandName));
    jsonoutput::setCommand(command->name);

    int timeoutMs = 0;
    QString error;
    // Read ahead of the fleet branch because fleet needs the timeout as well.
    if (!commandline::readTimeout(parser, &timeoutMs, &error))
        return usage(error);
    const QStringList arguments = positional.mid(1);
    // Leaves before a connection is read, since fleet gets its registers from its file. This is
    // also why fleet has no entry among the runners below.
    if (command->name == QLatin1String("fleet"))
        return runFleet(parser, arguments, timeoutMs);

    KktEndpoint endpoint;
    QString connectionText;
    if (!commandline::readConnection(parser, &endpoint, &connectionText, &error))
        return usage(error);
    QString cashier;
    if (!commandline::readCashier(parser, &cashier, &error))
        return usage(error);
    // Only a POS connection needs a password. The environment is asked first and the terminal
    // second; if both give nothing, the run ends as bad usage before any link is created.
    if (endpoint.kind == KktEndpoint::Pos) {
        endpoint.posPassword = environmentPosPassword();
        if (endpoint.posPassword.isEmpty())
            endpoint.posPassword = terminal::readSecret(QStringLiteral("POS password: "));
        if (endpoint.posPassword.isEmpty())
            return usage(QStringLiteral(
                "--pos needs a password: set QUORVAN_POS_PASSWORD or run on a terminal"));
        // main has made this call already if the password came from the environment; here it also
        // covers one typed at the terminal. A failure ends the run before the password is used.
        if (!keepOutOfCoreDumps())
            return ExitNoAnswer;
    }

    // Carries all that a runner gets. It points to the parser and the link, both local to this
    // function, so a runner must not keep the context beyond its return.
    CommandContext context;
    context.parser = &parser;
    context.command = command->name;
    context.arguments = arguments;
    context.json = parser.isSet(QStringLiteral("json"));
    context.yes = parser.isSet(QStringLiteral("yes"));
    context.connectionText = connectionText;
    context.cashier = cashier;
    // Covers just the commands whose table row names no argument: "status 5" ends here with a
    // usage error.
    if (command->arguments.isEmpty() && !arguments.isEmpty())
        return usage(
            QStringLiteral("%1 takes no argument \"%2\"").arg(command->name, arguments.first()));

    // Every command of the table except fleet needs an entry under the same name. For a missing
    // one, value() would return an empty std::function, and calling that throws
    // std::bad_function_call. cash-in and cash-out share one function and differ only in the flag.
    const QMap<QString, std::function<int(const CommandContext &)>> runners = {
        {"status", runStatus},
        {"counters", runCounters},
        {"requisites", runRequisites},
        {"shift-open", runShiftOpen},
        {"shift-close", runShiftClose},
        {"x-report", runXReport},
        {"cash-in", [](const CommandContext &c) { return runMoneyOperation(c, true); }},
        {"cash-out", [](const CommandContext &c) { return runMoneyOperation(c, false); }},
        {"settlement-report", runSettlementReport},
        {"time", runTime},
        {"time-set", runTimeSet},
        {"settings-dump", runSettingsDump},
        {"settings-restore", runSettingsRestore},
        {"firmware-upload", runFirmwareUpload},
        {"firmware-download", runFirmwareDownload},
        {"receipt", runReceipt},
        {"correction", runCorrection},
        {"registration", runRegistration},
        {"register", runRegister},
        {"fn-close", runFnClose},
        {"fn-replace", runFnReplace},
        {"ofd-confirmation", runOfdConfirmation},
        {"document", runDocument},
        {"registration-report", runRegistrationReport},
        {"repeat-last", runRepeatLast},
        {"text", runText},
        {"drawer", runDrawer},
        {"display", runDisplay},
        {"settings-get", runSettingsGet},
        {"settings-set", runSettingsSet},
    };

    // Each command opens the link once its arguments have been checked.
    KktLink link(endpoint, timeoutMs);
    context.link = &link;
    // Declared after link and so destroyed before it: no signal can reach the handler, which
    // refers to link, once link is gone.
    TerminationSignals termination;
    bool ending = false;
    QObject::connect(&termination, &TerminationSignals::received, &link,
                     [&link, &ending](int number) {
                         // A second signal while the first is handled changes nothing.
                         if (!std::exchange(ending, true))
                             endOnSignal(link, number);
                     });
    // The runner's result becomes the exit status of the process. The link is closed after it,
    // whatever the result.
    const int code = runners.value(command->name)(context);
    link.close();
    return code;
}

// The steps depend on their order: the log's file pattern and the choice of standard error are set
// before the first line is logged, and the begin line is written before the arguments are parsed,
// so that a bad command line is logged too.
int main(int argc, char *argv[])
{
    // Held from here on, whatever the command.
    if (!environmentPosPassword().isEmpty() && !keepOutOfCoreDumps())
        return ExitNoAnswer;
    QCoreApplication app(argc, argv);
    // The window's name: both programs share rarud-pos.ini and the log directory.
    QCoreApplication::setApplicationName(QStringLiteral("quorvan"));
    QCoreApplication::setApplicationVersion(quorvanVersionText());
    // Registers the compiled-in resources explicitly, as Qt requires when they are linked from a
    // static library. The macro does not work inside a namespace, so it has to stay in a function
    // at global scope.
    Q_INIT_RESOURCE(quorvan);
    // Beside the window's log, in files of its own.
    Logger::instance().setFilePatternAndTimeFormat(cliLogFilePattern(programDataDirectory()),
                                                   QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"));
    // A service's unit asks for its journal.
    if (qEnvironmentVariable("QUORVAN_LOG") == QLatin1String("stderr"))
        Logger::instance().setStandardError(true);
    // A log that cannot be written does not stop the command; a warning on the terminal is enough.
    // With the log on standard error there is no file to test.
    QString reason;
    if (!Logger::instance().isStandardError() && !isLogWritable(&reason))
        terminal::err(QStringLiteral("%1: warning: no log is written: %2").arg(kProgram, reason));
    const LogChannel log(QStringLiteral("cli"));
    // The arguments go through loggedCommandLine first, so the log gets the masked form.
    log.info(QStringLiteral("--- %1 begin: %2").arg(kProgram, loggedCommandLine(app.arguments())));
    const int code = runCommandLine(app);
    // Reached after every return of runCommandLine, usage errors and help included. Only a run
    // ended by a signal does not come here.
    log.info(QStringLiteral("--- %1 end: exit status %2").arg(kProgram).arg(code));
    return code;
}
