// Every request's fate known: one request at a time, answers matched to their requests, late
// and missing answers on the page that sent, and an uncertain fiscal document settled from the
// FN, against kktsim and its faults.
#include "windowtestsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QtTest>

#include <algorithm>

namespace {

// The tests compare window texts with these strings exactly, so a change of wording in the window
// has to be repeated here. They also prove absence: a mistyped success line would let the checks
// that it is not shown pass without proving anything.
const QString kTimeoutText = QStringLiteral("Превышено время ожидания, ККТ не отвечает");
const QString kReceiptDone = QStringLiteral("* Регистрация чека успешна *");
// No function here fills in a sum before pressing the cash buttons, so this line holds only while
// the page offers 184.00 by itself.
const QString kCashInDone
    = QStringLiteral("* Внесение денежных средств в сумме 184.00 выполнено успешно. *");

} // namespace

// Each test starts the window against its own simulator with faults given on the command line,
// presses buttons by object name, then compares what the pages, the message boxes and the
// simulator's log or state say. A fault names a command by its decimal code, so 8 is the receipt,
// 0x8, and 40 the counters, 0x28. An "@N" picks the Nth such command, counted from the connection
// on, so requests sent by start() count too: "lost:4@2" leaves start()'s own shift opening alone
// and hits the next one.
class TestFiscalSettlement : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    // QtTest runs this once, before the first test.
    void initTestCase();
    // QtTest runs this after each test function and after each data row, also when the row failed,
    // so every row may call start() afresh.
    void cleanup();

    void oneRequestAtATime();
    void lateAnswerOnItsPage();
    // QtTest pairs the slots by name: the one ending in _data fills the table, and the other runs
    // once per row.
    void receiptSettled_data();
    void receiptSettled();
    void otherDocumentsSettled_data();
    void otherDocumentsSettled();
    void identifierForms_data();
    void identifierForms();
    void cashOperationSettled_data();
    void cashOperationSettled();
    void duplicateAnswerNotTakenForTheNext();
    void settlingReadingNotSent_data();
    void settlingReadingNotSent();
    void fnCloseAsks();
    void firmwareDownloadEndsByItsOwnTimeout();

private:
    // A registered KKT with its shift open (the registration is document 1, the shift's
    // opening document 2) and one item on the receipt page paid in cash.
    bool start(const QStringList &faults = QStringList());
    // This is the message shown at this moment. It can change while a request is awaited, so tests
    // poll it with QTRY_VERIFY2 instead of reading it once.
    QString statusBarText() const { return m_window->statusBar()->currentMessage(); }
    // Settling takes a timed-out request and then a reading with a timeout of its own, so one
    // answer timeout is too short a wait. With a timeout of 5000 ms this allows 25000 ms.
    int waitMs() const { return m_window->answerTimeout() * 3 + 10000; }
};

void TestFiscalSettlement::initTestCase()
{
    // Qt requires this macro to be used outside any namespace; it registers the resources when
    // they are linked in from a static library.
    Q_INIT_RESOURCE(quorvan);
    LogReader::configure(m_dir.path());
    // The replacement returns an empty file name at once. A real file dialog would wait for a user
    // and hang the test.
    QuorvanWindow::setFileDialogFunction([](QWidget *, bool, const QString &, const QString &,
                                            const QString &) { return QString(); });
}

void TestFiscalSettlement::cleanup()
{
    // A test may end with a request still awaited, as lateAnswerOnItsPage() does, so the window is
    // closed here and not in the tests.
    closeWindow();
}

// Returns false at the first step that fails. QVERIFY cannot be used in a function that returns
// bool, so callers write QVERIFY(start(...)); without it a test would go on with no connection or
// no open shift.
bool TestFiscalSettlement::start(const QStringList &faults)
{
    // State left by an earlier row would carry its documents over, and the numbers expected below,
    // such as 3 for the first receipt, would be wrong.
    QFile::remove(statePath());
    QStringList arguments = {"--state", statePath(), "--registered", "--ofd-delay", "999999999"};
    for (const QString &fault : faults)
        arguments << "--fault" << fault;
    if (!connectWindow(arguments))
        return false;
    // The shift is opened through the window, so this request passes the same path as those under
    // test. Number 2 in its answer confirms that the registration is the only earlier document.
    run("SORunB");
    if (!lines("SOResultTE").contains(QStringLiteral("Номер фискального документа: 2")))
        return false;
    auto *table = formWidget<QTableWidget>(*m_window, "RItem_ListTW");
    // The page is filled directly, cell by column position, so the order of the strings must
    // follow the table's columns. The table takes ownership of the items.
    table->setRowCount(1);
    const QStringList cells = {"5", "Вода", "1.00", "", "1.000", "0.00", "1", ""};
    for (int column = 0; column < cells.size(); ++column)
        table->setItem(0, column, new QTableWidgetItem(cells[column]));
    formWidget<QLineEdit>(*m_window, "RPaymentCashLE")->setText(QStringLiteral("1.00"));
    return true;
}

