// Renders the documentation pictures against kktsim: the connected window, the status page and
// one picture per tab with an operation of that tab done.
// Usage: window_screenshots OUTPUT_DIR
#include "exchangestatus.h"
#include "kktsimprocess.h"
#include "quorvanwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBox>

#include <cstdio>
#include <functional>

namespace {

// Polls the condition while keeping the event loop alive, so sockets, timers and repaints go on
// during the wait. The condition is tested before the clock: if it already holds, the function
// returns true without handling any event.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The wait on a condition that is never true serves as a pause during which the window's timers
// still run. The picture format follows from the file name's suffix, and the target directory must
// already exist, as nothing here creates it.
bool save(QWidget &window, const QString &path)
{
    // The status line gives an exchange's outcome up to kShowEveryMs after its answer.
    waitFor([] { return false; }, 2 * ExchangeStatus::kShowEveryMs);
    QApplication::processEvents();
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "window_screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

// Returns 2 for wrong usage, 1 at the first step that fails and 0 once all pictures are written.
// Pictures saved before a failure stay on disk.
int main(int argc, char *argv[])
{
    // Created before the arguments are counted because QApplication removes the options Qt itself
    // understands, such as -platform, from argc and argv.
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(quorvan);
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_screenshots OUTPUT_DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // Both temporary directories and the simulator are declared before the window, so they are
    // destroyed after it and remain available while it shuts down.
    QTemporaryDir logs;
    // The user's remembered connection neither shows here nor is overwritten.
    QTemporaryDir config;
    // Has to be set before the window is created, since Qt on Unix takes the settings directory
    // from this variable.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    Logger::instance().setFilePatternAndTimeFormat(Logger::defaultFilePattern(logs.path()),
                                                   QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"));

    // The register on its default port, as a user sees it.
    KktSimProcess sim({QStringLiteral("--quiet"), QStringLiteral("--registered")},
                      QStringLiteral("127.0.0.1:6667"));
    if (!sim.start()) {
        std::fprintf(stderr, "window_screenshots: %s\n", qPrintable(sim.errorText()));
        return 1;
    }
    QuorvanWindow window;
    // Lets the run go on with nobody there to press a button: the text goes to stderr and the
    // caller gets Ok as the answer.
    QuorvanWindow::setMessageBoxFunction([](QWidget *, QMessageBox::Icon, const QString &,
                                            const QString &text, QMessageBox::StandardButtons) {
        std::fprintf(stderr, "window_screenshots: message box: %s\n", qPrintable(text));
        return QMessageBox::Ok;
    });
    QString error;
    window.selectConnection(QStringLiteral("tcp:%1:%2").arg(sim.host()).arg(sim.port()), error);
    window.show();
    window.findChild<QPushButton *>(QStringLiteral("ConnectPushButton"))->click();
    if (!waitFor([&] { return window.isKktConnected(); })) {
        std::fprintf(stderr, "window_screenshots: the window did not connect\n");
        return 1;
    }
    if (!save(window, out.filePath(QStringLiteral("window-connected.png"))))
        return 1;

    // These strings, like those in the table of shots, are object names of the window's widgets.
    // Rename a widget and its string here has to follow.
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("BaseOPWidget"));
    tabs->setCurrentWidget(window.findChild<QWidget *>(QStringLiteral("BaseOPTab")));
    auto *box = window.findChild<QToolBox *>(QStringLiteral("BaseOPToolBox"));
    box->setCurrentWidget(window.findChild<QWidget *>(QStringLiteral("StatusPage")));
    window.findChild<QPushButton *>(QStringLiteral("kktRequestGetStatusPushButton"))->click();
    auto *status
        = window.findChild<QPlainTextEdit *>(QStringLiteral("kktGetStatusProtocol_PlainTextEdit"));
    // Waits for the closing mark in the text itself, so the picture is not taken while the
    // protocol is still being filled in.
    if (!waitFor([&] { return status->toPlainText().contains(QStringLiteral("* Конец *")); })) {
        std::fprintf(stderr, "window_screenshots: no status answer\n");
        return 1;
    }
    if (!save(window, out.filePath(QStringLiteral("window-status.png"))))
        return 1;

    // One picture per tab: the page shown and its button pressed, the answer's lines in view.
    struct Shot
    {
        const char *file;
        const char *tab;
        const char *page; // empty: the tab has no pages
        const char *button; // empty: nothing pressed
    };
    // The rows run in order against one simulator, so the effect of an earlier row, such as the
    // shift opened by the first, is there for the later ones.
    const Shot shots[] = {
        {"window-tab-cash.png", "CashOPTab", "ShiftOpenPage", "SORunB"},
        {"window-tab-nonfiscal.png", "NonFiscalTab", "NonFiscalPage", "nonFiscalPrint_PushButton"},
        {"window-tab-reports.png", "ReportOPTab", "page_2", "SettlXReportRunB"},
        {"window-tab-service.png", "ServiceOPTab", "RWTimePage", "TimeGetRunB"},
        {"window-tab-settings.png", "SettingsOPTab", "NetworkPage", "NetworkGetB"},
        {"window-tab-firmware.png", "FirmwareOPTab", "", ""},
    };
    for (const Shot &shot : shots) {
        QWidget *tab = window.findChild<QWidget *>(QString::fromLatin1(shot.tab));
        tabs->setCurrentWidget(tab);
        // Looks at the first character, so a row without a page needs an empty string and not a
        // null pointer; the same goes for the button.
        if (*shot.page) {
            // Takes the first tool box found below the tab, whatever its name; the page must
            // belong to that one.
            auto *pages = tab->findChild<QToolBox *>();
            pages->setCurrentWidget(window.findChild<QWidget *>(QString::fromLatin1(shot.page)));
        }
        if (*shot.button) {
            // click() runs directly connected slots before it returns, so the wait starts from the
            // state they leave behind.
            window.findChild<QPushButton *>(QString::fromLatin1(shot.button))->click();
            if (!waitFor([&] { return window.isResponseProcessed(); })) {
                std::fprintf(stderr, "window_screenshots: no answer to %s\n", shot.button);
                return 1;
            }
        }
        if (!save(window, out.filePath(QString::fromLatin1(shot.file))))
            return 1;
    }
    return 0;
}
