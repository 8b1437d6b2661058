// The status bar says what the window waits for and how the last exchange ended.
#include "commandcodes.h"
#include "exchangestatus.h"
#include "kktsimprocess.h"
#include "quorvanwindow.h"
#include "windowtestsupport.h"

#include <QStatusBar>
#include <QtTest>

using namespace ofdfnarm;

class TestStatusBar : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { closeWindow(); }
    void waitingThenAnswered();
    void outcomes_data();
    void outcomes();
    void quickExchangesShowTheLatest();

private:
    // A registered kktsim with the faults and the window connected to it.
    bool connectTo(const QStringList &faults);
    QString statusText() const { return m_window->statusBar()->currentMessage(); }
    void pressCounters() { press("KKTCountersRunB"); }
};

void TestStatusBar::initTestCase()
{
    Q_INIT_RESOURCE(quorvan);
    LogReader::configure(m_dir.path());
}

bool TestStatusBar::connectTo(const QStringList &faults)
{
    QStringList arguments {"--quiet", "--registered"};
    for (const QString &fault : faults)
        arguments << "--fault" << fault;
    return connectWindow(arguments);
}

void TestStatusBar::waitingThenAnswered()
{
    // The counters answer comes 4 s late: the line counts the seconds while it waits. A starved
    // machine may skip a second, so any later count shows it counting.
    QVERIFY(connectTo({"delay:40:4000"}));
    QTRY_VERIFY(statusText().contains(commandName(EXTCMD_POS_GET_SETTINGS)));
    pressCounters();
    const QRegularExpression waiting(
        QStringLiteral("^Ожидание ответа на %1: (\\d+) с$")
            .arg(QRegularExpression::escape(commandName(EXTCMD_POS_GET_KKT_COUNTERS))));
    const auto secondsWaited = [&] {
        const QRegularExpressionMatch match = waiting.match(statusText());
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    QTRY_VERIFY2(secondsWaited() >= 0, qPrintable(statusText()));
    const int first = secondsWaited();
    QVERIFY2(first < 4, qPrintable(statusText()));
    QTRY_VERIFY_WITH_TIMEOUT(secondsWaited() > first, 10000);
    const QRegularExpression answered(
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d %1: ответ получен \\(\\d+ с\\)$")
            .arg(QRegularExpression::escape(commandName(EXTCMD_POS_GET_KKT_COUNTERS))));
    QTRY_VERIFY2_WITH_TIMEOUT(answered.match(statusText()).hasMatch(), qPrintable(statusText()),
                              15000);
    QVERIFY(m_window->isResponseProcessed());
}

void TestStatusBar::outcomes_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("outcome");

    // In a fault, 40 is the counters command and 77 the error code; connecting uses other commands
    // and so still succeeds.
    QTest::newRow("error answer: its result and error code")
        << "error:40:77"
        << "ответ с ошибкой: Result 1, код ошибки 77";
    QTest::newRow("no answer: the timeout") << "silent:40"
                                            << "нет ответа, превышено время ожидания";
    QTest::newRow("connection closed before the answer") << "close:40"
                                                         << "соединение закрыто до ответа";
    QTest::newRow("unreadable answer") << "badbody:40"
                                       << "ответ не разобран (ошибка формата данных)";
}

void TestStatusBar::outcomes()
{
    QFETCH(QString, fault);
    QFETCH(QString, outcome);
    QVERIFY(connectTo({fault}));
    pressCounters();
    // Stops at the opening bracket, since the seconds after it vary.
    const QString expected
        = QStringLiteral("%1: %2 (").arg(commandName(EXTCMD_POS_GET_KKT_COUNTERS), outcome);
    // The silent row gets its final text when the window's answer timeout runs out, hence the long
    // limit.
    QTRY_VERIFY2_WITH_TIMEOUT(statusText().contains(expected), qPrintable(statusText()), 15000);
}

void TestStatusBar::quickExchangesShowTheLatest()
{
    // Fifty exchanges at once: the line shows the first one's outcome at once (its answer came
    // before its waiting line was due), then only the last one's, not a repaint for each.
    QStatusBar bar;
    ExchangeStatus status(&bar);
    QSignalSpy changes(&bar, &QStatusBar::messageChanged);
    for (int i = 0; i < 50; ++i) {
        status.started(EXTCMD_POS_GETSTATUS);
        status.answered(EXTCMD_POS_GETSTATUS_RESPONSE, i == 49 ? 1 : 0, i == 49 ? 7 : 0);
    }
    QVERIFY2(bar.currentMessage().endsWith(
                 QStringLiteral("%1: ответ получен (0 с)").arg(commandName(EXTCMD_POS_GETSTATUS))),
             qPrintable(bar.currentMessage()));
    QTRY_VERIFY(bar.currentMessage().endsWith(
        QStringLiteral("%1: ответ с ошибкой: Result 1, код ошибки 7 (0 с)")
            .arg(commandName(EXTCMD_POS_GETSTATUS))));
    // The burst itself takes far less than the interval; a stalled machine may let one more
    // through.
    QVERIFY2(changes.count() <= 3, qPrintable(QString::number(changes.count())));
}

QTEST_MAIN(TestStatusBar)
#include "tst_statusbar.moc"