void TestFiscalSettlement::oneRequestAtATime()
{
    // The delay keeps the counters request open for 1500 ms, and both presses below must happen
    // within that time.
    QVERIFY(start({"delay:40:1500"}));
    press("KKTCountersRunB");
    const QString awaited = QStringLiteral(
        "Ожидается ответ на EXTCMD_POS_GET_KKT_COUNTERS(0x28), запрос не отправлен");

    // Neither sent nor asked about: the page says what is awaited.
    press("RRunB");
    press("CloseFNRunB");
    QCOMPARE(lines("RResultTE"),
             QStringList({"Регистрация чека...", "Регистрация чека... " + awaited}));
    QCOMPARE(lines("CloseFNResultTE"),
             QStringList({"Закрытие ФН...", "Закрытие ФН... " + awaited}));
    // Closing the FN normally asks first, see fnCloseAsks(). No box here means the refusal comes
    // before the question.
    QCOMPARE(m_boxes->texts(), QStringList());
    QTRY_VERIFY2(statusBarText().startsWith(
                     QStringLiteral("Ожидание ответа на EXTCMD_POS_GET_KKT_COUNTERS(0x28)")),
                 qPrintable(statusBarText()));

    // The counters' answer still reaches its page.
    waitForAnswer();
    QVERIFY(lines("KKTCountersResultLE").contains(QStringLiteral("* Счетчики ККТ *")));
    // Checked after the counters' answer has arrived, so a request that was merely queued behind
    // it and sent later has a chance to show up.
    QCOMPARE(simLines("EXTCMD_POS_RECEIPT(0x8)"), 0);
    QCOMPARE(simLines("EXTCMD_POS_FNCLOSE(0x14)"), 0);
    QCOMPARE(m_boxes->texts(), QStringList());
}

void TestFiscalSettlement::lateAnswerOnItsPage()
{
    // The receipt is made at once and answered after the timeout; the status the window sends
    // to settle it is answered after the late receipt answer, within its own timeout.
    const int timeout = QuorvanWindow().answerTimeout();
    QVERIFY(start({QStringLiteral("delay:8:%1").arg(timeout + timeout / 3),
                   QStringLiteral("delay:2@4:%1").arg(timeout / 3)}));
    press("RRunB");
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes->texts(), QStringList {kTimeoutText}, waitMs());
    // The division by 1000.0 keeps fractions: 2500 ms is shown as 2.5 and 6000 ms as 6. value(1)
    // gives an empty string when the line is absent, so the comparison fails instead of crashing.
    QCOMPARE(lines("RResultTE").value(1),
             QStringLiteral("Нет ответа на EXTCMD_POS_RECEIPT(0x8) за %1 с").arg(timeout / 1000.0));

    QTRY_VERIFY_WITH_TIMEOUT(lines("RResultTE")
                                 .contains(QStringLiteral("Проверено по позднему ответу: Документ "
                                                          "сформирован: ФД № 3")),
                             waitMs());
    // The late answer stopped nothing: the status is still awaited, on its own timer.
    QVERIFY2(m_window->isAnswerAwaited(), qPrintable(lines("RResultTE").join('\n')));
    QTRY_VERIFY2(
        statusBarText().startsWith(QStringLiteral("Ожидание ответа на EXTCMD_POS_GETSTATUS(0x2)")),
        qPrintable(statusBarText()));
    const QStringList shown = lines("RResultTE");
    QVERIFY(shown.contains(kReceiptDone));
    QVERIFY(shown.contains(QStringLiteral("Номер фискального документа: 3")));
    // The line goes on with the measured delay, which differs from run to run, so only its
    // beginning is compared.
    QVERIFY(std::any_of(shown.begin(), shown.end(), [](const QString &line) {
        return line.startsWith(QStringLiteral("Поздний ответ на EXTCMD_POS_RECEIPT(0x8) (через "));
    }));

    waitForAnswer();
    QVERIFY(lines("kktGetStatusProtocol_PlainTextEdit")
                .contains(QStringLiteral("    Номер последнего ФД: 3")));
    // Still one box: neither the late answer nor the settling status raised another. The list is
    // cleared so that the check after the next press sees new boxes only.
    QCOMPARE(m_boxes->texts(), QStringList {kTimeoutText});
    m_boxes->clear();

    // Settled: the next receipt is sent without the question.
    press("RRunB");
    QCOMPARE(m_boxes->texts(), QStringList());
    QVERIFY(m_window->isAnswerAwaited());
}

