// Connecting over TCP/IP to kktsim, answers at connect time, faults, and answers while connected.
#include "csettings.h"
#include "currentsettings.h"
#include "kktsimprocess.h"
#include "quorvanwindow.h"
#include "windowtestsupport.h"
#include "zebarmresponse.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace ofdfnarm;

namespace {

// Drives a QuorvanWindow through its widgets and compares the lines, message boxes and log entries
// it produces. Tests that need a peer start a KktSimProcess, often with a --fault argument that
// spoils an answer, and join the window to it with connectTo(); others hand an envelope from
// answerEnvelope() straight to slot_kktAnswerReady(). The log is shared between the tests, so
// mark() has to come before the action whose lines sinceMark() is to return. Many waits are
// derived from answerTimeout(), which the timing scale in the environment can shorten.
const QStringList kSimRequisites = {
    "",
    "ККТ подключена",
    "",
    "Реквизиты ККТ",
    "  ККТ модель:          КТ-2Ф",
    "  ККТ версия ПО:       3.5.30",
    "  ККТ заводской номер: 0010312345678901",
    "  ККТ eth0 MAC:        02:4b:4b:54:89:01",
    "  ККТ eth0 IP:         192.168.0.120",
    "  ФН заводской номер:  9999078900012345",
    "  ФН версия ПО:        fn-2.1.4",
};

// Box text when no answer comes within answerTimeout(). connectTimeAnswers() also uses it to tell
// when the box title has to be checked.
const QString kTimeoutText = QStringLiteral("Превышено время ожидания, ККТ не отвечает");
// Box text for a body that does not parse. The rows that expect it also expect the page to stop at
// its last progress line, so the box alone reports this error.
const QString kFormatError = QStringLiteral("Ошибка формата данных");

// Builds the bytes of an answer as slot_kktAnswerReady() takes them. An answer's code is that of
// its request plus one: 3 answers the status request 2, 33 the settings request 32, 41 the
// counters request 40. The error fields keep their defaults, so a nonzero result gives an error
// with code 0 and empty texts.
QByteArray answerEnvelope(quint32 code, const QString &body, int result = 0)
{
    ZebArmResponse response;
    response.setCommandCode(code);
    response.m_result = result;
    response.setBody(body.toUtf8());
    return response.toByteArray();
}

} // namespace

// The tests build their own windows and simulators, so no connection state passes from one to the
// next. The members hold only what reading the log needs.
class TestWindowConnect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void connectAndDisconnect();
    void connectWhereNothingListens();
    void connectTimeAnswers_data();
    void connectTimeAnswers();
    void slowSplitAnswersConnect();
    void lateAnswerIsStillShown();
    void faultsWhileConnected_data();
    void faultsWhileConnected();
    void timeoutIsLogged();
    void lostAnswerIsReportedAtOnce_data();
    void lostAnswerIsReportedAtOnce();
    void resultWithZeroLowByteIsAnError_data();
    void resultWithZeroLowByteIsAnError();
    void factoryNumberRequestNotSent();
    void peerRefusedBeforeConnecting_data();
    void peerRefusedBeforeConnecting();
    void waitingForAnAnswer();
    void eth0Requisites_data();
    void eth0Requisites();
    void modelFromFactoryNumber_data();
    void modelFromFactoryNumber();
    void answersThatDoNotConnect_data();
    void answersThatDoNotConnect();
    void kktErrorLine_data();
    void kktErrorLine();
    void unknownAnswerWhileConnectedIsOnlyLogged();
    void proxyPasswordNeverLogged();
    void answerLogging();
    void rawAnswerLines_data();
    void rawAnswerLines();
    void cashDrawerAnswerIsShownInline();

private:
    void connectTo(QuorvanWindow &window, const KktSimProcess &sim);

    // QTemporaryDir deletes the directory when the test object is destroyed, so the log does not
    // outlive the run.
    QTemporaryDir m_logDir;
    LogReader m_log;
};

void TestWindowConnect::initTestCase()
{
    // Registers the resources by hand, which Qt needs when they are linked in from a static
    // library. It has to happen before a window that uses them is built.
    Q_INIT_RESOURCE(quorvan);
    // Runs before the first test, so that whatever the windows log goes to the directory m_log
    // reads from.
    LogReader::configure(m_logDir.path());
}

// Selects the simulator as TCP peer and clicks the connect button. sim must be started, as its
// port is read here. The function does not wait for the connection, so callers follow it with a
// QTRY check. A failed QVERIFY2 leaves only this function: the click is skipped and the test
// counts as failed, but the caller runs on.
void TestWindowConnect::connectTo(QuorvanWindow &window, const KktSimProcess &sim)
{
    QString error;
    QVERIFY2(
        window.selectConnection(QStringLiteral("tcp:%1:%2").arg(sim.host()).arg(sim.port()), error),
        qPrintable(error));
    QTest::mouseClick(formWidget<QPushButton>(window, "ConnectPushButton"), Qt::LeftButton);
}

// One full round: everything that connecting switches on is checked, then that disconnecting takes
// it back. It also fixes the order of the requests: status first, factory number second,
// requisites after both.
void TestWindowConnect::connectAndDisconnect()
{
    KktSimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    MessageBoxRecorder boxes;
    QuorvanWindow window;
    window.show();
    // Connecting has to clear this text: the clipboard is expected to be empty further down.
    QApplication::clipboard()->setText(QStringLiteral("left over"));

    connectTo(window, sim);
    QTRY_VERIFY(window.isKktConnected());
    auto *out = formWidget<QPlainTextEdit>(window, "ConnectResultPlainTextEdit");
    // The page is compared as a whole, so an added, missing or reordered line fails the test too.
    const QStringList expected = QStringList {
        QStringLiteral("%1 - инициализация подключения").arg(sim.host()),
        "POS=>KKT - запрос статуса ...",
        "POS=>KKT - запрос статуса отправлен",
        "KKT=>POS - статус получен",
        "POS=>KKT - заводской номер ККТ запрос ...",
        "KKT=>POS - заводской номер ККТ получен",
    } + kSimRequisites;
    QCOMPARE(plainLines(out), expected);
    QCOMPARE(boxes.boxes().size(), 0);
    // The model is derived from the factory number 0010312345678901: its fourth and fifth
    // characters, "03", give model 2, printed as КТ-2Ф.
    QCOMPARE(window.kktModel(), 2);
    QCOMPARE(QApplication::clipboard()->text(), QString());

    auto *button = formWidget<QPushButton>(window, "ConnectPushButton");
    auto *tabs = formWidget<QTabWidget>(window, "BaseOPWidget");
    QCOMPARE(button->text(), QStringLiteral("Отключить"));
    for (int i = 0; i < tabs->count(); ++i)
        QVERIFY(tabs->isTabEnabled(i));
    QVERIFY(!formWidget<QWidget>(window, "kktConnectionModeGroupBox")->isEnabled());
    QVERIFY(formWidget<QWidget>(window, "kktRequisitesPrintPushButton")->isEnabled());

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!window.isKktConnected());
    QCOMPARE(button->text(), QStringLiteral("Подключить"));
    // Disconnecting empties the page. connectTimeAnswers() relies on this to tell a disconnect
    // from a new connect run.
    QCOMPARE(out->toPlainText(), QString());
    // Starts at 1 because one page has to stay usable without a connection; tab 0 is not checked.
    for (int i = 1; i < tabs->count(); ++i)
        QVERIFY(!tabs->isTabEnabled(i));
    QVERIFY(formWidget<QWidget>(window, "kktConnectionModeGroupBox")->isEnabled());
    QVERIFY(!formWidget<QWidget>(window, "kktRequisitesPrintPushButton")->isEnabled());
    QCOMPARE(window.kktModel(), 0);
}

