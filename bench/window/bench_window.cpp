// The window against kktsim, each page kind beside a raw socket that replays the window's own
// request bytes to the same kktsim in the same run:
//  - start-up from exec to the end of the first painted frame, each in a fresh process, beside
//    a minimal Qt window started the same way; offscreen, and under Xvfb when it is installed;
//  - for status, counters, a receipt (with the status read before it, timed apart as well), a
//    settings read, the print-design chain (three exchanges)
//    and a firmware part: the time from the button to the end of the last paint of the window
//    (every widget the answer changed, flushed) once the page's last line is in, with the
//    page's tab shown, beside the raw exchanges of the same requests; then the page's lines
//    alone put in its area and painted, and the floor: the same lines in a bare
//    QPlainTextEdit set in one call, and in a widget that only draws them.
// The two take turns, and which goes first alternates. Each round gives a ratio (window median
// / raw median over the round's presses); the figures are min / median / max over the rounds.
//
//     build/bench/window/bench_window [ROUNDS [PRESSES [KIND]]]
//
// KIND, a word of a page kind's name ("status", "firmware"), measures only the kinds it names.

#include "additemwidget.h"
#include "benchsupport.h"
#include "firstframe.h"
#include "kktsimprocess.h"
#include "logger.h"
#include "qttranslations.h"
#include "quorvanwindow.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolBox>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The request tag cuts the recorded bytes into envelopes, and the answer tag tells the raw client
// that an exchange is over.
const QByteArray kRequestEnd = "</ArmRequest>";
const QByteArray kAnswerEnd = "</ArmResponse>";

using bench::median;
using bench::Spread;
using bench::spread;
using bench::waitFor;

// Passes the window's connection through to kktsim and keeps every byte the window sent.
class RecordingProxy : public QObject
{
public:
    RecordingProxy(const QString &host, quint16 port)
        : m_host(host)
        , m_port(port)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *client = m_server.nextPendingConnection();
            // A child of the client socket, so the deleteLater() on disconnect removes both ends
            // of the link together.
            auto *upstream = new QTcpSocket(client);
            // On the heap because the lambdas below share it long after this one has returned; it
            // is freed when the client socket is destroyed.
            auto *pending = new QByteArray;
            connect(client, &QObject::destroyed, [pending] { delete pending; });
            connect(client, &QTcpSocket::readyRead, this, [this, client, upstream, pending] {
                const QByteArray bytes = client->readAll();
                // Recorded before it is forwarded, so the record does not depend on the state of
                // the upstream connection.
                m_sent += bytes;
                // The window may send before the upstream socket is connected. Such bytes wait in
                // pending and go out first when it connects, which keeps the stream in order.
                if (upstream->state() == QAbstractSocket::ConnectedState)
                    upstream->write(bytes);
                else
                    *pending += bytes;
            });
            connect(upstream, &QTcpSocket::connected, this, [upstream, pending] {
                upstream->write(*pending);
                pending->clear();
            });
            connect(upstream, &QTcpSocket::readyRead, this,
                    [client, upstream] { client->write(upstream->readAll()); });
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            upstream->connectToHost(m_host, m_port);
        });
    }

    // The system picks a free port, so port() is of use only after this has succeeded.
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return m_server.serverPort(); }
    // The requests sent since the last call, one envelope each.
    QList<QByteArray> takeRequests()
    {
        QList<QByteArray> requests;
        int end;
        // Each envelope runs from the end of the previous one up to and including its end tag, so
        // anything ahead of its root element stays with it. Bytes after the last end tag remain in
        // m_sent for the next call.
        while ((end = m_sent.indexOf(kRequestEnd)) >= 0) {
            requests.append(m_sent.left(end + kRequestEnd.size()));
            m_sent.remove(0, end + kRequestEnd.size());
        }
        return requests;
    }

private:
    QTcpServer m_server;
    QString m_host;
    quint16 m_port;
    QByteArray m_sent;
};

// One page kind: where its button and result area are and what its last line is.
struct PageKind
{
    const char *what;
    const char *tab;
    const char *page; // the tool box page, or nullptr for a tab without one
    const char *button;
    const char *area;
    // Searched for with contains(), so a distinctive part of the line is enough.
    QString lastLine;
};