void TestFiscalSettlement::receiptSettled_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QString>("settled");
    // start() leaves document 2 as the last one, so a receipt the register did make is number 3.
    const QString made = QStringLiteral("Проверено по ФН: Документ сформирован: ФД № 3");
    QTest::newRow("never carried out")
        << QStringList {"silent:8"} << QStringLiteral("Проверено по ФН: Документ не сформирован");
    QTest::newRow("carried out, never answered") << QStringList {"lost:8"} << made;
    QTest::newRow("answer with another command code") << QStringList {"answer-code:8:5"} << made;
    QTest::newRow("another command code and no RequestId")
        << QStringList {"answer-code:8:5", "requestid:8:empty"} << made;
    QTest::newRow("another request's RequestId") << QStringList {"requestid:8:wrong"} << made;
    QTest::newRow("damaged answer") << QStringList {"mangle:8"} << made;
    QTest::newRow("body that does not parse, made") << QStringList {"set:8:ShiftNumber:x"} << made;
    QTest::newRow("no document number") << QStringList {"drop:8:FiscalDocNumber"} << made;
    QTest::newRow("another receipt type echoed") << QStringList {"set:8:ReceiptType:2"} << made;
    // After document 2 the next number must be 3. An answer with 77 is not believed, and the FN's
    // own number is shown instead.
    QTest::newRow("a document number that does not follow the last")
        << QStringList {"set:8:FiscalDocNumber:77"} << made;
}

void TestFiscalSettlement::receiptSettled()
{
    QFETCH(QStringList, faults);
    QFETCH(QString, settled);
    QVERIFY(start(faults));
    // The status page shows document 2 before; the reading that settles replaces it.
    run("kktRequestGetStatusPushButton");
    QVERIFY(lines("kktGetStatusProtocol_PlainTextEdit")
                .contains(QStringLiteral("    Номер последнего ФД: 2")));
    press("RRunB");
    QTRY_VERIFY_WITH_TIMEOUT(lines("RResultTE").contains(settled), waitMs());
    QVERIFY(!m_window->hasUncertainFiscalOperation());
    QTRY_VERIFY(!m_window->isAnswerAwaited());
    const QStringList status = lines("kktGetStatusProtocol_PlainTextEdit");
    // Exactly one such line proves that the page was rewritten. Had the reading been appended, the
    // line with 2 from the earlier status would still stand beside the new one.
    QCOMPARE(std::count_if(status.begin(), status.end(),
                           [](const QString &line) {
                               return line.startsWith(QStringLiteral("    Номер последнего ФД:"));
                           }),
             1);
    // The expected number follows from the row: a text ending in "ФД № 3" means the FN moved on to
    // 3, otherwise the receipt was not made and the last document is still 2.
    QVERIFY(status.contains(settled.endsWith(QStringLiteral("ФД № 3"))
                                ? QStringLiteral("    Номер последнего ФД: 3")
                                : QStringLiteral("    Номер последнего ФД: 2")));
    // Never shown as a plain success.
    QVERIFY2(!lines("RResultTE").contains(kReceiptDone), qPrintable(lines("RResultTE").join('\n')));
    QVERIFY(lines("RResultTE").contains(QStringLiteral("Проверка по ФН: запрос статуса...")));
    QTRY_VERIFY(!m_window->isAnswerAwaited());
    // Timeout notices are let through; only a question fails the row, because settling must not
    // need the user's decision.
    for (const MessageBoxRecorder::Box &box : m_boxes->boxes())
        QVERIFY(box.icon != QMessageBox::Question);
}