void TestWindowConnect::connectWhereNothingListens()
{
    // listen() without a port lets the system choose a free one. Closing the server again leaves a
    // port number where nothing listens, so that connecting to it fails.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();

    MessageBoxRecorder boxes;
    QuorvanWindow window;
    QString error;
    QVERIFY(window.selectConnection(QStringLiteral("tcp:127.0.0.1:%1").arg(port), error));
    QTest::mouseClick(formWidget<QPushButton>(window, "ConnectPushButton"), Qt::LeftButton);

    // Read with no wait after the click: the failed attempt has to be reported before mouseClick()
    // returns.
    const QStringList lines
        = plainLines(formWidget<QPlainTextEdit>(window, "ConnectResultPlainTextEdit"));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("127.0.0.1 - инициализация подключения"));
    QCOMPARE(lines[1], QStringLiteral("POS=>KKT - запрос статуса ..."));
    // Only the start is compared, because the reason of the failure follows the port.
    QVERIFY2(lines[2].startsWith(QStringLiteral("POS=>KKT - ошибка отправки запроса статуса: "
                                                "Ошибка подключения (127.0.0.1:%1 ")
                                     .arg(port)),
             qPrintable(lines[2]));
    // The answer timer was stopped with the failed send: no timeout box follows.
    QTest::qWait(window.answerTimeout() + 300);
    QCOMPARE(boxes.boxes().size(), 0);
    QVERIFY(!window.isKktConnected());
}

// Pairs a simulator fault with the state the connect sequence has to end in. In error, badbody,
// silent and delay the first number is the command code of the request concerned: 2 is the status,
// 32 the settings that hold the factory number.
void TestWindowConnect::connectTimeAnswers_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QStringList>("boxTexts");
    // A %1 in this text is replaced by the answer timeout in seconds, which is known only once the
    // window exists.
    QTest::addColumn<QString>("lastLine");
    // The value isResponseProcessed() must have at the end. It is false for a status that never
    // comes or does not parse, yet true for a settings body that does not parse.
    QTest::addColumn<bool>("processed");

    const QString sent = QStringLiteral("POS=>KKT - запрос статуса отправлен");
    // error:2:77 answers the status with error 77. The page ends with the fields of that error, so
    // no factory number request may follow.
    QTest::newRow("error answer to the status")
        << QStringList {"--fault", "error:2:77"} << false
        << QStringList {"(77 - KKT) Ошибка ККТ 77 (задана симулятором)"}
        << "Ошибка ККТ: code=77 source=KKT category=2 description=Ошибка ККТ 77 (задана "
           "симулятором)"
        << true;
    QTest::newRow("error answer to the factory number")
        << QStringList {"--fault", "error:32:78"} << false
        << QStringList {"(78 - KKT) Ошибка ККТ 78 (задана симулятором)"}
        << "Ошибка ККТ: code=78 source=KKT category=2 description=Ошибка ККТ 78 (задана "
           "симулятором)"
        << true;
    QTest::newRow("status body that does not parse")
        << QStringList {"--fault", "badbody:2"} << false << QStringList {kFormatError} << sent
        << false;
    // The status was accepted here, so the page has moved on by one step and stops at the factory
    // number request.
    QTest::newRow("settings body that does not parse")
        << QStringList {"--fault", "badbody:32"} << false << QStringList {kFormatError}
        << "POS=>KKT - заводской номер ККТ запрос ..." << true;
    // The doubled backslashes pass the escapes to the simulator as text, not as real line end
    // characters.
    QTest::newRow("stray bytes before the answers are dropped")
        << QStringList {"--fault", "garbage:noise\\r\\n"} << true << QStringList()
        << kSimRequisites.last() << true;
    QTest::newRow("late line feeds after the answers are dropped")
        << QStringList {"--fault", "late-tail:300"} << true << QStringList()
        << kSimRequisites.last() << true;
    QTest::newRow("no answer") << QStringList {"--fault", "silent:2"} << false
                               << QStringList {kTimeoutText}
                               << "Нет ответа на EXTCMD_POS_GETSTATUS(0x2) за %1 с" << false;
    // Four pieces 40 ms apart have three gaps, which stretches an answer over 120 ms.
    QTest::newRow("answers split in four pieces") << QStringList {"--fault", "split:4:40"} << true
                                                  << QStringList() << kSimRequisites.last() << true;
    // The status answer is held back by 150 ms, so this row needs an answer timeout above that: a
    // very small timing scale would turn it into a timeout.
    QTest::newRow("slow answer within the timeout")
        << QStringList {"--fault", "delay:2:150"} << true << QStringList() << kSimRequisites.last()
        << true;
}

