// Connecting in RS-232 mode over a socat pty pair, kktsim on the far end.
#include "kktsimprocess.h"
#include "ptypair.h"
#include "quorvanwindow.h"
#include "windowtestsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// Connects the window in RS-232 mode over a pair of joined ptys: the window opens the first end as
// COM3 and the KKT simulator, where a test needs one, answers on the second. The port settings
// reach the window through an ini file, so each test calls writeIni() before it builds its window.
// One test runs a full connection with a page request, and the other two check settings with which
// the port must not be opened. Those two need no simulator and compare the log right after the
// click.
class TestWindowSerial : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void connectOverTheLine();
    void lineUsedByPpp();
    void storedHardwareFlowControlIsRefused();

private:
    // rarud-pos.ini next to the program, COM3 mapped to the first pty.
    bool writeIni(const QString &useppp, int flowControl = 0);

    // Declared before the pty pair and so destroyed after it, which keeps the directory in place
    // while the pair still uses it.
    QTemporaryDir m_dir;
    PtyPair m_pty;
};

void TestWindowSerial::initTestCase()
{
    Q_INIT_RESOURCE(quorvan);
    LogReader::configure(m_dir.path());
    QString error;
    // Without a pty pair there is no line to test, so the whole class is skipped with the reason
    // given.
    if (!m_pty.start(m_dir.path(), &error))
        QSKIP(qPrintable(error));
}

// Writes a complete ini file and returns false if it cannot be opened. The file is truncated, so
// nothing of an earlier test's settings is left.
bool TestWindowSerial::writeIni(const QString &useppp, int flowControl)
{
    QFile ini(QCoreApplication::applicationDirPath() + QStringLiteral("/rarud-pos.ini"));
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The first arg() fills %1 and %2, the second fills %3. writeIni("n", 1) gives flowcontrol=1,
    // useppp=n and com3 set to the first pty.
    ini.write(
        QStringLiteral("[comport]\nbaud=115200\ndatabits=8\nflowcontrol=%3\nparity=0\nport=3\n"
                       "stopbits=1\nuseppp=%1\n\n[devices]\ncom3=%2\n")
            .arg(useppp, m_pty.firstEnd())
            .arg(flowControl)
            .toUtf8());
    return true;
}

void TestWindowSerial::connectOverTheLine()
{
    QVERIFY(writeIni(QStringLiteral("n")));
    // Started before the click, so that the simulator is already listening when the first status
    // request arrives.
    KktSimProcess sim({"--serial", m_pty.secondEnd()});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    MessageBoxRecorder boxes;
    QuorvanWindow window;
    QString error;
    QVERIFY(window.selectConnection(QStringLiteral("com:3"), error));
    QTest::mouseClick(formWidget<QPushButton>(window, "ConnectPushButton"), Qt::LeftButton);
    auto *out = formWidget<QPlainTextEdit>(window, "ConnectResultPlainTextEdit");
    // On a timeout the connection log is printed, which shows how far the exchange got.
    QTRY_VERIFY2_WITH_TIMEOUT(window.isKktConnected(), qPrintable(out->toPlainText()), 10000);

    const QStringList lines
        = plainLines(formWidget<QPlainTextEdit>(window, "ConnectResultPlainTextEdit"));
    // No tunnel stages here: the port is opened and the status request follows directly. The
    // eighth line is the blank one before the description of the KKT.
    QCOMPARE(lines.mid(0, 8),
             QStringList({"COM3 - инициализация подключения", "COM3 - порт открыт",
                          "POS=>KKT - запрос статуса ...", "POS=>KKT - запрос статуса отправлен",
                          "KKT=>POS - статус получен", "POS=>KKT - заводской номер ККТ запрос ...",
                          "KKT=>POS - заводской номер ККТ получен", ""}));
    QVERIFY(lines.contains(QStringLiteral("  ККТ модель:          КТ-2Ф")));
    QVERIFY(lines.contains(QStringLiteral("  ККТ заводской номер: 0010312345678901")));

    // A page request goes over the same line.
    auto *counters = formWidget<QPlainTextEdit>(window, "KKTCountersResultLE");
    // Reads the counters after the connection exchange, which shows that the port stayed open and
    // in step for further requests.
    QTest::mouseClick(formWidget<QPushButton>(window, "KKTCountersRunB"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(
        counters->toPlainText().contains(QStringLiteral("Нарастающий итог:  0.00")), 10000);
    QCOMPARE(boxes.boxes().size(), 0);

    // The second click on the button disconnects, and the state has to change before the click
    // returns.
    QTest::mouseClick(formWidget<QPushButton>(window, "ConnectPushButton"), Qt::LeftButton);
    QVERIFY(!window.isKktConnected());
}

// With useppp=y the line belongs to PPP, so opening the port has to fail. The error goes to the
// connection log, not to a message box.
void TestWindowSerial::lineUsedByPpp()
{
    QVERIFY(writeIni(QStringLiteral("y")));
    MessageBoxRecorder boxes;
    QuorvanWindow window;
    QString error;
    QVERIFY(window.selectConnection(QStringLiteral("com:3"), error));
    QTest::mouseClick(formWidget<QPushButton>(window, "ConnectPushButton"), Qt::LeftButton);
    QCOMPARE(
        plainLines(formWidget<QPlainTextEdit>(window, "ConnectResultPlainTextEdit")),
        QStringList({"COM3 - инициализация подключения",
                     "COM3 - ошибка открытия порта: CComTransport::rs232ConnectionStart() - error: "
                     "unfinished"}));
    QVERIFY(!window.isKktConnected());
    QCOMPARE(boxes.boxes().size(), 0);
}

// flowcontrol=1 matches no combo item, so the current index is -1. The connection must stop on
// that value rather than fall back to another flow control.
void TestWindowSerial::storedHardwareFlowControlIsRefused()
{
    // Hardware flow control has no item on the page, so the combo shows none.
    QVERIFY(writeIni(QStringLiteral("n"), 1));
    MessageBoxRecorder boxes;
    QuorvanWindow window;
    QString error;
    QVERIFY(window.selectConnection(QStringLiteral("com:3"), error));
    QTest::mouseClick(formWidget<QPushButton>(window, "ConnectPushButton"), Qt::LeftButton);
    // This is the whole log: the refusal comes even before the "инициализация подключения" line.
    QCOMPARE(plainLines(formWidget<QPlainTextEdit>(window, "ConnectResultPlainTextEdit")),
             QStringList {"COM3 - сбой инициализации: rs232_flowControl_get_kktId_by_uiId() - "
                          "unexpected input flow control value = -1"});
    QVERIFY(!window.isKktConnected());
}

QTEST_MAIN(TestWindowSerial)
#include "tst_windowserial.moc"