void TestFiscalSettlement::otherDocumentsSettled_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("before"); // buttons run first; "-NAME" unchecks a box
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("success");
    QTest::addColumn<QString>("settled");
    // Made, unanswered, settled from the FN: document 3, or 4 after the shift's closing.
    const QString made3 = QStringLiteral("Проверено по ФН: Документ сформирован: ФД № 3");
    // Rows that run SCRunB first use up number 3 for the shift's closing, so the document under
    // test becomes 4.
    const QString made4 = QStringLiteral("Проверено по ФН: Документ сформирован: ФД № 4");
    QTest::newRow("shift close with the Z report") << "lost:42" << QStringList() << "SCRunB"
                                                   << "SCResultTE"
                                                   << "* Закрытие смены успешно *" << made3;
    QTest::newRow("shift close without the Z report")
        << "lost:6" << QStringList {"-SCZReportCB"} << "SCRunB"
        << "SCResultTE"
        << "* Закрытие смены успешно *" << made3;
    QTest::newRow("settlement report") << "lost:12" << QStringList() << "SettlRunB"
                                       << "SettlResultTE"
                                       << "* Печать отчёта о состоянии расчетов успешна *" << made3;
    QTest::newRow("correction") << "lost:10" << QStringList() << "CRunB"
                                << "CResultTE"
                                << "* Регистрация чека коррекции успешна *" << made3;
    QTest::newRow("FN close") << "lost:20" << QStringList {"SCRunB"} << "CloseFNRunB"
                              << "CloseFNResultTE"
                              << "* Закрытие ФН успешно *" << made4;
    QTest::newRow("shift open") << "lost:4@2" << QStringList {"SCRunB"} << "SORunB"
                                << "SOResultTE"
                                << "* Открытие смены успешно *" << made4;
    // "=NAME:INDEX" selects an entry of a combo box: "=RegReasonCB:3" sets RegReasonCB to index 3,
    // counted from 0.
    QTest::newRow("registration") << "lost:18"
                                  << QStringList {"SCRunB", "RegParamGetRunB", "=RegReasonCB:3"}
                                  << "RegRunB"
                                  << "RegResultTE"
                                  << "* Регистрация успешна *" << made4;
}

void TestFiscalSettlement::otherDocumentsSettled()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, before);
    QFETCH(QString, button);
    QFETCH(QString, area);
    QFETCH(QString, success);
    QFETCH(QString, settled);
    QVERIFY(start({fault}));
    // The first character selects the kind of step. For "=RegReasonCB:3", mid(1) drops the sign,
    // the first section gives the name and the second the index. A step with no sign is a button,
    // which is pressed and its answer awaited.
    for (const QString &step : before) {
        if (step.startsWith('-'))
            formWidget<QCheckBox>(*m_window, qPrintable(step.mid(1)))->setChecked(false);
        else if (step.startsWith('='))
            formWidget<QComboBox>(*m_window, qPrintable(step.mid(1).section(':', 0, 0)))
                ->setCurrentIndex(step.section(':', 1).toInt());
        else
            run(qPrintable(step));
    }
    // Counted after the preparing steps, since these can make documents too. In the "FN close" row
    // it is 3 here and must be 4 at the end.
    const int documents = simState().value("documents").toArray().size();
    // The reply must be set before the press, because closing the FN asks first and is cancelled
    // on No.
    m_boxes->setReply(QMessageBox::Question, QMessageBox::Yes);
    press(qPrintable(button));
    QTRY_VERIFY2_WITH_TIMEOUT(lines(qPrintable(area)).contains(settled),
                              qPrintable(lines(qPrintable(area)).join('\n')), waitMs());
    QVERIFY(!lines(qPrintable(area)).contains(success));
    QVERIFY(!m_window->hasUncertainFiscalOperation());
    // The register made it: one document more.
    QCOMPARE(simState().value("documents").toArray().size(), documents + 1);
}

void TestFiscalSettlement::identifierForms_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("no RequestId") << "requestid:8:empty";
    QTest::newRow("upper case without braces") << "requestid:8:plain";
}

void TestFiscalSettlement::identifierForms()
{
    // A register that does not echo the identifier, or writes it in another form, still works.
    QFETCH(QString, fault);
    QVERIFY(start({fault}));
    run("RRunB");
    // Only the first four lines are compared, as the answer may print more after the number. The
    // plain success line is expected here, unlike in receiptSettled(): these forms of the
    // identifier are accepted as a match.
    QCOMPARE(
        lines("RResultTE").mid(0, 4),
        QStringList({"Регистрация чека...", "", kReceiptDone, "Номер фискального документа: 3"}));
    QCOMPARE(m_boxes->texts(), QStringList());
    QVERIFY(!m_window->hasUncertainFiscalOperation());
}