void TestWindowConnect::connectTimeAnswers()
{
    QFETCH(QStringList, faults);
    QFETCH(bool, connected);
    QFETCH(QStringList, boxTexts);
    QFETCH(QString, lastLine);
    QFETCH(bool, processed);

    KktSimProcess sim(faults);
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    MessageBoxRecorder boxes;
    QuorvanWindow window;
    connectTo(window, sim);

    // Until the sequence ends: connected, or a box reported why not; then nothing more may come.
    QTRY_VERIFY_WITH_TIMEOUT(window.isKktConnected() || !boxes.boxes().isEmpty(),
                             window.answerTimeout() + 3000);
    QTest::qWait(150);
    QCOMPARE(window.isKktConnected(), connected);
    QCOMPARE(boxes.texts(), boxTexts);
    // Only the timeout box has its title checked. first() is that box, since the row that expects
    // it expects no other.
    if (boxTexts.contains(kTimeoutText))
        QCOMPARE(boxes.boxes().first().title, QStringLiteral("Запрос"));
    QCOMPARE(window.isResponseProcessed(), processed);
    // A line that ends in ": " is followed by the parser's own words.
    const QString last
        = plainLines(formWidget<QPlainTextEdit>(window, "ConnectResultPlainTextEdit")).last();
    // Dividing by 1000.0 keeps the fraction: a timeout of 900 ms is shown as 0.9, one of 30000 ms
    // as 30. Rows without %1 are left as they are.
    lastLine.replace(QStringLiteral("%1"), QString::number(window.answerTimeout() / 1000.0));
    if (lastLine.endsWith(QStringLiteral(": ")))
        QVERIFY2(last.startsWith(lastLine), qPrintable(last));
    else
        QCOMPARE(last, lastLine);

    // The window stays usable: the button disconnects, or runs the connect sequence again.
    QTest::mouseClick(formWidget<QPushButton>(window, "ConnectPushButton"), Qt::LeftButton);
    const QStringList again
        = plainLines(formWidget<QPlainTextEdit>(window, "ConnectResultPlainTextEdit"));
    // The click disconnected and emptied the page. plainLines() returns one empty string for an
    // empty page, hence a list with one entry and not an empty list.
    if (connected)
        QCOMPARE(again, QStringList {QString()});
    else
        QCOMPARE(again.first(), QStringLiteral("%1 - инициализация подключения").arg(sim.host()));
    // Holds for both cases: the window has just disconnected, or the new run has only begun and
    // its answers have not been handled yet.
    QVERIFY(!window.isKktConnected());
}

void TestWindowConnect::slowSplitAnswersConnect()
{
    // Every answer comes in twelve pieces 250 ms apart, 2.75 s in all: longer than the read
    // window of one piece, so the window runs with its real answer timeout.
    const QByteArray scale = qgetenv("QUORVAN_TEST_TIMING_SCALE");
    // The variable is gone only while the window is built, and is set again before answerTimeout()
    // is asked. The expected 30000 therefore also shows that the window settles its timeout during
    // construction.
    qunsetenv("QUORVAN_TEST_TIMING_SCALE");
    MessageBoxRecorder boxes;
    QuorvanWindow window;
    qputenv("QUORVAN_TEST_TIMING_SCALE", scale);
    QCOMPARE(window.answerTimeout(), 30000);
    KktSimProcess sim({"--fault", "split:12:250"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));

    connectTo(window, sim);
    // Twelve pieces have eleven gaps, 11 * 250 ms = 2.75 s. Connecting takes two answers, status
    // and factory number, so about 5.5 s pass, well within the limit of 25 s.
    QTRY_VERIFY_WITH_TIMEOUT(window.isKktConnected() || !boxes.boxes().isEmpty(), 25000);
    QCOMPARE(boxes.texts(), QStringList());
    QVERIFY(window.isKktConnected());
    QCOMPARE(plainLines(formWidget<QPlainTextEdit>(window, "ConnectResultPlainTextEdit")).last(),
             kSimRequisites.last());
}

void TestWindowConnect::lateAnswerIsStillShown()
{
    // Built only to learn answerTimeout(), because the simulator needs its delay before it starts.
    // With a timeout of 900 ms the status answer is sent after 1400 ms, 500 ms behind the timeout
    // box.
    QuorvanWindow probe;
    KktSimProcess sim({"--fault", QStringLiteral("delay:2:%1").arg(probe.answerTimeout() + 500)});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    MessageBoxRecorder boxes;
    QuorvanWindow window;
    auto *out = formWidget<QPlainTextEdit>(window, "ConnectResultPlainTextEdit");
    connectTo(window, sim);

    // QTRY_COMPARE gives up after 5 s by default, so this step needs a shortened answer timeout:
    // with the full 30000 ms the box would come too late for it.
    QTRY_COMPARE(boxes.texts(), QStringList {kTimeoutText});
    QVERIFY(window.isTimedOut());
    QVERIFY(!plainLines(out).contains(QStringLiteral("KKT=>POS - статус получен")));
    // The late status answer still leads on through the factory number to a connection, and no
    // second box may appear on the way.
    QTRY_VERIFY_WITH_TIMEOUT(window.isKktConnected(), 5000);
    QVERIFY(plainLines(out).contains(QStringLiteral("KKT=>POS - статус получен")));
    QCOMPARE(boxes.boxes().size(), 1);
}

// The number 40 in these faults is the counters request. The commands of the connect sequence are
// answered normally, so the window connects first and meets the fault afterwards.
void TestWindowConnect::faultsWhileConnected_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("boxTexts");
    QTest::addColumn<QStringList>("countersLines");

    const QString progress = QStringLiteral("Получение счетчиков ККТ...");
    QTest::newRow("counters never answered")
        << "silent:40" << QStringList {kTimeoutText}
        << QStringList {progress, "Нет ответа на EXTCMD_POS_GET_KKT_COUNTERS(0x28) за %1 с"};
    QTest::newRow("counters body that does not parse")
        << "badbody:40" << QStringList {kFormatError} << QStringList {progress};
    // The error text has to appear twice, in the box and on the counters page below a blank line
    // and the heading.
    QTest::newRow("counters answered with an error")
        << "error:40:55" << QStringList {"(55 - KKT) Ошибка ККТ 55 (задана симулятором)"}
        << QStringList {progress, "", "* Ошибка при получении счетчиков ККТ *",
                        "(55 - KKT) Ошибка ККТ 55 (задана симулятором)"};
}

