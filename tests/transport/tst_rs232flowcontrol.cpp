/*
 * Checks the two conversions between the flow control ids of the user interface and those of the
 * KKT, and what happens to a value outside their tables. The valid pairs are converted in both
 * directions. An unexpected value must throw a std::runtime_error whose text also ends up in the
 * log as FATAL, so the logger is pointed at a temporary directory before the tests run.
 */
#include "logger.h"
#include "rs232flowcontrol.h"

#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

class Rs232FlowControlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void mapping_data();
    void mapping();
    void unexpectedInput_data();
    void unexpectedInput();

private:
    QTemporaryDir m_dir;
};

void Rs232FlowControlTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    Logger::instance().setFilePatternAndTimeFormat(Logger::defaultFilePattern(m_dir.path()),
                                                   QStringLiteral("hh:mm:ss"));
}

void Rs232FlowControlTest::mapping_data()
{
    QTest::addColumn<int>("uiId");
    QTest::addColumn<int>("kktId");

    QTest::newRow("None is none") << 0 << 0;
    QTest::newRow("Software is id 2") << 1 << 2;
    QTest::newRow("hidden third item is hardware") << 2 << 1;
}

void Rs232FlowControlTest::mapping()
{
    QFETCH(int, uiId);
    QFETCH(int, kktId);

    // The ids 1 and 2 change places, so a value passed on unconverted would select the other kind
    // of flow control.
    QCOMPARE(rs232_flowControl_get_kktId_by_uiId(uiId), kktId);
    QCOMPARE(rs232_flowControl_get_uiId_by_kktId(kktId), uiId);
}

void Rs232FlowControlTest::unexpectedInput_data()
{
    QTest::addColumn<bool>("fromUi");
    QTest::addColumn<int>("input");
    QTest::addColumn<QString>("message");

    QTest::newRow("ui id 3")
        << true << 3
        << "rs232_flowControl_get_kktId_by_uiId() - unexpected input flow control value = 3";
    QTest::newRow("ui id -1")
        << true << -1
        << "rs232_flowControl_get_kktId_by_uiId() - unexpected input flow control value = -1";
    QTest::newRow("kkt id 7 has no blanks around =")
        << false << 7
        << "rs232_flowControl_get_uiId_by_kktId() - unexpected input flow control value=7";
}

void Rs232FlowControlTest::unexpectedInput()
{
    QFETCH(bool, fromUi);
    QFETCH(int, input);
    QFETCH(QString, message);

    // Stays empty if nothing is thrown, so the comparison below fails in that case too.
    QString caught;
    try {
        if (fromUi)
            rs232_flowControl_get_kktId_by_uiId(input);
        else
            rs232_flowControl_get_uiId_by_kktId(input);
    } catch (const std::runtime_error &error) {
        caught = QString::fromUtf8(error.what());
    }
    QCOMPARE(caught, message);

    QFile log(Logger::instance().currentFilePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The log grows from row to row; the value in each message keeps an earlier row's entry from
    // satisfying a later one.
    QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("FATAL: main: ") + message));
}

QTEST_GUILESS_MAIN(Rs232FlowControlTest)
#include "tst_rs232flowcontrol.moc"