// Times the window's frames: every paint of the window goes through an update request of its
// top level, which paints what is dirty and flushes it. The press is answered when the page's
// last line has come into the area, or when all its answers have been handled (an area asked
// again shows the same lines, and only what differs changes). The figure is the end of the last
// frame painted from then on before the event loop next waits for something to happen, or the
// end of the handling when nothing was to be painted (a frame a timer brings later, such as the
// status bar's outcome line that it holds back up to 100 ms, is not the answer's).
class FrameWatch : public QObject
{
public:
    FrameWatch(QuorvanWindow *window, QPlainTextEdit *area, const QString &lastLine, int answers)
        : m_window(window)
        , m_area(area)
        , m_lastLine(lastLine)
        , m_answers(answers)
    {
        window->installEventFilter(this);
        // The glib event loop says it is about to block before it delivers the events posted
        // while it handled the last ones (the answer's update request among them): it waits
        // only once none is left.
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this, dispatcher] {
            if (m_doneMs >= 0 && !dispatcher->hasPendingEvents())
                m_settled = true;
        });
        connect(window, &QuorvanWindow::answerHandled, this, [this] {
            if (m_timer && !m_settled && ++m_handled == m_answers && m_doneMs < 0)
                m_doneMs = m_timer->nsecsElapsed() / 1e6;
        });
    }
    ~FrameWatch() override { m_window->removeEventFilter(this); }

    void arm(QElapsedTimer *timer)
    {
        m_timer = timer;
        m_doneMs = -1;
        m_frames = 0;
        m_handled = 0;
        m_settled = false;
        // The area may keep the last press's lines until this answer's come.
        m_revision = m_area->document()->revision();
    }
    bool isDone() const { return m_settled; }
    double doneMs() const { return m_doneMs; }
    // The frames from the press to the figure's end.
    int frames() const { return m_frames; }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::UpdateRequest || m_delivering || !m_timer || m_settled)
            return false;
        m_delivering = true;
        QCoreApplication::sendEvent(watched, event);
        m_delivering = false;
        ++m_frames;
        if (m_doneMs >= 0
            || (m_area->document()->revision() != m_revision
                && m_area->toPlainText().contains(m_lastLine)))
            m_doneMs = m_timer->nsecsElapsed() / 1e6;
        return true;
    }

private:
    QuorvanWindow *m_window;
    QPlainTextEdit *m_area;
    QString m_lastLine;
    int m_answers = 0;
    int m_handled = 0;
    QElapsedTimer *m_timer = nullptr;
    double m_doneMs = -1;
    int m_frames = 0;
    bool m_delivering = false;
    bool m_settled = false;
    int m_revision = 0;
};

// Paints what is dirty in the widget's window now and flushes it, as the next update request
// would.
void paintNow(QWidget *widget)
{
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(widget->window(), &request);
}

// The least a widget of ours could do: draw the lines in the font, nothing else.
class LinesWidget : public QWidget
{
public:
    void setLines(const QStringList &lines)
    {
        m_lines = lines;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().base());
        const QFontMetrics metrics(font());
        int y = metrics.ascent() + 4;
        for (const QString &line : m_lines) {
            if (y - metrics.ascent() > height())
                break;
            painter.drawText(4, y, line);
            y += metrics.lineSpacing();
        }
    }

private:
    QStringList m_lines;
};

// The same requests over one raw socket, each answer read to its end tag.
double rawExchanges(QTcpSocket &socket, const QList<QByteArray> &requests)
{
    QElapsedTimer timer;
    timer.start();
    // The next request goes out only after the previous answer is complete, so a chain of three
    // costs three full round trips.
    for (const QByteArray &request : requests) {
        socket.write(request);
        QByteArray answer;
        while (!answer.contains(kAnswerEnd)) {
            if (!socket.waitForReadyRead(5000))
                return -1;
            answer += socket.readAll();
        }
    }
    return timer.nsecsElapsed() / 1e6;
}

class Bench
{
public:
    Bench(QuorvanWindow &window, KktSimProcess &sim)
        : m_window(window)
        , m_sim(sim)
    {
    }

    bool connectTo(const QString &host, quint16 port)
    {
        auto *button = m_window.findChild<QPushButton *>(QStringLiteral("ConnectPushButton"));
        // The same button connects and disconnects. An open connection is dropped first, so that
        // the click below connects to the newly selected peer.
        if (m_window.isKktConnected())
            button->click();
        QString error;
        if (!m_window.selectConnection(QStringLiteral("tcp:%1:%2").arg(host).arg(port), error)) {
            std::fprintf(stderr, "bench_window: %s\n", qPrintable(error));
            return false;
        }
        button->click();
        return waitFor([&] { return m_window.isKktConnected(); });
    }