void TestWindowConnect::faultsWhileConnected()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, boxTexts);
    QFETCH(QStringList, countersLines);

    KktSimProcess sim({"--fault", fault});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    MessageBoxRecorder boxes;
    QuorvanWindow window;
    connectTo(window, sim);
    QTRY_VERIFY(window.isKktConnected());

    auto *counters = formWidget<QPlainTextEdit>(window, "KKTCountersResultLE");
    QTest::mouseClick(formWidget<QPushButton>(window, "KKTCountersRunB"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.boxes().isEmpty(), window.answerTimeout() + 3000);
    // Gives a second box or a further line time to show up before the exact comparisons.
    QTest::qWait(100);
    QCOMPARE(boxes.texts(), boxTexts);
    countersLines.replaceInStrings(QStringLiteral("%1"),
                                   QString::number(window.answerTimeout() / 1000.0));
    QCOMPARE(plainLines(counters), countersLines);
    // A counters request that fails in one of these ways must not end the connection.
    QVERIFY(window.isKktConnected());

    // Still usable: the next request is answered (over a new connection if the old one closed).
    auto *status = formWidget<QPlainTextEdit>(window, "kktGetStatusProtocol_PlainTextEdit");
    QTest::mouseClick(formWidget<QPushButton>(window, "kktRequestGetStatusPushButton"),
                      Qt::LeftButton);
    // The status page closes with this marker, so finding it means the answer was shown to its
    // end.
    QTRY_VERIFY(status->toPlainText().contains(QStringLiteral("* Конец *")));
    // The count has not grown: the failed counters request leaves nothing behind that would
    // disturb the status answer.
    QCOMPARE(boxes.boxes().size(), boxTexts.size());
}

void TestWindowConnect::timeoutIsLogged()
{
    KktSimProcess sim({"--fault", "silent:2"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    MessageBoxRecorder boxes;
    QuorvanWindow window;
    m_log.mark();
    connectTo(window, sim);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts(), QStringList {kTimeoutText},
                              window.answerTimeout() + 3000);
    // The log gives the timeout in milliseconds while the page gives seconds: 900 here is 0.9
    // there.
    const QString line = QStringLiteral("WARNING: main: No answer to "
                                        "EXTCMD_POS_GETSTATUS(0x2) within %1 ms\r\n")
                             .arg(window.answerTimeout());
    QVERIFY2(m_log.sinceMark().contains(line), qPrintable(m_log.sinceMark().right(1500)));
}

// close:N makes the simulator close the connection instead of answering command N. connectFirst is
// true only for the counters, because commands 2 and 32 belong to the connect sequence itself and
// the window never gets connected.
void TestWindowConnect::lostAnswerIsReportedAtOnce_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("connectFirst");
    QTest::addColumn<QString>("area");
    // %1 takes the reason. For the counters it is added to the progress line itself, while the
    // connect rows have a line of their own for it.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("command");

    QTest::newRow("status at connect time") << "close:2" << false << "ConnectResultPlainTextEdit"
                                            << "POS=>KKT - ответ на запрос статуса не получен: %1"
                                            << "EXTCMD_POS_GETSTATUS(0x2)";
    QTest::newRow("factory number at connect time")
        << "close:32" << false << "ConnectResultPlainTextEdit"
        << "POS=>KKT - заводской номер ККТ не получен: %1"
        << "EXTCMD_POS_GET_SETTINGS(0x20)";
    QTest::newRow("counters while connected") << "close:40" << true << "KKTCountersResultLE"
                                              << "Получение счетчиков ККТ... %1"
                                              << "EXTCMD_POS_GET_KKT_COUNTERS(0x28)";
}

void TestWindowConnect::lostAnswerIsReportedAtOnce()
{
    QFETCH(QString, fault);
    QFETCH(bool, connectFirst);
    QFETCH(QString, area);
    QFETCH(QString, line);
    QFETCH(QString, command);

    KktSimProcess sim({"--fault", fault});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    MessageBoxRecorder boxes;
    QuorvanWindow window;
    auto *out = formWidget<QPlainTextEdit>(window, qPrintable(area));
    connectTo(window, sim);
    if (connectFirst) {
        QTRY_VERIFY(window.isKktConnected());
        QTest::mouseClick(formWidget<QPushButton>(window, "KKTCountersRunB"), Qt::LeftButton);
    }
    // The mark comes after the click, so the loss has to be noticed and logged later, from the
    // event loop that the QTRY check below runs.
    m_log.mark();

    // Ends at the open bracket, because what stands inside it is not compared.
    const QString reason = QStringLiteral("Соединение закрыто ККТ до ответа (");
    const QString expected = line.arg(reason);
    QTRY_VERIFY_WITH_TIMEOUT(plainLines(out).last().startsWith(expected), 5000);
    QVERIFY2(m_log.sinceMark().contains(
                 QStringLiteral("WARNING: main: Answer to %1 lost: %2").arg(command, reason)),
             qPrintable(m_log.sinceMark().right(1500)));
    // The answer timer stopped: the page has its line and no timeout box follows.
    QTest::qWait(window.answerTimeout() + 300);
    QCOMPARE(boxes.boxes().size(), 0);
    QVERIFY(!window.isTimedOut());
    // A lost answer leaves the state as it was: a connected window stays connected, and a connect
    // sequence that was cut short does not become a connection.
    QCOMPARE(window.isKktConnected(), connectFirst);
    QVERIFY(plainLines(out).last().startsWith(expected));
    if (connectFirst) {
        // A waiter gives up at once instead of sitting out its whole wait.
        QVERIFY(!window.isResponseProcessed());
        // The request still counts as unanswered, so the wait below cannot succeed by finding it
        // done.
        QElapsedTimer waited;
        waited.start();
        // 120 s are asked for and less than 60 s accepted, a gap wide enough that a slow machine
        // does not blur the result.
        QVERIFY(!window.kktResponseProcessedWait(120000));
        QVERIFY(waited.elapsed() < 60000);
    }
}

// The low byte of these results is 0: 256 is 0x100, 512 is 0x200, and 65536, 0x10000, has even its
// low 16 bits clear. Code that cut the result down to a byte would take them for the 0 of success.
void TestWindowConnect::resultWithZeroLowByteIsAnError_data()
{
    QTest::addColumn<int>("result");
    QTest::newRow("256") << 256;
    QTest::newRow("512") << 512;
    QTest::newRow("65536") << 65536;
}

