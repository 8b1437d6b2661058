// The status bar says what the window waits for and how the last exchange ended.
#include "commandcodes.h"
#include "kktsimprocess.h"
#include "quorvanwindow.h"
#include "windowtestsupport.h"

#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace ofdfnarm;

class TestStatusBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void waitingThenAnswered();
    void outcomes_data();
    void outcomes();

private:
    void connectTo(const QStringList &faults);
    QString statusText() const { return m_window->statusBar()->currentMessage(); }
    void pressCounters()
    {
        QTest::mouseClick(formWidget<QPushButton>(*m_window, "KKTCountersRunB"), Qt::LeftButton);
    }

    QTemporaryDir m_dir;
    KktSimProcess *m_sim = nullptr;
    QuorvanWindow *m_window = nullptr;
    MessageBoxRecorder *m_boxes = nullptr;
};

void TestStatusBar::initTestCase()
{
    Q_INIT_RESOURCE(quorvan);
    LogReader::configure(m_dir.path());
}

void TestStatusBar::cleanup()
{
    delete m_window;
    delete m_boxes;
    delete m_sim;
    m_window = nullptr;
    m_boxes = nullptr;
    m_sim = nullptr;
}

void TestStatusBar::connectTo(const QStringList &faults)
{
    QStringList arguments {"--quiet", "--registered"};
    for (const QString &fault : faults)
        arguments << "--fault" << fault;
    m_sim = new KktSimProcess(arguments);
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorText()));
    m_boxes = new MessageBoxRecorder;
    m_window = new QuorvanWindow;
    QString error;
    QVERIFY(m_window->selectConnection(
        QStringLiteral("tcp:%1:%2").arg(m_sim->host()).arg(m_sim->port()), error));
    QTest::mouseClick(formWidget<QPushButton>(*m_window, "ConnectPushButton"), Qt::LeftButton);
    QTRY_VERIFY(m_window->isKktConnected());
    QTRY_VERIFY(statusText().contains(commandName(EXTCMD_POS_GET_SETTINGS)));
}

void TestStatusBar::waitingThenAnswered()
{
    // The counters answer comes 2.5 s late: the line counts the seconds while it waits.
    connectTo({"delay:40:2500"});
    pressCounters();
    const QString waiting
        = QStringLiteral("Ожидание ответа на %1: ").arg(commandName(EXTCMD_POS_GET_KKT_COUNTERS));
    QCOMPARE(statusText(), waiting + QStringLiteral("0 с"));
    QTRY_COMPARE_WITH_TIMEOUT(statusText(), waiting + QStringLiteral("1 с"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->isResponseProcessed(), 15000);
    const QRegularExpression answered(
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d %1: ответ получен \\(\\d+ с\\)$")
            .arg(QRegularExpression::escape(commandName(EXTCMD_POS_GET_KKT_COUNTERS))));
    QVERIFY2(answered.match(statusText()).hasMatch(), qPrintable(statusText()));
}

void TestStatusBar::outcomes_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("outcome");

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
    connectTo({fault});
    pressCounters();
    const QString expected
        = QStringLiteral("%1: %2 (").arg(commandName(EXTCMD_POS_GET_KKT_COUNTERS), outcome);
    QTRY_VERIFY2_WITH_TIMEOUT(statusText().contains(expected), qPrintable(statusText()), 15000);
}

QTEST_MAIN(TestStatusBar)
#include "tst_statusbar.moc"
