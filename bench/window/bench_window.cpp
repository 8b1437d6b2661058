// Window figures against kktsim: start-up to a shown window, resident memory after connecting,
// and the time from a button press to the answer's lines on the page.
// Usage: bench_window [ROUNDS]
#include "kktsimprocess.h"
#include "logger.h"
#include "quorvanwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

void printMs(const char *what, std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) { return samples[size_t(q * double(samples.size() - 1))]; };
    std::printf("%-40s median %7.2f ms  p90 %7.2f ms  max %7.2f ms  (%zu runs)\n", what, at(0.5),
                at(0.9), samples.back(), samples.size());
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(quorvan);
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 50;
    QTemporaryDir logs;
    // The user's remembered connection neither shows here nor is overwritten.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    Logger::instance().setFilePatternAndTimeFormat(Logger::defaultFilePattern(logs.path()),
                                                   QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"));
    QuorvanWindow::setMessageBoxFunction([](QWidget *, QMessageBox::Icon, const QString &,
                                            const QString &text, QMessageBox::StandardButtons) {
        std::fprintf(stderr, "bench_window: message box: %s\n", qPrintable(text));
        return QMessageBox::Ok;
    });

    KktSimProcess sim({QStringLiteral("--quiet")});
    if (!sim.start()) {
        std::fprintf(stderr, "bench_window: %s\n", qPrintable(sim.errorText()));
        return 1;
    }

    // Start-up: construction (form, dialogs, client extraction, COM parameters) to exposed.
    std::vector<double> startup;
    for (int i = 0; i < qMin(rounds, 20); ++i) {
        QElapsedTimer timer;
        timer.start();
        QuorvanWindow window;
        window.show();
        if (!waitFor([&] { return window.isVisible() && window.windowHandle()->isExposed(); }))
            return 1;
        startup.push_back(timer.nsecsElapsed() / 1e6);
    }
    printMs("start-up to a shown window", startup);

    QuorvanWindow window;
    window.show();
    QString error;
    window.selectConnection(QStringLiteral("tcp:%1:%2").arg(sim.host()).arg(sim.port()), error);
    auto *connectButton = window.findChild<QPushButton *>(QStringLiteral("ConnectPushButton"));
    std::vector<double> connects;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        connectButton->click(); // disconnects, or disconnects and connects
        if (!window.isKktConnected()) {
            timer.restart();
            connectButton->click();
        }
        if (!waitFor([&] { return window.isKktConnected(); })) {
            std::fprintf(stderr, "bench_window: no connection\n");
            return 1;
        }
        connects.push_back(timer.nsecsElapsed() / 1e6);
    }
    printMs("connect button to requisites", connects);
    std::printf("%-40s %lld kB\n", "resident memory after connecting", residentKb());

    const auto pressToLines
        = [&](const char *button, const char *area, const QString &last, const char *what) {
              auto *push = window.findChild<QPushButton *>(QString::fromLatin1(button));
              auto *out = window.findChild<QPlainTextEdit *>(QString::fromLatin1(area));
              std::vector<double> samples;
              for (int i = 0; i < rounds; ++i) {
                  QElapsedTimer timer;
                  timer.start();
                  push->click();
                  if (!waitFor([&] { return out->toPlainText().contains(last); }))
                      return false;
                  samples.push_back(timer.nsecsElapsed() / 1e6);
              }
              printMs(what, samples);
              return true;
          };
    if (!pressToLines("kktRequestGetStatusPushButton", "kktGetStatusProtocol_PlainTextEdit",
                      QStringLiteral("* Конец *"), "status button to the status lines")
        || !pressToLines("KKTCountersRunB", "KKTCountersResultLE",
                         QStringLiteral("Нарастающий итог иной формой оплаты"),
                         "counters button to the counters lines")) {
        std::fprintf(stderr, "bench_window: no answer lines\n");
        return 1;
    }
    std::printf("%-40s %lld kB\n", "resident memory at the end", residentKb());
    return 0;
}