void TestWindowConnect::resultWithZeroLowByteIsAnError()
{
    QFETCH(int, result);
    // This body is complete and parses, so only the result can make the answer an error.
    const QString status
        = QStringLiteral("<ArmGetStatus><LastCommand>0</LastCommand><LastCommandStatus>0"
                         "</LastCommandStatus><LastCommandExecTime>0</LastCommandExecTime>"
                         "<NetworkInterface>eth0 HWaddr=m inet=i</NetworkInterface>"
                         "<PaperWidth>48</PaperWidth><KKTFWVersion>1.0</KKTFWVersion>"
                         "</ArmGetStatus>");
    MessageBoxRecorder boxes;

    // At connect time the status answer does not lead on to the factory number.
    QuorvanWindow window;
    auto *out = formWidget<QPlainTextEdit>(window, "ConnectResultPlainTextEdit");
    // The window has sent nothing and is not connected, so it treats this answer as the status of
    // a connect sequence. The page must hold the error line alone, without a factory number
    // request.
    window.slot_kktAnswerReady(answerEnvelope(3, status, result));
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(plainLines(out), QStringList {"Ошибка ККТ: code=0 source= category=0 description="});

    // While connected the page shows its error lines, not its success lines.
    KktSimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    connectTo(window, sim);
    QTRY_VERIFY(window.isKktConnected());
    auto *page = formWidget<QPlainTextEdit>(window, "kktGetStatusProtocol_PlainTextEdit");
    // Leaves only the lines of the answer handed in next to be compared.
    page->clear();
    window.slot_kktAnswerReady(answerEnvelope(3, status, result));
    // The recorder is shared by both halves of the test: one box from the unconnected window, one
    // from the connected one.
    QCOMPARE(boxes.boxes().size(), 2);
    // "(0 - ) " is the usual error text with code 0 and with source and description empty.
    QCOMPARE(plainLines(page), QStringList({"", "* Ошибка при получении статуса *", "(0 - ) "}));
}

void TestWindowConnect::factoryNumberRequestNotSent()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();

    // The connect sequence asks for the factory number while the window is not connected:
    // the connection page, the only one usable, tells that it failed.
    MessageBoxRecorder boxes;
    QuorvanWindow window;
    QString error;
    QVERIFY(window.selectConnection(QStringLiteral("tcp:127.0.0.1:%1").arg(port), error));
    auto *out = formWidget<QPlainTextEdit>(window, "ConnectResultPlainTextEdit");
    // Written by hand because the signal below skips the status step, after which the connect
    // sequence would print this line. The error then has to come second.
    out->appendPlainText(QStringLiteral("POS=>KKT - заводской номер ККТ запрос ..."));
    emit window.signal_kktGetSettingsFactoryNum();
    // The lines are read right after the emit, so the request has to fail within it.
    const QStringList lines = plainLines(out);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[1].startsWith(QStringLiteral("POS=>KKT - ошибка отправки запроса заводского "
                                                "номера ККТ: Ошибка подключения (127.0.0.1:%1 ")
                                     .arg(port)),
             qPrintable(lines[1]));
    // A request that was not sent must not leave the answer timer running, so even after a full
    // timeout there is no box.
    QTest::qWait(window.answerTimeout() + 300);
    QCOMPARE(boxes.boxes().size(), 0);
}

void TestWindowConnect::peerRefusedBeforeConnecting_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("line");

    // %1 is the field's text as typed, even if it is empty or no number; the quotes show where it
    // begins and ends.
    const QString badPort = QStringLiteral("Недопустимый TCP порт ККТ: \"%1\" (допустимо 1-65535)");
    const QString badHost = QStringLiteral("Недопустимый IP адрес ККТ: \"%1\"");
    QTest::newRow("port above 65535") << "127.0.0.1"
                                      << "70000" << badPort.arg("70000");
    QTest::newRow("port 0") << "127.0.0.1"
                            << "0" << badPort.arg("0");
    QTest::newRow("port not a number") << "127.0.0.1"
                                       << "abc" << badPort.arg("abc");
    QTest::newRow("no port") << "127.0.0.1"
                             << "" << badPort.arg("");
    // Labels made of digits would also fit the form of a host name, yet four numbers with one
    // above 255 have to be refused as an address.
    QTest::newRow("octet above 255") << "256.1.1.1"
                                     << "6667" << badHost.arg("256.1.1.1");
    // The text is refused as a whole; it must not be cut down to the valid address at its start.
    QTest::newRow("shell text in the address") << "1.2.3.4;reboot"
                                               << "6667" << badHost.arg("1.2.3.4;reboot");
    QTest::newRow("no address") << ""
                                << "6667" << badHost.arg("");
    // Two dots in a row leave a label of length 0, which a host name cannot have.
    QTest::newRow("empty label") << "kkt..local"
                                 << "6667" << badHost.arg("kkt..local");
}

void TestWindowConnect::peerRefusedBeforeConnecting()
{
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, line);
    MessageBoxRecorder boxes;
    QuorvanWindow window;
    // Fills in the fields as a user would instead of calling selectConnection(), so the check made
    // on connecting has to refuse them.
    formWidget<QRadioButton>(window, "kktConnectionModeTCPIP_RadioButton")->setChecked(true);
    // setChecked() does not emit clicked(), so the change to TCP/IP is applied by a direct call
    // before the fields are filled in.
    window.connectTypeChange();
    formWidget<QLineEdit>(window, "kktIPAddressLineEdit")->setText(host);
    formWidget<QLineEdit>(window, "kktTCPport_LineEdit")->setText(port);
    m_log.mark();
    QTest::mouseClick(formWidget<QPushButton>(window, "ConnectPushButton"), Qt::LeftButton);
    QCOMPARE(plainLines(formWidget<QPlainTextEdit>(window, "ConnectResultPlainTextEdit")),
             QStringList {line});
    QVERIFY(m_log.sinceMark().contains(QStringLiteral("WARNING: main: ") + line));
    // The refusal has to come before anything is sent, so the log holds no entry about sent data.
    QVERIFY(!m_log.sinceMark().contains(QStringLiteral("Send data")));

    // A request sent some other way is refused the same, with nothing on the wire.
    QString error;
    QVERIFY(!window.kktSendRequest(QByteArray("<x/>"), error, true));
    QCOMPARE(error, line);
    // Neither the click nor the direct request may have started the answer timer; a whole timeout
    // passes without a box.
    QTest::qWait(window.answerTimeout() + 300);
    QCOMPARE(boxes.boxes().size(), 0);
}