    void show(const PageKind &kind)
    {
        auto *tabs = m_window.findChild<QTabWidget *>(QStringLiteral("BaseOPWidget"));
        tabs->setCurrentWidget(m_window.findChild<QWidget *>(QString::fromLatin1(kind.tab)));
        if (kind.page) {
            auto *page = m_window.findChild<QWidget *>(QString::fromLatin1(kind.page));
            // QToolBox puts each page in a scroll area of its own, so the box is not the page's
            // direct parent and has to be looked for further up.
            for (QWidget *up = page->parentWidget(); up; up = up->parentWidget()) {
                if (auto *box = qobject_cast<QToolBox *>(up)) {
                    box->setCurrentWidget(page);
                    break;
                }
            }
        }
        // Scrolled to the result area, as the operator would to read it.
        auto *area = m_window.findChild<QPlainTextEdit *>(QString::fromLatin1(kind.area));
        // Stops at the nearest enclosing scroll area; outer ones are left as they are.
        for (QWidget *up = area->parentWidget(); up; up = up->parentWidget()) {
            if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
                scroll->ensureWidgetVisible(area);
                break;
            }
        }
        waitFor([] { return false; }, 50); // the tab painted before the first press
    }

    // One press: from the click to the end of the window's last frame with the last line in;
    // -1 when it did not come.
    double press(const PageKind &kind, int answers = 0)
    {
        auto *button = m_window.findChild<QPushButton *>(QString::fromLatin1(kind.button));
        auto *area = m_window.findChild<QPlainTextEdit *>(QString::fromLatin1(kind.area));
        FrameWatch watch(&m_window, area, kind.lastLine, answers);
        QElapsedTimer timer;
        watch.arm(&timer);
        timer.start();
        button->click();
        if (!waitFor([&] { return watch.isDone(); })) {
            std::fprintf(stderr, "bench_window: %s: no last line:\n%s\n", kind.what,
                         qPrintable(area->toPlainText().right(400)));
            return -1;
        }
        m_frames.push_back(watch.frames());
        // An upload ends with the register's restart wait, outside the figure.
        if (!waitFor([&] { return !m_window.isFirmwareUploadRunning(); }, 30000))
            return -1;
        // The status bar shows a line at most every 100 ms: an exchange's outcome that came
        // sooner is shown then, in a frame of its own, outside the figure. The next press comes
        // later, as an operator's would, so its own line is shown at once.
        waitFor([] { return false; }, 250);
        return watch.doneMs();
    }

    bool run(const PageKind &kind, const QList<QByteArray> &requests, int rounds, int presses)
    {
        show(kind);
        QTcpSocket raw;
        raw.connectToHost(m_sim.host(), m_sim.port());
        if (!raw.waitForConnected(2000))
            return false;
        std::vector<double> ratios, windowMs, rawMs;
        for (int round = 0; round < rounds; ++round) {
            std::vector<double> w, r;
            for (int i = 0; i < presses; ++i) {
                const bool windowFirst = (round + i) % 2 == 0;
                double a = 0, b = 0;
                if (windowFirst) {
                    a = press(kind, requests.size());
                    b = rawExchanges(raw, requests);
                } else {
                    b = rawExchanges(raw, requests);
                    a = press(kind, requests.size());
                }
                if (a < 0 || b < 0)
                    return false;
                w.push_back(a);
                r.push_back(b);
            }
            windowMs.push_back(median(w));
            rawMs.push_back(median(r));
            ratios.push_back(median(w) / median(r));
        }
        const Spread ratio = spread(ratios), wm = spread(windowMs), rm = spread(rawMs);
        std::printf("%-26s window %6.2f ms  raw %6.2f ms  window/raw %5.2f  (min %5.2f, max "
                    "%5.2f)\n",
                    kind.what, wm.median, rm.median, ratio.median, ratio.min, ratio.max);
        if (QString::fromLatin1(kind.button) == QLatin1String("RRunB") && requests.size() > 1) {
            // A fiscal request goes out after a fresh status: what that reading costs.
            std::vector<double> baseline, request;
            for (int i = 0; i < presses * rounds; ++i) {
                baseline.push_back(rawExchanges(raw, requests.mid(0, 1)));
                request.push_back(rawExchanges(raw, requests.mid(1)));
            }
            std::printf("%-26s   of the raw exchanges, the status read before it: %.2f ms, the "
                        "receipt itself: %.2f ms\n",
                        "", median(baseline), median(request));
        }
        std::printf("%-26s   frames painted per press: %.0f (median)\n", "", median(m_frames));
        m_frames.clear();
        // An area asked again changes only where the lines differ; emptied before each press
        // (outside the figure), every line of the answer is new and painted.
        auto *area = m_window.findChild<QPlainTextEdit *>(QString::fromLatin1(kind.area));
        std::vector<double> emptied, emptiedRaw;
        for (int i = 0; i < presses; ++i) {
            area->clear();
            paintNow(area);
            const double a = press(kind, requests.size());
            const double b = rawExchanges(raw, requests);
            if (a < 0 || b < 0)
                return false;
            emptied.push_back(a);
            emptiedRaw.push_back(b);
        }
        m_frames.clear();
        std::printf("%-26s   the area emptied before each press: window %.2f ms  raw %.2f ms  "
                    "window/raw %.2f\n",
                    "", median(emptied), median(emptiedRaw), median(emptied) / median(emptiedRaw));
        const Floor floor = linesAlone(kind);
        std::printf("%-26s   its lines alone, put in its area and painted: %.2f ms (%.2f x raw); "
                    "floor: bare QPlainTextEdit %.2f ms (%.2f x raw), a widget drawing the lines "
                    "%.2f ms (%.2f x raw)\n",
                    "", floor.area, floor.area / rm.median, floor.bareEdit,
                    floor.bareEdit / rm.median, floor.drawn, floor.drawn / rm.median);
        return true;
    }

    struct Floor
    {
        double area = 0;
        double bareEdit = 0;
        double drawn = 0;
    };

    // The page's text as the last press left it put into its area again and painted with the
    // window's frame, with no exchange: what showing the answer costs there at the least. Then
    // the same lines, at the area's size and font, in a bare QPlainTextEdit set in one call and
    // in a widget that only draws them, each in a window of its own.
    Floor linesAlone(const PageKind &kind)
    {
        auto *area = m_window.findChild<QPlainTextEdit *>(QString::fromLatin1(kind.area));
        const QString text = area->toPlainText();
        const int scroll = area->verticalScrollBar()->value();
        const auto timed = [](QWidget *widget, const std::function<void()> &empty,
                              const std::function<void()> &fill) {
            std::vector<double> samples;
            for (int i = 0; i < 20; ++i) {
                empty();
                paintNow(widget);
                QElapsedTimer timer;
                timer.start();
                fill();
                paintNow(widget);
                samples.push_back(timer.nsecsElapsed() / 1e6);
            }
            return median(samples);
        };
        Floor floor;
        floor.area = timed(
            area, [area] { area->clear(); },
            [&] {
                area->appendPlainText(text);
                area->verticalScrollBar()->setValue(scroll);
            });

        QPlainTextEdit bare;
        bare.setReadOnly(true);
        bare.setFont(area->font());
        bare.resize(area->size());
        bare.show();
        if (!QTest::qWaitForWindowExposed(&bare))
            return floor;
        floor.bareEdit = timed(
            &bare, [&bare] { bare.clear(); },
            [&] {
                bare.setPlainText(text);
                bare.verticalScrollBar()->setValue(scroll);
            });

        LinesWidget drawn;
        drawn.setFont(area->font());
        drawn.resize(area->viewport()->size());
        drawn.show();
        if (!QTest::qWaitForWindowExposed(&drawn))
            return floor;
        const int first = scroll;
        const QStringList lines = text.split(QLatin1Char('\n')).mid(first);
        floor.drawn = timed(
            &drawn, [&drawn] { drawn.setLines({}); }, [&] { drawn.setLines(lines); });
        return floor;
    }

