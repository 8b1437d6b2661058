// The factor test runs shorten the window's waits by, read from the environment.
#include "waitscale.h"

#include <QtTest>

// Puts a factor text into QUORVAN_TEST_TIMING_SCALE row by row and checks what scaledWait() makes
// of 30000 ms. Only a factor that really shortens the wait takes effect: zero, one, negative,
// non-finite and unreadable texts leave 30000.
class TestWaitScale : public QObject
{
    Q_OBJECT

private slots:
    void scaledWaits_data();
    void scaledWaits();
};

void TestWaitScale::scaledWaits_data()
{
    QTest::addColumn<QByteArray>("scale");
    QTest::addColumn<int>("wait"); // of 30000 ms

    QTest::newRow("3 %") << QByteArray("0.03") << 900;
    QTest::newRow("a half") << QByteArray("0.5") << 15000;
    // 30000 * 1e-300 is far below one millisecond, so the row expects the lower limit of 1 instead
    // of 0.
    QTest::newRow("so small the wait would be 0: 1 ms") << QByteArray("1e-300") << 1;
    QTest::newRow("unset") << QByteArray() << 30000;
    QTest::newRow("not a number") << QByteArray("nan") << 30000;
    QTest::newRow("negative not a number") << QByteArray("-nan") << 30000;
    QTest::newRow("infinite") << QByteArray("inf") << 30000;
    QTest::newRow("1e300") << QByteArray("1e300") << 30000;
    QTest::newRow("zero") << QByteArray("0") << 30000;
    QTest::newRow("one: not shorter") << QByteArray("1") << 30000;
    QTest::newRow("negative") << QByteArray("-0.5") << 30000;
    QTest::newRow("text") << QByteArray("fast") << 30000;
}

void TestWaitScale::scaledWaits()
{
    QFETCH(QByteArray, scale);
    QFETCH(int, wait);
    // The null array of the "unset" row removes the variable. Each row sets or removes it, so
    // nothing carries over from the row before.
    if (scale.isNull())
        qunsetenv("QUORVAN_TEST_TIMING_SCALE");
    else
        qputenv("QUORVAN_TEST_TIMING_SCALE", scale);
    QCOMPARE(scaledWait(30000), wait);
}

QTEST_GUILESS_MAIN(TestWaitScale)
#include "tst_waitscale.moc"
