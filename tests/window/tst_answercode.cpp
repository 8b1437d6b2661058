// An answer carrying its own request's RequestId with another request's command code: the window
// ends the request without a result and never hands the body to the other page.
#include "quorvanwindow.h"
#include "windowtestsupport.h"

#include <QPlainTextEdit>
#include <QtTest>

// Runs the window against kktsim started with an answer-code fault and checks how a wrongly coded
// answer ends. A row names the fault, the button to press, the lines its own area must show and
// the area of the page the wrong code belongs to. The test presses the button, waits for the fault
// and for the end of the request, then reads both areas and the recorded boxes. The window is
// closed after each row.
class TestAnswerCode : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void otherCodeIsNoAnswer_data();
    void otherCodeIsNoAnswer();
};

void TestAnswerCode::initTestCase()
{
    Q_INIT_RESOURCE(quorvan);
    LogReader::configure(m_dir.path());
}

void TestAnswerCode::cleanup()
{
    closeWindow();
}

void TestAnswerCode::otherCodeIsNoAnswer_data()
{
    // The fault gives the command and then the code to answer with, in decimal, while the window
    // prints hex: 28:25 comes back as 0x1c and 0x19.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QStringList>("expected");
    // the page the answer's code belongs to
    QTest::addColumn<QString>("otherArea");

    // Neither answer has a body, so the other page would show a plain success.
    QTest::newRow("reprint answered as the clock set")
        << "answer-code:28:25"
        << "RPRunB"
        << "RPResultTE"
        << QStringList {"Повторная печать последнего документа...",
                        "Ответ на EXTCMD_POS_REPRINT(0x1c) пришёл с кодом команды "
                        "EXTCMD_POS_SETDATETIME_RESPONSE(0x19)"}
        << "TimeResultTE";
    QTest::newRow("clock read answered as a reprint")
        << "answer-code:22:29"
        << "TimeGetRunB"
        << "TimeResultTE"
        << QStringList {"Получение времени...",
                        "Ответ на EXTCMD_POS_GETDATETIME(0x16) пришёл с кодом команды "
                        "EXTCMD_POS_REPRINT_RESPONSE(0x1d)"}
        << "RPResultTE";
    // The @2 picks the second status request, because connecting already sends one and that one
    // has to be answered normally.
    QTest::newRow("status answered as the counters")
        << "answer-code:2@2:41"
        << "kktRequestGetStatusPushButton"
        << "kktGetStatusProtocol_PlainTextEdit"
        << QStringList {"POS=>KKT - запрос статуса ...",
                        "Ответ на EXTCMD_POS_GETSTATUS(0x2) пришёл с кодом команды "
                        "EXTCMD_POS_GET_KKT_COUNTERS_RESPONSE(0x29)"}
        << "KKTCountersResultLE";
    QTest::newRow("counters answered as the status")
        << "answer-code:40:3"
        << "KKTCountersRunB"
        << "KKTCountersResultLE"
        << QStringList {"Получение счетчиков ККТ...",
                        "Ответ на EXTCMD_POS_GET_KKT_COUNTERS(0x28) пришёл с кодом команды "
                        "EXTCMD_POS_GETSTATUS_RESPONSE(0x3)"}
        << "kktGetStatusProtocol_PlainTextEdit";
}

void TestAnswerCode::otherCodeIsNoAnswer()
{
    QFETCH(QString, fault);
    QFETCH(QString, button);
    QFETCH(QString, area);
    QFETCH(QStringList, expected);
    QFETCH(QString, otherArea);

    QVERIFY(copyFiscalState());
    QVERIFY(connectWindow({"--state", statePath(), "--fault", fault}));
    // Connecting may leave boxes and text behind, so both are emptied before the press; whatever
    // is found later comes from the wrongly coded answer.
    m_boxes->clear();
    auto *other = formWidget<QPlainTextEdit>(*m_window, qPrintable(otherArea));
    other->clear();

    press(qPrintable(button));
    // Waiting for the simulator's fault line first proves that the wrong code was really sent,
    // once, before the end of the request is judged.
    QTRY_VERIFY(simLines(QStringLiteral("[fault answer-code")) == 1);
    QTRY_VERIFY(!m_window->isAnswerAwaited());
    QCOMPARE(lines(qPrintable(area)), expected);
    QCOMPARE(other->toPlainText(), QString());
    QCOMPARE(m_boxes->texts(), QStringList());
}

QTEST_MAIN(TestAnswerCode)
#include "tst_answercode.moc"