void TestFiscalSettlement::cashOperationSettled_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("settled");
    // A cash operation is settled from the KKT's counters and not from the FN's last document, so
    // the text names the operation and no number.
    const QString made
        = QStringLiteral("Проверено по счетчикам ККТ: Операция \"Внесение\" выполнена");
    QTest::newRow("never carried out")
        << QStringList {"silent:38"} << "MOIncomB"
        << QStringLiteral("Проверено по счетчикам ККТ: Операция \"Внесение\" не выполнена");
    QTest::newRow("carried out, never answered") << QStringList {"lost:38"} << "MOIncomB" << made;
    QTest::newRow("another sum echoed")
        << QStringList {"set:38:CashSumm:-5.00"} << "MOIncomB" << made;
    QTest::newRow("another operation echoed")
        << QStringList {"set:38:MoneyOperationType:2"} << "MOIncomB" << made;
    // After a cash-in of the same sum that was answered.
    QTest::newRow("cash-out never carried out")
        << QStringList {"silent:38@2"} << "MOOutcomeB"
        << QStringLiteral("Проверено по счетчикам ККТ: Операция \"Изъятие\" не выполнена");
    QTest::newRow("cash-out carried out, never answered")
        << QStringList {"lost:38@2"} << "MOOutcomeB"
        << QStringLiteral("Проверено по счетчикам ККТ: Операция \"Изъятие\" выполнена");
}

void TestFiscalSettlement::cashOperationSettled()
{
    QFETCH(QStringList, faults);
    QFETCH(QString, button);
    QFETCH(QString, settled);
    QVERIFY(start(faults));
    // The cash-out rows carry "@2", so an answered cash-in has to come first to be command 38
    // number one. Without it the fault would not touch the cash-out.
    if (button == QLatin1String("MOOutcomeB")) {
        run("MOIncomB");
        QVERIFY(lines("MOResultTE").contains(kCashInDone));
    }
    press(qPrintable(button));
    QTRY_VERIFY_WITH_TIMEOUT(lines("MOResultTE").contains(settled), waitMs());
    // For a cash-in this proves that the outcome is not shown as a plain success. For a cash-out
    // it proves that the earlier cash-in's line has left the page.
    QVERIFY2(!lines("MOResultTE").contains(kCashInDone),
             qPrintable(lines("MOResultTE").join('\n')));
    QVERIFY(!m_window->hasUncertainFiscalOperation());
}

void TestFiscalSettlement::duplicateAnswerNotTakenForTheNext()
{
    // The first receipt's answer comes again 1.5 s later, while the second one's is awaited
    // (it comes half a second after that).
    QVERIFY(start({"twice:8@1:1500", "delay:8@2:500"}));
    run("RRunB");
    QVERIFY(lines("RResultTE").contains(QStringLiteral("Номер фискального документа: 3")));
    run("RRunB");
    // Taking the repeated answer for the second receipt's would show number 3 again. Number 4,
    // with no 3 and a single success line, shows that it was passed over.
    const QStringList shown = lines("RResultTE");
    QCOMPARE(shown.count(kReceiptDone), 1);
    QVERIFY(shown.contains(QStringLiteral("Номер фискального документа: 4")));
    QVERIFY(!shown.contains(QStringLiteral("Номер фискального документа: 3")));
    QCOMPARE(m_boxes->texts(), QStringList());
}

void TestFiscalSettlement::settlingReadingNotSent_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("asking");
    QTest::addColumn<QString>("notSent");
    QTest::addColumn<int>("documents");
    QTest::addColumn<QString>("counters");
    // The last two columns prove that the operation took place. The receipt adds a document, 2 + 1
    // = 3, while the cash-in adds none, leaving 2, and shows only in its counter, which goes from
    // 0 to 1.
    QTest::newRow("receipt: its status")
        << "lost:8"
        << "RRunB"
        << "RResultTE"
        << "Проверка по ФН: запрос статуса..."
        << "POS=>KKT - ошибка отправки запроса статуса: Ошибка подключения" << 3
        << "<ShiftIncomeCount>0</ShiftIncomeCount>";
    QTest::newRow("cash-in: its counters") << "lost:38"
                                           << "MOIncomB"
                                           << "MOResultTE"
                                           << "Проверка по счетчикам ККТ: запрос счетчиков..."
                                           << "Счетчики ККТ не получены: Ошибка подключения" << 2
                                           << "<ShiftIncomeCount>1</ShiftIncomeCount>";
}

