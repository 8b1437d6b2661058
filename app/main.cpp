#include "logger.h"
#include "programdir.h"
#include "quorvanwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextCodec>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    Q_INIT_RESOURCE(quorvan);

    QApplication app(argc, argv);

    // Beside the program, or in the per-user configuration directory when that is read-only.
    Logger::instance().setFilePatternAndTimeFormat(
        Logger::defaultFilePattern(programDataDirectory()),
        QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"));
    LogChannel global(QStringLiteral("Global"));
    global.info(
        QStringLiteral("========= Quorvan v.%1 =========").arg(QuorvanWindow::programVersion()));
    // The version the tool was made for, not the one it runs on.
    global.info(QStringLiteral("Qt version: %1").arg(QStringLiteral("5.7.0")));

    QCommandLineParser parser;
    parser.addHelpOption();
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

    QuorvanWindow window;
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
    return app.exec();
}