void TestWindowConnect::waitingForAnAnswer()
{
    KktSimProcess sim({"--fault", "silent:40"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    MessageBoxRecorder boxes;
    QuorvanWindow window;
    connectTo(window, sim);
    QTRY_VERIFY(window.isKktConnected());

    QTest::mouseClick(formWidget<QPushButton>(window, "KKTCountersRunB"), Qt::LeftButton);
    QElapsedTimer elapsed;
    elapsed.start();
    // A silent KKT, unlike a closed connection, does not end the wait early: it uses up its 200 ms
    // and returns false.
    QVERIFY(!window.kktResponseProcessedWait(200));
    QVERIFY(elapsed.elapsed() >= 200);

    // Once the counters' wait has ended, the next request is sent and its answer awaited.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts(), QStringList {kTimeoutText},
                              window.answerTimeout() + 3000);
    // Drops the expected timeout box, so that the count of 0 at the end covers the status request
    // alone.
    boxes.clear();
    QTest::mouseClick(formWidget<QPushButton>(window, "kktRequestGetStatusPushButton"),
                      Qt::LeftButton);
    // When this returns true the answer has already been shown, so the page is checked without a
    // further wait.
    QVERIFY(window.kktResponseProcessedWait(5000));
    QVERIFY(formWidget<QPlainTextEdit>(window, "kktGetStatusProtocol_PlainTextEdit")
                ->toPlainText()
                .contains(QStringLiteral("* Конец *")));
    QCOMPARE(boxes.boxes().size(), 0);
}

// The text lists interfaces separated by commas, each a name followed by key=value words. Only the
// eth0 entry is used. An empty expected value means that the requisites line ends after its label.
void TestWindowConnect::eth0Requisites_data()
{
    QTest::addColumn<QString>("networkInterface");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("ip");
    QTest::newRow("eth0 with MAC and IP")
        << "lo inet=127.0.0.1,eth0 HWaddr=00:11:22:33:44:55 inet=10.0.0.7"
        << "00:11:22:33:44:55"
        << "10.0.0.7";
    QTest::newRow("eth0 with the MAC only") << "eth0 HWaddr=00:11:22:33:44:55"
                                            << "00:11:22:33:44:55"
                                            << "";
    QTest::newRow("no eth0 entry") << "lo inet=127.0.0.1,wlan0 HWaddr=aa inet=1.2.3.4"
                                   << ""
                                   << "";
    // One word too many drops the whole entry, although its MAC and IP are well formed.
    QTest::newRow("four words are ignored") << "eth0 HWaddr=00:11 inet=10.0.0.7 up"
                                            << ""
                                            << "";
    QTest::newRow("eth0 alone") << "eth0"
                                << ""
                                << "";
    // A bad word costs only itself: "HWaddr=a=b" splits into three parts at '=' and is skipped,
    // while the IP of the same entry is still taken.
    QTest::newRow("a value with two '=' is not taken") << "eth0 HWaddr=a=b inet=10.0.0.7"
                                                       << ""
                                                       << "10.0.0.7";
    // Split at each blank, this entry would have six words, three of them empty. They have to be
    // skipped before the words are counted, or the entry would be dropped as too long.
    QTest::newRow("empty parts are skipped") << ",,eth0  HWaddr=m1   inet=i1,,"
                                             << "m1"
                                             << "i1";
}

void TestWindowConnect::eth0Requisites()
{
    QFETCH(QString, networkInterface);
    QFETCH(QString, mac);
    QFETCH(QString, ip);
    QuorvanWindow window;
    const QString body
        = QStringLiteral("<ArmGetStatus><LastCommand>0</LastCommand><LastCommandStatus>0"
                         "</LastCommandStatus><LastCommandExecTime>0</LastCommandExecTime>"
                         "<NetworkInterface>%1</NetworkInterface><PaperWidth>48</PaperWidth>"
                         "<KKTFWVersion>1.0</KKTFWVersion></ArmGetStatus>")
              .arg(networkInterface);
    // Called directly, which handles the status as at connect time without a simulator. The first
    // argument is the result, 0 for success. The window keeps the values, so printKktRequisites()
    // has to come after it.
    QVERIFY(window.processDisconnectedKKTResponse_GetStatus(0, QString(), body));
    QPlainTextEdit target;
    window.printKktRequisites(&target);
    const QStringList lines = plainLines(&target);
    // contains() on a list compares whole lines, so an empty expected value also proves that
    // nothing follows the label.
    QVERIFY(lines.contains(QStringLiteral("  ККТ eth0 MAC:        ") + mac));
    QVERIFY(lines.contains(QStringLiteral("  ККТ eth0 IP:         ") + ip));
    QVERIFY(lines.contains(QStringLiteral("  ККТ версия ПО:       1.0")));
}

void TestWindowConnect::modelFromFactoryNumber_data()
{
    QTest::addColumn<QString>("factoryNumber");
    QTest::addColumn<QString>("modelLine");
    QTest::newRow("03 at the fourth and fifth place") << "0010312345678901"
                                                      << "  ККТ модель:          КТ-2Ф";
    // Three characters have no fourth and fifth place to read. The model falls back to
    // unknown_kkt_model, but the number itself is still kept and printed.
    QTest::newRow("shorter than four characters") << "001"
                                                  << "  ККТ модель:          unknown_kkt_model";
}

void TestWindowConnect::modelFromFactoryNumber()
{
    QFETCH(QString, factoryNumber);
    QFETCH(QString, modelLine);
    QuorvanWindow window;
    // CurrentSettings has to name the kind that the connect sequence asks for; an answer of
    // another kind is dropped, as answersThatDoNotConnect() shows.
    const QString body
        = QStringLiteral("<Settings><CurrentSettings>3</CurrentSettings><KKTSettings>"
                         "<KKTFactoryNumber>%1</KKTFactoryNumber></KKTSettings></Settings>")
              .arg(factoryNumber);
    QVERIFY(window.processDisconnectedKKTResponse_GetSettings(0, QString(), body));
    QPlainTextEdit target;
    window.printKktRequisites(&target);
    QVERIFY(plainLines(&target).contains(modelLine));
    QVERIFY(
        plainLines(&target).contains(QStringLiteral("  ККТ заводской номер: ") + factoryNumber));

    // An error answer to the same request is refused without reading the body.
    QVERIFY(
        !window.processDisconnectedKKTResponse_GetSettings(1, QString(), QStringLiteral("junk")));
}

void TestWindowConnect::answersThatDoNotConnect_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("logLine");

    // Wraps settings of the given kind in an answer with code 33, so that these rows differ only
    // in the kind.
    const auto settings = [](int kind) {
        return answerEnvelope(33, QString::fromUtf8(CSettings(kind).toByteArray()));
    };
    // Before the connection only the status answer, code 3, is expected first. The log names codes
    // in decimal and hex: 41 is 0x29, the counters answer.
    QTest::newRow("another command code")
        << answerEnvelope(41, QStringLiteral("<Anything/>"))
        << "Unexpected answer received - expecting 3(EXTCMD_POS_GETSTATUS_RESPONSE(0x3)) received "
           "41(EXTCMD_POS_GET_KKT_COUNTERS_RESPONSE(0x29))";
    QTest::newRow("settings of another kind")
        << settings(CS_NETWORK) << "Unexpected settings type - expecting CurrentSettings::CS_KKT";
    // This kind is turned down while the settings are read, so the log line differs from the row
    // above, where reading succeeds and the kind is then found to be the wrong one.
    QTest::newRow("settings kind 5 is not read")
        << settings(CS_KKT_REG_NUM) << "Чтения данного параметра не поддерживается *";
    QTest::newRow("settings kinds above 8 are not read")
        << settings(CS_COMPORT) << "Чтения данного параметра не поддерживается *";
}