private:
    QuorvanWindow &m_window;
    KktSimProcess &m_sim;
    std::vector<double> m_frames;
};

// Start-up in this fresh process, the way main starts the program: once the first frame of
// the shown window is painted and flushed, "painted" goes to the parent, who timed it from exec.
int firstFrame()
{
    QString translationError;
    installQtTranslations(*qApp, translationError);
    QuorvanWindow window;
    bench::FirstFrame watch(&window);
    window.show();
    return QApplication::exec();
}

// From exec to the child's "painted", in ms; -1 when it failed.
double startOnce(const QString &program, const QStringList &arguments,
                 const QProcessEnvironment &environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    child.start(program, arguments);
    while (!child.canReadLine()) {
        if (!child.waitForReadyRead(30000)) {
            std::fprintf(stderr, "bench_window: %s did not paint\n", qPrintable(program));
            return -1;
        }
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    child.waitForFinished(30000);
    return child.readLine().trimmed() == "painted" ? ms : -1;
}

// An Xvfb of this run's own, on a display it chose; not started when Xvfb is not installed.
class Xvfb
{
public:
    ~Xvfb()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(5000);
        }
    }
    bool start()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty())
            return false;
        m_process.start(program,
                        {QStringLiteral("-displayfd"), QStringLiteral("1"),
                         QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                         QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("1280x1024x24")});
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10000))
                return false;
        }
        m_display = QStringLiteral(":") + QString::fromLatin1(m_process.readLine().trimmed());
        return true;
    }
    QString display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

