#include "programdir.h"
#include "quorvanversion.h"
#include "simfaults.h"
#include "simmodel.h"
#include "simserver.h"
#include "simservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A signal ends the event loop, so the serial line is closed and its lock file removed.
int g_quitPipe[2] = {-1, -1};
volatile sig_atomic_t g_quitSignal = 0;

void quitOnSignal(int signal)
{
    g_quitSignal = signal;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_quitPipe[1], &byte, 1);
}

void quitAppOnSignals(QCoreApplication *app)
{
    if (::pipe2(g_quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_quitPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, &QCoreApplication::quit);
    struct sigaction action = {};
    action.sa_handler = quitOnSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace

namespace {

const int kExitUsage = 1;
const int kExitUnavailable = 2;
const int kExitRefused = 3;

// Hands the code back so that main can report and leave in one return statement. The stream's
// destructor flushes the message.
int fail(int code, const QString &text)
{
    QTextStream err(stderr);
    err.setCodec("UTF-8");
    err << "kktsim: " << text << '\n';
    return code;
}

bool parseHostPort(const QString &text, QHostAddress *address, quint16 *port)
{
    // The last colon separates the port, since an IPv6 host has colons of its own: "[::1]:6667"
    // splits into "[::1]" and 6667, and the brackets are then removed.
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    // Refuses a missing colon and an empty host such as ":6667" alike.
    if (colon <= 0)
        return false;
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint value = text.mid(colon + 1).toUInt(&ok, 10);
    // Without the upper bound the cast below would wrap 70000 to port 4464. Port 0 passes and
    // leaves the choice to the system.
    if (!ok || value > 65535)
        return false;
    // setAddress parses numeric addresses only and looks up no names, so "localhost" is mapped by
    // hand to the IPv4 loopback and other host names are refused.
    if (host == QLatin1String("localhost"))
        *address = QHostAddress(QHostAddress::LocalHost);
    else if (!address->setAddress(host))
        return false;
    *port = quint16(value);
    return true;
}

QString helpText()
{
    return QStringLiteral(
               "A simulated KKT with its fiscal drive, answering the register's XML protocol.\n"
               "\n"
               "Every exchange prints one line: time, command, result (and the error code).\n"
               "Without --listen and --serial it listens on 127.0.0.1:6667.\n"
               "\n"
               "Faults (--fault, may be repeated):\n")
        + SimFaults::syntaxHelp()
        + QStringLiteral(
               "\n"
               "Examples:\n"
               "  kktsim\n"
               "  kktsim --listen 127.0.0.1:0 --state day.json --registered\n"
               "  kktsim --serial /dev/pts/5 --factory-number 0010312345678901\n"
               "  kktsim --fault delay:8:2500 --fault split:3:200 --fault 'garbage:\\x00\\xff'\n"
               "  kktsim --fault error:4:21 --fault silent:40 --fault close:*\n"
               "  kktsim --state day.json --swap-fn 9999078900054321\n"
               "\n"
               "Exit codes: 0 normal end, 1 bad arguments, 2 port in use, device or file "
               "unusable, 3 the FN cannot be replaced yet (--swap-fn).");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kktsim"));
    QCoreApplication::setApplicationVersion(quorvanVersionText());

    QCommandLineParser parser;
    parser.setApplicationDescription(helpText());
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption listenOption(
        QStringLiteral("listen"),
        QStringLiteral("Listen for TCP connections on HOST:PORT (port 0: any free port), "
                       "for example 127.0.0.1:6667."),
        QStringLiteral("HOST:PORT"));
    const QCommandLineOption serialOption(
        QStringLiteral("serial"),
        QStringLiteral("Serve the protocol on a serial device, raw XML without framing, "
                       "for example /dev/ttyUSB0 or one end of a socat pty pair."),
        QStringLiteral("DEVICE"));
    const QCommandLineOption stateOption(
        QStringLiteral("state"),
        QStringLiteral(
            "Keep the whole register state in this JSON file, brought up to date after every "
            "change, for example kkt.json. Without it the state lives in memory, or, for an "
            "installed kktsim, in state.json of the per-user data directory "
            "(~/.local/share/kktsim)."),
        QStringLiteral("FILE"));
    const QCommandLineOption factoryOption(
        QStringLiteral("factory-number"),
        QStringLiteral("The KKT factory number (default %1, model KT-2F).")
            .arg(SimModel::kDefaultFactoryNumber),
        QStringLiteral("TEXT"));
    const QCommandLineOption faultOption(
        QStringLiteral("fault"),
        QStringLiteral("Inject a fault, for example delay:8:2500 (see the list above)."),
        QStringLiteral("SPEC"));
    const QCommandLineOption firmwareInOption(
        QStringLiteral("firmware-in"),
        QStringLiteral("Serve this file to firmware downloads, for example fw.bin "
                       "(default: a generated image, or the last upload)."),
        QStringLiteral("FILE"));
    const QCommandLineOption firmwareOutOption(
        QStringLiteral("firmware-out"),
        QStringLiteral("Write uploaded firmware to this file, for example upload.bin "
                       "(default: beside the state file, or memory only)."),
        QStringLiteral("FILE"));
    const QCommandLineOption ofdDelayOption(
        QStringLiteral("ofd-delay"),
        QStringLiteral("Seconds of KKT time after which the simulated OFD confirms a document, "
                       "for example 60 (default 5)."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption registeredOption(
        QStringLiteral("registered"),
        QStringLiteral("Start with a registered KKT (fiscal mode) when the state has no "
                       "registration yet."));
    const QCommandLineOption quietOption(QStringLiteral("quiet"),
                                         QStringLiteral("Do not print the exchange lines."));
    const QCommandLineOption printRequestsOption(
        QStringLiteral("print-requests"),
        QStringLiteral("Print every request's body too, on one line with the escapes of "
                       "garbage:TEXT."));
    const QCommandLineOption swapFnOption(
        QStringLiteral("swap-fn"),
        QStringLiteral("Take the closed FN out of the register of --state and put in a new one "
                       "of this factory number, ready for fiscalization, then exit; for "
                       "example 9999078900054321. Refused while the FN is not closed or holds "
                       "documents the OFD has not confirmed. Run it on a stopped kktsim."),
        QStringLiteral("FACTORY_NUMBER"));
    parser.addOptions({listenOption, serialOption, stateOption, factoryOption, faultOption,
                       firmwareInOption, firmwareOutOption, ofdDelayOption, registeredOption,
                       quietOption, printRequestsOption, swapFnOption});
    parser.process(app);

    if (!parser.positionalArguments().isEmpty())
        return fail(
            kExitUsage,
            QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));

    SimFaults faults;
    for (const QString &spec : parser.values(faultOption)) {
        QString error;
        if (!faults.add(spec, &error))
            return fail(kExitUsage, error + QStringLiteral("; see --help"));
    }

    SimModel::Options options;
    options.statePath = parser.value(stateOption);
    if (!parser.isSet(stateOption) && isInstalledProgram()) {
        const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(dataDir);
        options.statePath = dataDir + QStringLiteral("/state.json");
    }
    options.factoryNumber = parser.value(factoryOption);
    options.firmwareOutPath = parser.value(firmwareOutOption);
    options.registered = parser.isSet(registeredOption);
    if (parser.isSet(ofdDelayOption)) {
        bool ok = false;
        options.ofdDelaySeconds = parser.value(ofdDelayOption).toInt(&ok, 10);
        if (!ok || options.ofdDelaySeconds < 0)
            return fail(
                kExitUsage,
                QStringLiteral("invalid --ofd-delay \"%1\"").arg(parser.value(ofdDelayOption)));
    }
    if (parser.isSet(firmwareInOption)) {
        QFile file(parser.value(firmwareInOption));
        if (!file.open(QIODevice::ReadOnly))
            return fail(kExitUnavailable,
                        QStringLiteral("cannot read the firmware file %1: %2")
                            .arg(file.fileName(), file.errorString()));
        options.firmwareImage = file.readAll();
        options.firmwareName = QFileInfo(file.fileName()).fileName();
        options.firmwareFixed = true;
    }

    if (parser.isSet(swapFnOption)) {
        if (options.statePath.isEmpty() || !parser.isSet(stateOption))
            return fail(kExitUsage, QStringLiteral("--swap-fn needs --state FILE"));
        static const QRegularExpression digits(QStringLiteral("^[0-9]{16}\\z"));
        if (!digits.match(parser.value(swapFnOption)).hasMatch())
            return fail(kExitUsage,
                        QStringLiteral("invalid --swap-fn \"%1\", expected the 16 digits "
                                       "of an FN factory number")
                            .arg(parser.value(swapFnOption)));
        if (!QFileInfo::exists(options.statePath))
            return fail(kExitUnavailable,
                        QStringLiteral("no state file %1").arg(options.statePath));
    }

    SimModel model(options);
    QString error;
    if (!model.open(&error))
        return fail(kExitUnavailable, error);
    if (parser.isSet(swapFnOption)) {
        if (!model.replaceFiscalDrive(parser.value(swapFnOption), &error))
            return fail(kExitRefused, error);
        QTextStream out(stdout);
        out.setCodec("UTF-8");
        out << "kktsim: FN " << parser.value(swapFnOption) << " put in, ready for fiscalization\n";
        return 0;
    }

    QTextStream out(stdout);
    out.setCodec("UTF-8");
    SimService service(&model, faults, &out, parser.isSet(quietOption));
    service.setPrintRequests(parser.isSet(printRequestsOption));
    SimServer server(&service);

    const bool listen = parser.isSet(listenOption) || !parser.isSet(serialOption);
    if (listen) {
        const QString endpoint = parser.isSet(listenOption) ? parser.value(listenOption)
                                                            : QStringLiteral("127.0.0.1:6667");
        QHostAddress address;
        quint16 port = 0;
        if (!parseHostPort(endpoint, &address, &port))
            return fail(
                kExitUsage,
                QStringLiteral("invalid --listen \"%1\", expected HOST:PORT").arg(endpoint));
        if (!server.listen(address, port, &error))
            return fail(kExitUnavailable,
                        QStringLiteral("cannot listen on %1: %2").arg(endpoint, error));
        out << "kktsim listening on " << server.serverAddress().toString() << ':'
            << server.serverPort() << '\n';
        out.flush();
    }
    if (parser.isSet(serialOption)) {
        const QString device = parser.value(serialOption);
        if (!server.openSerial(device, &error))
            return fail(kExitUnavailable,
                        QStringLiteral("cannot open the serial device %1: %2").arg(device, error));
        out << "kktsim serving serial device " << device << '\n';
        out.flush();
    }
    quitAppOnSignals(&app);
    const int status = app.exec();
    return g_quitSignal != 0 ? 128 + int(g_quitSignal) : status;
}