void TestWindowConnect::answersThatDoNotConnect()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, logLine);
    MessageBoxRecorder boxes;
    QuorvanWindow window;
    m_log.mark();
    window.slot_kktAnswerReady(answer);
    // The text starts behind the log level and runs to the line end: the level is left open, but
    // the message has to be complete.
    QVERIFY2(m_log.sinceMark().contains(QStringLiteral(": main: ") + logLine + "\r\n"),
             qPrintable(m_log.sinceMark().right(2000)));
    QVERIFY(!window.isKktConnected());
    // A dropped answer still counts as processed. Only the log tells of it: there is no box, and
    // the page stays empty.
    QVERIFY(window.isResponseProcessed());
    QCOMPARE(boxes.boxes().size(), 0);
    QCOMPARE(formWidget<QPlainTextEdit>(window, "ConnectResultPlainTextEdit")->toPlainText(),
             QString());
}

void TestWindowConnect::kktErrorLine_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("error fields in their places")
        << 1 << "FN"
        << "Нет бумаги"
        << QStringList {"Ошибка ККТ: code=12 source=FN category=3 description=Нет бумаги"};
    // %3 and %4 look like places for QString::arg(). If the line were filled by chained arg()
    // calls, a later value would land inside the KKT's own text.
    QTest::newRow("placeholders in the KKT's texts are shown as sent")
        << 1 << "src%3"
        << "100%4 done"
        << QStringList {"Ошибка ККТ: code=12 source=src%3 category=3 description=100%4 done"};
    // The error fields are filled in here as well, so the result alone decides whether a line is
    // printed.
    QTest::newRow("a successful answer adds nothing") << 0 << "FN"
                                                      << "Нет бумаги" << QStringList();
}

void TestWindowConnect::kktErrorLine()
{
    QFETCH(int, result);
    QFETCH(QString, source);
    QFETCH(QString, description);
    QFETCH(QStringList, lines);
    QuorvanWindow window;
    ZebArmResponse response;
    response.m_result = result;
    response.m_errorCode = 12;
    response.m_errorCategory = 3;
    response.m_errorSource = source;
    response.m_errorDescription = description;
    QPlainTextEdit target;
    window.printKktError(response, &target);
    // plainLines() returns one empty string for an empty area, so an area without text is turned
    // into an empty list here to match the last row.
    QCOMPARE(target.toPlainText().isEmpty() ? QStringList() : plainLines(&target), lines);
}

void TestWindowConnect::unknownAnswerWhileConnectedIsOnlyLogged()
{
    KktSimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    MessageBoxRecorder boxes;
    QuorvanWindow window;
    connectTo(window, sim);
    QTRY_VERIFY(window.isKktConnected());

    // Every tab's areas, as if each had been shown.
    window.buildTabForms();
    // Collected after the forms are built, or the areas of tabs not yet shown would be absent.
    // Both loops use this list, so the texts before and after line up.
    QList<QPlainTextEdit *> areas = window.findChildren<QPlainTextEdit *>();
    QStringList before;
    for (QPlainTextEdit *area : areas)
        before << area->toPlainText();

    m_log.mark();
    // The window has no handler for code 45. The answer is dropped with a log line, but it counts
    // as processed and the connection stays.
    window.slot_kktAnswerReady(answerEnvelope(45, QStringLiteral("<Anything/>")));
    QVERIFY(window.isResponseProcessed());
    QVERIFY(window.isKktConnected());
    QCOMPARE(boxes.boxes().size(), 0);
    QStringList after;
    for (QPlainTextEdit *area : areas)
        after << area->toPlainText();
    QCOMPARE(after, before);
    QVERIFY(m_log.sinceMark().contains(QStringLiteral("Unknown response code")));
}

void TestWindowConnect::proxyPasswordNeverLogged()
{
    MessageBoxRecorder boxes;
    QuorvanWindow window;
    const QString secret = QStringLiteral("Zx9-secret");
    const QString body
        = QStringLiteral("<Settings><CurrentSettings>0</CurrentSettings><ProxySettings><Type>3"
                         "</Type><HostName>proxy</HostName><Port>3128</Port><User>u</User>"
                         "<Password>%1</Password></ProxySettings></Settings>")
              .arg(secret);
    m_log.mark();
    // The window is not connected and did not ask for these settings; they are logged all the
    // same, and the password has to be masked there too.
    window.slot_kktAnswerReady(answerEnvelope(33, body));
    const QString log = m_log.sinceMark();
    // The answer and its other fields must be in the log, or the absence of the password would
    // prove nothing.
    QVERIFY(log.contains(QStringLiteral("[slot_kktAnswerReady] >> Response data: ")));
    QVERIFY(log.contains(QStringLiteral("<HostName>proxy</HostName>")));
    QVERIFY(!log.contains(secret));
    // The raw data is also logged as hex, so the password is looked for in that form as well.
    QVERIFY(!log.contains(QString::fromLatin1(secret.toUtf8().toHex())));
}