bool startup(int runs)
{
    const QString minimal
        = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_window_minimal");
    QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QList<QPair<QString, QProcessEnvironment>> platforms
        = {{QStringLiteral("offscreen"), offscreen}};
    Xvfb xvfb;
    if (xvfb.start()) {
        QProcessEnvironment x = QProcessEnvironment::systemEnvironment();
        x.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        x.insert(QStringLiteral("DISPLAY"), xvfb.display());
        platforms.append({QStringLiteral("Xvfb"), x});
    } else {
        std::printf("start-up under Xvfb: not measured, Xvfb is not installed\n");
    }
    for (const auto &platform : platforms) {
        std::vector<double> ours, bare, ratios;
        for (int i = 0; i < runs; ++i) {
            // Which goes first alternates.
            double a = 0, b = 0;
            if (i % 2 == 0) {
                a = startOnce(QCoreApplication::applicationFilePath(),
                              {QStringLiteral("--first-frame")}, platform.second);
                b = startOnce(minimal, {}, platform.second);
            } else {
                b = startOnce(minimal, {}, platform.second);
                a = startOnce(QCoreApplication::applicationFilePath(),
                              {QStringLiteral("--first-frame")}, platform.second);
            }
            if (a < 0 || b < 0)
                return false;
            ours.push_back(a);
            bare.push_back(b);
            ratios.push_back(a / b);
        }
        const Spread r = spread(ratios);
        std::printf("start-up, exec to first frame (%s, %d fresh processes each): window %6.2f ms  "
                    "minimal Qt window %6.2f ms  window/minimal %5.2f  (min %5.2f, max %5.2f)\n",
                    qPrintable(platform.first), runs, median(ours), median(bare), r.median, r.min,
                    r.max);
    }
    return true;
}