void TestFiscalSettlement::settlingReadingNotSent()
{
    // The register carries the operation out without answering and is switched off: the
    // reading that would settle it cannot go out, and the operation's page says so; its outcome
    // stays unknown.
    QFETCH(QString, fault);
    QFETCH(QString, button);
    QFETCH(QString, area);
    QFETCH(QString, asking);
    QFETCH(QString, notSent);
    QFETCH(int, documents);
    QFETCH(QString, counters);
    QVERIFY(start({fault}));
    press(qPrintable(button));
    // The simulator may be stopped only after its log shows the fault. Stopped earlier, it might
    // not have carried the operation out, and the state checks at the end would fail.
    QTRY_VERIFY_WITH_TIMEOUT(simLines(QStringLiteral("[fault lost]")) == 1, waitMs());
    m_sim->stop();
    QTRY_VERIFY_WITH_TIMEOUT(lines(qPrintable(area)).contains(asking), waitMs());
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isAnswerAwaited(), waitMs());
    const QStringList shown = lines(qPrintable(area));
    // The notice must be the last line, so nothing claiming an outcome may follow it. Only its
    // beginning is compared.
    QVERIFY2(shown.last().startsWith(notSent), qPrintable(shown.join('\n')));
    QVERIFY(m_window->hasUncertainFiscalOperation());
    const QJsonObject state = simState();
    QCOMPARE(state.value("documents").toArray().size(), documents);
    QVERIFY2(state.value("counters").toString().contains(counters),
             qPrintable(state.value("counters").toString()));
}

void TestFiscalSettlement::fnCloseAsks()
{
    QVERIFY(start());
    // The FN's factory number as the connection page shows it.
    QString fnNumber;
    // Everything after the first colon is taken and trimmed: "  ФН заводской номер: 123" gives
    // "123". An empty result is caught below, since every text contains an empty string and the
    // check of the question would prove nothing.
    for (const QString &line : lines("ConnectResultPlainTextEdit")) {
        if (line.startsWith(QStringLiteral("  ФН заводской номер:")))
            fnNumber = line.section(QLatin1Char(':'), 1).trimmed();
    }
    QVERIFY(!fnNumber.isEmpty());

    m_boxes->setReply(QMessageBox::Question, QMessageBox::No);
    press("CloseFNRunB");
    // The size is compared first because a failed QCOMPARE leaves the function, so boxes[0] is not
    // read from an empty list.
    const QList<MessageBoxRecorder::Box> boxes = m_boxes->take();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].icon, QMessageBox::Question);
    QCOMPARE(boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QVERIFY2(boxes[0].text.contains(fnNumber), qPrintable(boxes[0].text));
    QCOMPARE(lines("CloseFNResultTE"),
             QStringList({"Закрытие ФН...", "Закрытие ФН: операция отменена"}));
    // A full exchange with the register comes before the count, so a close request sent in spite
    // of the No would be in the log by now.
    run("kktRequestGetStatusPushButton");
    QCOMPARE(simLines("EXTCMD_POS_FNCLOSE(0x14)"), 0);
}

void TestFiscalSettlement::firmwareDownloadEndsByItsOwnTimeout()
{
    // The first part's answer never comes; another page's request cannot end its wait.
    QVERIFY(start({"silent:502@1"}));
    press("FWRunDWB");
    QVERIFY(m_window->isFirmwareDownloadRunning());
    press("kktRequestGetStatusPushButton");
    // The status request is refused on its own page and the download is left waiting, so the
    // timeout that ends it must be its own.
    QVERIFY(lines("kktGetStatusProtocol_PlainTextEdit")
                .contains(QStringLiteral("POS=>KKT - ошибка отправки запроса статуса: Ожидается "
                                         "ответ на EXTCMD_POS_FIRMWARE_DOWNLOAD(0x1f6), запрос не "
                                         "отправлен")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isFirmwareDownloadRunning(), waitMs());
    // A single box: the refused status request raised none.
    QCOMPARE(m_boxes->texts(), QStringList {kTimeoutText});

    // Not refused: the next download runs.
    press("FWRunDWB");
    // A download that had timed out but was still marked as running would be turned away with this
    // text.
    QVERIFY(!lines("FWResultLE").join('\n').contains(QStringLiteral("уже выполняется")));
    QTRY_VERIFY_WITH_TIMEOUT(simLines("EXTCMD_POS_FIRMWARE_DOWNLOAD(0x1f6) result=0") > 0,
                             waitMs());
}

// The macro supplies main() with an application object and runs the test slots in the order of
// their declaration. The class is declared in a .cpp file, so the generated .moc has to be
// included after it.
QTEST_MAIN(TestFiscalSettlement)
#include "tst_fiscalsettlement.moc"
