#include "logger.h"
#include "programdir.h"
#include "qttranslations.h"
#include "quorvanwindow.h"
#include "terminationsignals.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextCodec>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Before anything can start a child process.
    QuorvanWindow::takePosPasswordFromEnvironment();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    Q_INIT_RESOURCE(quorvan);

    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QuorvanWindow::programVersion());
    // Wayland shells find the menu entry's icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvan"));

    // Before the log is opened: --help and --version write no log lines.
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Service tool for a fiscal cash register (KKT) with its fiscal drive (FN): "
                       "status, fiscal operations, settings and firmware over RS-232, TCP/IP or "
                       "a Linux POS."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption connectOption(
        QStringLiteral("connect"),
        QStringLiteral("Select the connection and connect at start-up: tcp:HOST:PORT, com:N or "
                       "pos:HOST:PORT."),
        QStringLiteral("mode"));
    parser.addOption(connectOption);
    const QCommandLineOption posUserOption(QStringLiteral("pos-user"),
                                           QStringLiteral("The user to log in as on the POS."),
                                           QStringLiteral("user"));
    parser.addOption(posUserOption);
    parser.process(app);

    // Beside the program, or in the per-user configuration directory when that is read-only.
    Logger::instance().setFilePatternAndTimeFormat(
        Logger::defaultFilePattern(programDataDirectory()),
        QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"));
    LogChannel global(QStringLiteral("Global"));
    global.info(
        QStringLiteral("========= Quorvan v.%1 =========").arg(QuorvanWindow::programVersion()));
    // The version the tool was made for, not the one it runs on.
    global.info(QStringLiteral("Qt version: %1").arg(QStringLiteral("5.7.0")));
    QString translationError;
    if (!installQtTranslations(app, translationError))
        global.warning(QStringLiteral("Qt's Russian texts: %1").arg(translationError));

    // Caught from before the window exists: one that comes while it is being built waits in
    // the pipe until the event loop runs.
    TerminationSignals termination;
    QuorvanWindow window;
    // A signal to end closes the window as its close button does (tunnel stopped, client
    // deleted), also from inside a message box or a wait.
    QObject::connect(&termination, &TerminationSignals::received, &window, [&window](int number) {
        LogChannel(QStringLiteral("Global"))
            .info(QStringLiteral("Signal %1 received - closing").arg(number));
        window.close();
        QApplication::quit();
    });
    if (parser.isSet(posUserOption))
        window.setPosUser(parser.value(posUserOption));
    if (parser.isSet(connectOption)) {
        QString error;
        if (!window.selectConnection(parser.value(connectOption), error)) {
            std::fprintf(stderr, "quorvan: --connect: %s\n", qPrintable(error));
            return 2;
        }
        QTimer::singleShot(0, &window, &QuorvanWindow::slot_ConnectPushButton);
    }
    window.show();
    if (qEnvironmentVariableIsSet("QUORVAN_TEST_CLOSE_WHEN_SHOWN")) {
        // For checks of an installed program: print the title of the shown window, then close
        // it the way the operator does.
        QTimer::singleShot(0, &window, [&window] {
            if (window.isVisible())
                std::printf("%s\n", window.windowTitle().toUtf8().constData());
            std::fflush(stdout);
            window.close();
        });
    }
    return app.exec();
}