void fillReceipt(QuorvanWindow &window)
{
    QTimer::singleShot(0, &window, [&window] {
        auto *dialog = window.findChild<AddItemWidget *>();
        const auto set = [dialog](const char *name, const QString &text) {
            dialog->findChild<QLineEdit *>(QString::fromLatin1(name))->setText(text);
        };
        set("ArtLE", QStringLiteral("1001"));
        set("NameLE", QStringLiteral("Хлеб"));
        set("PriceLE", QStringLiteral("10.00"));
        set("QuantityLE", QStringLiteral("3"));
        set("DiscountLE", QStringLiteral("0"));
        dialog->findChild<QPushButton *>(QStringLiteral("AddB"))->click();
    });
    window.findChild<QPushButton *>(QStringLiteral("RItem_AddB"))->click();
    window.findChild<QLineEdit *>(QStringLiteral("RPaymentCashLE"))
        ->setText(QStringLiteral("50.00"));
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The wait after the last firmware part at 1 % (300 ms).
    qputenv("QUORVAN_TEST_TIMING_SCALE", "0.01");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(quorvan);
    QTemporaryDir dir;
    // The user's remembered connection neither shows here nor is overwritten; rarud-pos.ini
    // and the logs go to the temporary directory.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    qputenv("QUORVAN_DATA_DIR", QFile::encodeName(dir.path()));
    Logger::instance().setFilePatternAndTimeFormat(Logger::defaultFilePattern(dir.path()),
                                                   QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"));
    QuorvanWindow::setMessageBoxFunction([](QWidget *, QMessageBox::Icon icon, const QString &,
                                            const QString &text,
                                            QMessageBox::StandardButtons buttons) {
        if (buttons & QMessageBox::Yes)
            return QMessageBox::Yes;
        if (icon != QMessageBox::Information && !(buttons & QMessageBox::Cancel))
            std::fprintf(stderr, "bench_window: message box: %s\n", qPrintable(text));
        return QMessageBox::Ok;
    });
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (app.arguments().contains(QStringLiteral("--first-frame")))
        return firstFrame();

    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    const int presses = argc > 2 ? qMax(1, atoi(argv[2])) : 20;
    const QString only = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    if (only == QLatin1String("start-up"))
        return startup(qMax(5, rounds * 2)) ? 0 : 1;

    if (QStringLiteral("start-up").contains(only) && !startup(qMax(5, rounds * 2)))
        return 1;

    KktSimProcess sim({QStringLiteral("--quiet"), QStringLiteral("--registered")});
    if (!sim.start()) {
        std::fprintf(stderr, "bench_window: %s\n", qPrintable(sim.errorText()));
        return 1;
    }
    RecordingProxy proxy(sim.host(), sim.port());
    if (!proxy.listen())
        return 1;

    const QString fwFile = dir.filePath(QStringLiteral("fw.bin"));
    {
        QFile out(fwFile);
        // 16 parts of 1024 bytes and the empty one.
        QByteArray bytes(16 * 1024, '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 131 + (i >> 9)) & 0xff);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return 1;
    }

    const QList<PageKind> kinds = {
        {"status", "BaseOPTab", "StatusPage", "kktRequestGetStatusPushButton",
         "kktGetStatusProtocol_PlainTextEdit", QStringLiteral("* Конец *")},
        {"counters", "BaseOPTab", "KKTCountersPage", "KKTCountersRunB", "KKTCountersResultLE",
         QStringLiteral("Нарастающий итог иной формой оплаты")},
        {"receipt", "CashOPTab", "ReceiptPage", "RRunB", "RResultTE", QStringLiteral("* Конец *")},
        {"settings read (network)", "SettingsOPTab", "NetworkPage", "NetworkGetB",
         "NetworkResultTE", QStringLiteral("Способ настройки IP адреса:")},
        {"print-design chain (3)", "SettingsOPTab", "PrintDesignPage", "pushButton_PrintMode_Get",
         "plainTextEdit_PrintParameters_Protocol",
         QStringLiteral("Считана настройка - Перенос наименований")},
        {"firmware, 17 parts", "FirmwareOPTab", nullptr, "FWRunUPB", "FWResultLE",
         QStringLiteral("Запись ПО в ККТ ... передача завершена")},
    };

    QuorvanWindow window;
    // Every tab's form at once: the presses are timed, not the first showing of a tab.
    window.buildTabForms();
    window.show();
    if (!waitFor([&] { return window.windowHandle()->isExposed(); }))
        return 1;
    window.findChild<QLineEdit *>(QStringLiteral("FWFileLE"))->setText(fwFile);
    Bench bench(window, sim);

    // One press of each page through the proxy gives the requests the raw socket replays.
    if (!bench.connectTo(sim.host(), proxy.port())) {
        std::fprintf(stderr, "bench_window: no connection through the recording proxy\n");
        return 1;
    }
    window.findChild<QPushButton *>(QStringLiteral("SORunB"))->click();
    if (!waitFor([&] {
            return window.findChild<QPlainTextEdit *>(QStringLiteral("SOResultTE"))
                ->toPlainText()
                .contains(QStringLiteral("* Конец *"));
        }))
        return 1;
    fillReceipt(window);
    proxy.takeRequests();
    QList<QList<QByteArray>> requests;
    for (const PageKind &kind : kinds) {
        bench.show(kind);
        if (bench.press(kind) < 0)
            return 1;
        requests.append(proxy.takeRequests());
        if (requests.last().isEmpty()) {
            std::fprintf(stderr, "bench_window: %s sent nothing\n", kind.what);
            return 1;
        }
    }

    if (!bench.connectTo(sim.host(), sim.port())) {
        std::fprintf(stderr, "bench_window: no connection\n");
        return 1;
    }
    std::printf("page kind (tab shown)      medians of %d presses, ratio per round over %d "
                "rounds\n",
                presses, rounds);
    for (int i = 0; i < kinds.size(); ++i) {
        if (!QString::fromLatin1(kinds[i].what).contains(only))
            continue;
        const bool firmware = QString::fromLatin1(kinds[i].button) == QLatin1String("FWRunUPB");
        // A firmware upload ends with the register's restart wait; fewer presses do.
        if (!bench.run(kinds[i], requests[i], rounds, firmware ? qMax(1, presses / 4) : presses)) {
            std::fprintf(stderr, "bench_window: %s failed\n", kinds[i].what);
            return 1;
        }
    }
    return 0;
}