void TestWindowConnect::answerLogging()
{
    MessageBoxRecorder boxes;
    QuorvanWindow window;
    const QString big(150000, QLatin1Char('x'));

    // A firmware download answer is not logged in full.
    m_log.mark();
    window.slot_kktAnswerReady(answerEnvelope(503, QStringLiteral("<Big>%1</Big>").arg(big)));
    QString log = m_log.sinceMark();
    QVERIFY(!log.contains(QStringLiteral(">> Response data: ")));
    // The entry for the call itself is still written, but without the data.
    QVERIFY(log.contains(QStringLiteral("[slot_kktAnswerReady]\r\n")));

    // Other answers are, but the raw lines stop at 100000 bytes.
    m_log.mark();
    window.slot_kktAnswerReady(answerEnvelope(45, QStringLiteral("<Big>%1</Big>").arg(big)));
    log = m_log.sinceMark();
    const int raw = log.indexOf(QStringLiteral("Raw data     (first 100000 bytes): "));
    QVERIFY(raw >= 0);
    // Cut off at the line end, so that the x characters of the uncut response data are not
    // counted.
    const QString rawLine = log.mid(raw, log.indexOf(QLatin1Char('\n'), raw) - raw);
    // The start of the envelope takes up part of the 100000 bytes, so fewer than 100000 of the
    // 150000 x characters fit, but more than 99000 because that start is short.
    QVERIFY(rawLine.count(QLatin1Char('x')) < 100000);
    QVERIFY(rawLine.count(QLatin1Char('x')) > 99000);
    QVERIFY(log.contains(QStringLiteral(">> Response data: ")));
    // The response data has no such limit: the full run of 150000 characters must be there.
    QVERIFY(log.contains(big));
}

void TestWindowConnect::rawAnswerLines_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // The doubled backslashes are meant: the text line shows control bytes as escapes, so the log
    // holds a backslash and a letter or digits instead of the byte.
    QTest::addColumn<QString>("textStart");
    QTest::addColumn<QString>("textEnd");

    // The envelope ends with a line feed; the body holds a \x01.
    QTest::newRow("NUL before the answer")
        << QByteArray("\0", 1) << QByteArray() << "\\0<?xml version="
        << "</ArmResponse>\\n";
    // The length 5 is given because the bytes include a NUL, where a plain C string would end. In
    // the expected text they follow the envelope's own line feed.
    QTest::newRow("control bytes after the answer")
        << QByteArray() << QByteArray("\r\n\x1b\0\x07", 5) << "<?xml version="
        << "</ArmResponse>\\n\\r\\n\\x1b\\0\\x07";
    QTest::newRow("only the answer's own control bytes")
        << QByteArray() << QByteArray() << "<?xml version="
        << "</ArmResponse>\\n";
}

void TestWindowConnect::rawAnswerLines()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QString, textStart);
    QFETCH(QString, textEnd);

    MessageBoxRecorder boxes;
    QuorvanWindow window;
    const QByteArray secret = "Zx9 secret";
    // The escape \x01 ends at the 'x', which is no hex digit, so a single byte 1 stands between
    // "pro" and "xy". The password has an attribute and blanks in its tags and a space in its
    // value, so masking must not depend on the plain spelling of the element.
    const QString body = QStringLiteral("<Settings><ProxySettings><HostName>pro\x01xy</HostName>"
                                        "<Password xml:space=\"preserve\" >%1</Password >"
                                        "</ProxySettings></Settings>")
                             .arg(QString::fromLatin1(secret));
    const QByteArray envelope = answerEnvelope(33, body);
    // The password has to be in the envelope as clear text; otherwise its absence from the log
    // would mean nothing and the replacement below would find nothing to mask.
    QVERIFY(envelope.contains(secret));
    m_log.mark();
    window.slot_kktAnswerReady(before + envelope + after);
    const QString log = m_log.sinceMark();

    // Returns the rest of the log line behind label, without its \r\n, or a null string if the
    // label is not there. With a label of 5 characters at position 10 and the line end at 40, that
    // is 40 - 10 - 5 = 25 characters.
    const auto lineAfter = [&log](const QString &label) {
        const int start = log.indexOf(label);
        return start < 0
            ? QString()
            : log.mid(start + label.size(),
                      log.indexOf(QLatin1String("\r\n"), start) - start - label.size());
    };
    // The hex line holds every byte, the password's only as the mask.
    QByteArray masked = before + envelope + after;
    // The mask is eight stars although this password has ten characters, so the log does not give
    // away its length. Masking comes before the conversion to hex.
    masked.replace(secret, "********");
    QCOMPARE(lineAfter(QStringLiteral("Raw data hex (first 100000 bytes): ")),
             QString::fromLatin1(masked.toHex()));
    const QString text = lineAfter(QStringLiteral("Raw data     (first 100000 bytes): "));
    QVERIFY2(text.startsWith(textStart) && text.endsWith(textEnd), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("<HostName>pro\\x01xy</HostName>")), qPrintable(text));
    // Only the value is replaced; the attribute and the blanks in the tags stay as they were sent.
    QVERIFY(text.contains(QLatin1String("<Password xml:space=\"preserve\" >********</Password >")));
    QVERIFY(!log.contains(QString::fromLatin1(secret)));
    QVERIFY(!log.contains(QString::fromLatin1(secret.toHex())));
}

void TestWindowConnect::cashDrawerAnswerIsShownInline()
{
    KktSimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    MessageBoxRecorder boxes;
    QuorvanWindow window;
    connectTo(window, sim);
    QTRY_VERIFY(window.isKktConnected());

    auto *drawer = formWidget<QPlainTextEdit>(window, "CashDrawerResult");
    // The simulator serves only to get the window connected; both drawer answers are handed in
    // directly. An empty body is enough for success.
    window.slot_kktAnswerReady(answerEnvelope(37, QString()));
    QCOMPARE(plainLines(drawer), QStringList({"", "* Открытие денежного ящика завершено *"}));
    drawer->clear();
    ZebArmResponse failed;
    failed.setCommandCode(37);
    failed.m_result = 5;
    failed.m_errorCode = 9;
    failed.m_errorSource = QStringLiteral("KKT");
    failed.m_errorDescription = QStringLiteral("Ящик не подключен");
    // The line that opening has finished is printed for a failure too, followed by the result 5
    // and the error with its own code 9.
    window.slot_kktAnswerReady(failed.toByteArray());
    // The single box belongs to the failed answer, so the successful one before it showed none.
    QCOMPARE(boxes.texts(), QStringList {"(9 - KKT) Ящик не подключен"});
    QCOMPARE(plainLines(drawer),
             QStringList({"", "* Открытие денежного ящика завершено *", "",
                          "* 5: (9 - KKT) Ящик не подключен *"}));
}

// QTEST_MAIN creates a QApplication here, which the widgets and the clipboard need.
QTEST_MAIN(TestWindowConnect)
#include "tst_windowconnect.moc"
