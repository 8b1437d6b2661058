// A settlement that cannot be fooled: a second client on the same register, two registers, a
// status without the FN's number, several uncertain operations, the window killed and started
// again, and the journal shared with quorvan-cli; against real kktsim processes. What the
// register did is read from kktsim's state file or over a clean connection by quorvan-cli.
#include "windowtestsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStatusBar>
#include <QTableWidget>
#include <QtTest>

namespace {

const QString kReceiptDone = QStringLiteral("* Регистрация чека успешна *");
const QString kMade3 = QStringLiteral("Проверено по ФН: Документ сформирован: ФД № 3");
const QString kNotMade = QStringLiteral("Проверено по ФН: Документ не сформирован");
const QString kOtherKkt = QStringLiteral("0010312345670002");

struct Cli
{
    int exitCode = -1;
    QString out;
    QString err;
};

// quorvan-cli on the same register, with the test's data folder (journal and logs).
Cli runCli(const KktSimProcess &sim, const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(QUORVAN_CLI),
                  QStringList {"--tcp", QStringLiteral("%1:%2").arg(sim.host()).arg(sim.port())}
                      + arguments);
    process.closeWriteChannel();
    Cli run;
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// A value of the counters as a clean read by quorvan-cli gives it.
QVariant counterValue(const KktSimProcess &sim, const QString &name)
{
    const Cli run = runCli(sim, {"counters", "--json"});
    const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
    return json.value(name).toVariant();
}

int counter(const KktSimProcess &sim, const QString &name)
{
    return counterValue(sim, name).toInt();
}

} // namespace

class TestFiscalRegisters : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void anotherClientBefore_data();
    void anotherClientBefore();
    void anotherClientSettlesFirst();
    void duplicateAnswerWithoutRequestIds_data();
    void duplicateAnswerWithoutRequestIds();
    void statusWithoutFnNumber();
    void uncertainInARow_data();
    void uncertainInARow();
    void twoRegisters();
    void killedWindowSettledAtTheNextStart_data();
    void killedWindowSettledAtTheNextStart();
    void windowSettlesWhatTheCliLeft();
    void killedWhileAwaited_data();
    void killedWhileAwaited();
    void awaitedByALiveProgramLeftAlone();
    void shiftChangeKeptForTheCash();
    void shiftChangeByTheCliKept();
    void shiftChangedWhileTheCashInIsAwaited_data();
    void shiftChangedWhileTheCashInIsAwaited();
    void shiftChangedByTheWindowWhileTheCliAwaits();
    void damagedJournalSetAside();
    void damagedJournalSetAsideByTheCli();
    void statusBarNamesThePagesTimeout();
    void closedAfterALateAnswer();
    void closedWhileTheReceiptIsAwaited();
    void receiptPastTheSignedRange();
    // Not a test of its own: the window that the tests above kill.
    void childWindow();

private:
    // A registered KKT, shift open (documents 1 and 2), one item paid in cash on the receipt page.
    bool start(const QStringList &faults = QStringList(), const QStringList &more = QStringList());
    void fillReceipt();
    int documents() const { return simState().value("documents").toArray().size(); }
    int waitMs() const { return m_window->answerTimeout() * 4 + 10000; }
    // A window in a process of its own (childWindow) making a receipt, or quorvan-cli making a
    // settlement report, both with an answer timeout far longer than the test waits.
    void startAwaiting(QProcess *child, const QString &program);
    QString journalPath(const QString &kkt) const
    {
        return QDir(dataPath()).filePath(QStringLiteral("fiscal-journal-%1.json").arg(kkt));
    }
};

void TestFiscalRegisters::initTestCase()
{
    Q_INIT_RESOURCE(quorvan);
    LogReader::configure(m_dir.path());
}

void TestFiscalRegisters::cleanup()
{
    closeWindow();
}

bool TestFiscalRegisters::start(const QStringList &faults, const QStringList &more)
{
    QFile::remove(statePath());
    QStringList arguments
        = QStringList {"--state", statePath(), "--registered", "--ofd-delay", "999999999"} + more;
    for (const QString &fault : faults)
        arguments << "--fault" << fault;
    if (!connectWindow(arguments))
        return false;
    run("SORunB");
    if (!lines("SOResultTE").contains(QStringLiteral("Номер фискального документа: 2")))
        return false;
    fillReceipt();
    return true;
}

void TestFiscalRegisters::fillReceipt()
{
    auto *table = formWidget<QTableWidget>(*m_window, "RItem_ListTW");
    table->setRowCount(1);
    const QStringList cells = {"5", "Вода", "1.00", "", "1.000", "0.00", "1", ""};
    for (int column = 0; column < cells.size(); ++column)
        table->setItem(0, column, new QTableWidgetItem(cells[column]));
    formWidget<QLineEdit>(*m_window, "RPaymentCashLE")->setText(QStringLiteral("1.00"));
}

void TestFiscalRegisters::anotherClientBefore_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("cli");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("settled");
    // The CLI's document (FD 3) or cash-in comes after the window's last reading; the window's
    // own request is dropped before the register gets it.
    QTest::newRow("a document by the CLI, the window's receipt dropped")
        << "silent:8" << QStringList {"settlement-report", "--yes"} << "RRunB"
        << "RResultTE" << kNotMade;
    QTest::newRow("a cash-in by the CLI, the window's cash-in dropped")
        << "silent:38@2" << QStringList {"cash-in", "184.00", "--yes"} << "MOIncomB"
        << "MOResultTE"
        << QStringLiteral("Проверено по счетчикам ККТ: Операция \"Внесение\" не выполнена");
}

void TestFiscalRegisters::anotherClientBefore()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, cli);
    QFETCH(QString, button);
    QFETCH(QString, area);
    QFETCH(QString, settled);
    QVERIFY(start({fault}));
    run("KKTCountersRunB");
    run("kktRequestGetStatusPushButton");
    const Cli other = runCli(*m_sim, cli);
    QCOMPARE(other.exitCode, 0);
    const int before = documents();
    press(qPrintable(button));
    QTRY_VERIFY_WITH_TIMEOUT(lines(qPrintable(area)).contains(settled), waitMs());
    QVERIFY(!m_window->hasUncertainFiscalOperation());
    QCOMPARE(documents(), before);
    QCOMPARE(counter(*m_sim, "ShiftIncomeCount"), cli.first() == "cash-in" ? 1 : 0);
    for (const MessageBoxRecorder::Box &box : m_boxes->boxes())
        QVERIFY(box.icon != QMessageBox::Question);
}

void TestFiscalRegisters::anotherClientSettlesFirst()
{
    // The window's receipt was made without an answer and the status that would tell is not
    // answered; quorvan-cli, on the same register, settles it from the journal before its own
    // document. The window then takes the CLI's word and does not take the CLI's FD 4 for its
    // own.
    QVERIFY(start({"lost:8@1", "silent:2@4"}));
    press("RRunB");
    QTRY_VERIFY_WITH_TIMEOUT(
        lines("RResultTE")
                .contains(
                    QStringLiteral("POS=>KKT - ответ на запрос статуса не получен: нет ответа за "
                                   "%1 с")
                        .arg(m_window->answerTimeout() / 1000.0))
            || lines("RResultTE").join('\n').contains("GETSTATUS(0x2) за"),
        waitMs());
    QTRY_VERIFY(!m_window->isAnswerAwaited());
    QVERIFY(m_window->hasUncertainFiscalOperation());
    QVERIFY(QFile::exists(journalPath(QStringLiteral("0010312345678901"))));

    const Cli other = runCli(*m_sim, {"settlement-report", "--yes"});
    QCOMPARE(other.exitCode, 0);
    QVERIFY2(other.err.contains(QStringLiteral("\"Регистрация чека\""))
                 && other.err.contains(QStringLiteral("document made: FD 3")),
             qPrintable(other.err));
    QCOMPARE(documents(), 4);
    QVERIFY(!QFile::exists(journalPath(QStringLiteral("0010312345678901"))));

    m_boxes->clear();
    run("RRunB");
    const QStringList shown = lines("RResultTE");
    QVERIFY2(shown.join('\n').contains(QStringLiteral("проверен другой программой")),
             qPrintable(shown.join('\n')));
    QVERIFY(!shown.contains(kMade3));
    QVERIFY(shown.contains(QStringLiteral("Номер фискального документа: 5")));
    QCOMPARE(m_boxes->texts(), QStringList());
    QVERIFY(!m_window->hasUncertainFiscalOperation());
}

void TestFiscalRegisters::duplicateAnswerWithoutRequestIds_data()
{
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("settled");
    QTest::addColumn<int>("documents");
    // Receipt 1's answer comes again 0.7 s later, while receipt 2's is awaited.
    QTest::newRow("receipt 2 never reached the register") << "silent:8@2" << kNotMade << 3;
    QTest::newRow("receipt 2 made as FD 4, answered late")
        << "delay:8@2:4000" << QStringLiteral("Документ сформирован: ФД № 4") << 4;
}

void TestFiscalRegisters::duplicateAnswerWithoutRequestIds()
{
    QFETCH(QString, second);
    QFETCH(QString, settled);
    QFETCH(int, documents);
    QVERIFY(start({"requestid:*:empty", "twice:8@1:700", second}));
    run("RRunB");
    QVERIFY(lines("RResultTE").contains(QStringLiteral("Номер фискального документа: 3")));
    press("RRunB");
    QTRY_VERIFY2_WITH_TIMEOUT(lines("RResultTE").join('\n').contains(settled),
                              qPrintable(lines("RResultTE").join('\n')), waitMs());
    const QStringList shown = lines("RResultTE");
    QVERIFY2(!shown.contains(QStringLiteral("Номер фискального документа: 3")),
             qPrintable(shown.join('\n')));
    // Taken while receipt 2 is awaited, the repeated answer names FD 3 where FD 4 was due;
    // while its baseline is awaited it is dropped: never receipt 2's success.
    QVERIFY(!shown.join('\n').contains(QStringLiteral("ФД № 3")));
    QCOMPARE(this->documents(), documents);
    QVERIFY(!m_window->hasUncertainFiscalOperation());
}

void TestFiscalRegisters::statusWithoutFnNumber()
{
    // The status that would settle the unanswered receipt carries no FN factory number: it
    // settles nothing; the next full status does (connect 1, baselines 2 and 3, settlement 4).
    QVERIFY(start({"lost:8", "set:2@4:FactoryNum:"}));
    press("RRunB");
    QTRY_VERIFY_WITH_TIMEOUT(
        lines("RResultTE")
            .contains(QStringLiteral(
                "Статус ККТ без данных ФН: исход операции \"Регистрация чека\" не проверен")),
        waitMs());
    QTRY_VERIFY(!m_window->isAnswerAwaited());
    QVERIFY(m_window->hasUncertainFiscalOperation());
    QVERIFY(!lines("RResultTE").contains(kNotMade));
    run("kktRequestGetStatusPushButton");
    QTRY_VERIFY(lines("RResultTE").contains(kMade3));
    QVERIFY(!m_window->hasUncertainFiscalOperation());
    QCOMPARE(documents(), 3);
}

void TestFiscalRegisters::uncertainInARow_data()
{
    QTest::addColumn<QStringList>("receipts"); // per receipt: lost (made) or silent (not made)
    QTest::addColumn<QStringList>("settled"); // as the window must say, receipt by receipt
    const QString made4 = QStringLiteral("Проверено по ФН: Документ сформирован: ФД № 4");
    const QString made5 = QStringLiteral("Проверено по ФН: Документ сформирован: ФД № 5");
    QTest::newRow("two, both made") << QStringList {"lost", "lost"} << QStringList {kMade3, made4};
    QTest::newRow("two, neither made")
        << QStringList {"silent", "silent"} << QStringList {kNotMade, kNotMade};
    QTest::newRow("two, the first made")
        << QStringList {"lost", "silent"} << QStringList {kMade3, kNotMade};
    QTest::newRow("three: made, not made, made")
        << QStringList {"lost", "silent", "lost"} << QStringList {kMade3, kNotMade, made4};
    QTest::newRow("three, all made")
        << QStringList {"lost", "lost", "lost"} << QStringList {kMade3, made4, made5};
}

void TestFiscalRegisters::uncertainInARow()
{
    // No receipt is answered and the status asked to settle each is not answered either
    // (statuses: connect 1, shift opening 2, then per receipt its baseline and its settlement):
    // each receipt's outcome is told by the next reading of the same register.
    QFETCH(QStringList, receipts);
    QFETCH(QStringList, settled);
    QStringList faults;
    for (int n = 0; n < receipts.size(); ++n) {
        faults << QStringLiteral("%1:8@%2").arg(receipts[n]).arg(n + 1);
        if (n + 1 < receipts.size())
            faults << QStringLiteral("silent:2@%1").arg(4 + 2 * n);
    }
    QVERIFY(start(faults));
    QStringList told;
    for (int n = 0; n < receipts.size(); ++n) {
        press("RRunB");
        const QString seen = n + 1 < receipts.size()
            ? QStringLiteral("Нет ответа на EXTCMD_POS_GETSTATUS(0x2)")
            : QStringLiteral("Проверено по ФН:");
        QTRY_VERIFY_WITH_TIMEOUT(lines("RResultTE").join('\n').contains(seen), waitMs());
        QTRY_VERIFY(!m_window->isAnswerAwaited());
        if (n > 0) {
            // The page shows the earlier receipt's settlement first.
            for (const QString &line : lines("RResultTE")) {
                if (line.startsWith(QStringLiteral("Проверено по ФН:")))
                    told << line;
            }
        }
    }
    QTRY_VERIFY(!m_window->hasUncertainFiscalOperation());
    for (const QString &line : lines("RResultTE")) {
        if (line.startsWith(QStringLiteral("Проверено по ФН:")) && !told.contains(line))
            told << line;
    }
    QCOMPARE(told, settled);
    QCOMPARE(documents(), 2 + receipts.count("lost"));
    for (const MessageBoxRecorder::Box &box : m_boxes->boxes())
        QVERIFY(box.icon != QMessageBox::Question);
}

void TestFiscalRegisters::twoRegisters()
{
    // A cash-in on register A without an answer, and its counters not answered either; a
    // connection to register B neither settles it from B's counters nor forgets it.
    QVERIFY(start({"lost:38", "silent:40@2"}));
    const KktSimProcess *first = m_sim;
    press("MOIncomB");
    QTRY_VERIFY_WITH_TIMEOUT(
        lines("MOResultTE")
            .join('\n')
            .contains(QStringLiteral("Нет ответа на EXTCMD_POS_GET_KKT_COUNTERS(0x28)")),
        waitMs());
    QTRY_VERIFY(!m_window->isAnswerAwaited());
    QVERIFY(m_window->hasUncertainFiscalOperation());

    // Its requests printed: B's counters are read for B's own cash-in only.
    KktSimProcess other({"--registered", "--factory-number", kOtherKkt});
    QVERIFY2(other.start(), qPrintable(other.errorText()));
    press("ConnectPushButton");
    QString error;
    QVERIFY(m_window->selectConnection(
        QStringLiteral("tcp:%1:%2").arg(other.host()).arg(other.port()), error));
    press("ConnectPushButton");
    QTRY_VERIFY(m_window->isKktConnected());
    const QString waiting
        = QStringLiteral("Исход операции \"Внесение\" на ККТ № 0010312345678901 "
                         "неизвестен; он будет проверен при подключении к этой ККТ");
    QVERIFY2(lines("ConnectResultPlainTextEdit").contains(waiting),
             qPrintable(lines("ConnectResultPlainTextEdit").join('\n')));
    QVERIFY(!lines("MOResultTE").join('\n').contains(QStringLiteral("Проверено")));
    QVERIFY(m_window->hasUncertainFiscalOperation());
    // B's shift and cash-in ask nothing about A's; a status read after them lets whatever the
    // window would ask by itself go out first.
    run("SORunB");
    run("MOIncomB");
    run("kktRequestGetStatusPushButton");
    for (const MessageBoxRecorder::Box &box : m_boxes->boxes())
        QVERIFY(box.icon != QMessageBox::Question);
    const QStringList asked = other.outputLines().filter(QStringLiteral("GET_KKT_COUNTERS"));
    QVERIFY2(asked.size() == 1, qPrintable(other.outputLines().join('\n')));
    QVERIFY(m_window->hasUncertainFiscalOperation());

    // Back on A: its counters settle it.
    press("ConnectPushButton");
    QVERIFY(m_window->selectConnection(
        QStringLiteral("tcp:%1:%2").arg(first->host()).arg(first->port()), error));
    press("ConnectPushButton");
    QTRY_VERIFY(m_window->isKktConnected());
    QTRY_VERIFY_WITH_TIMEOUT(
        lines("MOResultTE")
            .contains(
                QStringLiteral("Проверено по счетчикам ККТ: Операция \"Внесение\" выполнена")),
        waitMs());
    QVERIFY(!m_window->hasUncertainFiscalOperation());
    QCOMPARE(counter(*m_sim, "ShiftIncomeCount"), 1);
    QCOMPARE(counter(other, "ShiftIncomeCount"), 1);
}

void TestFiscalRegisters::killedWindowSettledAtTheNextStart_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("settled");
    QTest::newRow("receipt made") << "lost:8" << kMade3;
    QTest::newRow("receipt not made") << "silent:8" << kNotMade;
}

void TestFiscalRegisters::killedWindowSettledAtTheNextStart()
{
    // Statuses: the CLI's shift opening 1, the child's connect 2, its receipt's baseline 3 and
    // the settlement 4, which is not answered; the child is killed with SIGKILL then.
    QFETCH(QString, fault);
    QFETCH(QString, settled);
    QFile::remove(statePath());
    m_sim = new KktSimProcess({"--state", statePath(), "--registered", "--ofd-delay", "999999999",
                               "--fault", fault, "--fault", "silent:2@4"});
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorText()));
    qputenv("QUORVAN_DATA_DIR", QFile::encodeName(dataPath()));
    QCOMPARE(runCli(*m_sim, {"shift-open", "--yes"}).exitCode, 0);
    const QString journal = journalPath(QStringLiteral("0010312345678901"));

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUORVAN_CHILD_PEER",
                       QStringLiteral("tcp:%1:%2").arg(m_sim->host()).arg(m_sim->port()));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"childWindow"});
    QVERIFY(child.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(journal), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(m_sim->outputLines().join('\n').contains(
                                 QStringLiteral("EXTCMD_POS_GETSTATUS(0x2) no answer")),
                             30000);
    child.kill();
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    QVERIFY(openWindow(QStringLiteral("tcp:%1:%2").arg(m_sim->host()).arg(m_sim->port())));
    const QStringList shown = lines("ConnectResultPlainTextEdit");
    QVERIFY2(
        shown.join('\n').contains(QStringLiteral("Журнал: исход операции \"Регистрация чека\"")),
        qPrintable(shown.join('\n')));
    bool found = false;
    for (const QString &line : shown)
        found = found
            || (line.startsWith(QStringLiteral("Операция \"Регистрация чека\""))
                && line.endsWith(settled));
    QVERIFY2(found, qPrintable(shown.join('\n')));
    QVERIFY(!m_window->hasUncertainFiscalOperation());
    QVERIFY(!QFile::exists(journal));
    QCOMPARE(documents(), fault == "lost:8" ? 3 : 2);
}

void TestFiscalRegisters::childWindow()
{
    const QString peer = qEnvironmentVariable("QUORVAN_CHILD_PEER");
    if (peer.isEmpty())
        QSKIP("run by the tests that kill it");
    QVERIFY(openWindow(peer));
    fillReceipt();
    press("RRunB");
    // Until it is killed.
    QTest::qWait(600000);
}

void TestFiscalRegisters::windowSettlesWhatTheCliLeft()
{
    // quorvan-cli's cash-in is carried out without an answer and the counters that would tell
    // are not answered (counters 1 its baseline, 2 its settlement); the window connecting to
    // the register reads them and settles it.
    QFile::remove(statePath());
    m_sim = new KktSimProcess(
        {"--state", statePath(), "--registered", "--fault", "lost:38", "--fault", "silent:40@2"});
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorText()));
    qputenv("QUORVAN_DATA_DIR", QFile::encodeName(dataPath()));
    QCOMPARE(runCli(*m_sim, {"shift-open", "--yes"}).exitCode, 0);
    const Cli left = runCli(*m_sim, {"--timeout", "2", "cash-in", "7.00", "--yes"});
    QCOMPARE(left.exitCode, 2);
    QVERIFY(QFile::exists(journalPath(QStringLiteral("0010312345678901"))));

    QVERIFY(openWindow(QStringLiteral("tcp:%1:%2").arg(m_sim->host()).arg(m_sim->port())));
    QTRY_VERIFY_WITH_TIMEOUT(
        lines("ConnectResultPlainTextEdit")
            .join('\n')
            .contains(QStringLiteral("Проверено по счетчикам ККТ: Операция \"cash-in\" выполнена")),
        waitMs());
    QVERIFY(!m_window->hasUncertainFiscalOperation());
    QVERIFY(!QFile::exists(journalPath(QStringLiteral("0010312345678901"))));
    QCOMPARE(counter(*m_sim, "ShiftIncomeCount"), 1);
}

void TestFiscalRegisters::damagedJournalSetAside()
{
    // Damaged while the window runs: set aside at the reading before the receipt, which is then
    // asked about as after an operation of unknown outcome.
    QVERIFY(start());
    const QString path = journalPath(QStringLiteral("0010312345678901"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\"format\": 1, \"requests\": [{\"command\": 8");
    file.close();
    m_boxes->setReply(QMessageBox::Question, QMessageBox::No);
    press("RRunB");
    QTRY_VERIFY_WITH_TIMEOUT(
        lines("RResultTE").contains(QStringLiteral("Регистрация чека... отменено")), waitMs());
    QVERIFY2(m_boxes->texts().join('\n').contains(
                 QStringLiteral("Журнал операций не прочитан (журнал %1 повреждён").arg(path)),
             qPrintable(m_boxes->texts().join('\n')));
    QCOMPARE(documents(), 2);
    const QString shown = lines("ConnectResultPlainTextEdit").join('\n');
    QVERIFY2(shown.contains(QStringLiteral("Внимание: журнал %1 повреждён").arg(path)),
             qPrintable(shown));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(QDir(dataPath()).entryList({"fiscal-journal-*.damaged-*"}).size(), 1);
    // Asked once: the window goes on, the receipt is sent and made.
    m_boxes->clear();
    run("RRunB");
    QVERIFY(lines("RResultTE").contains(kReceiptDone));
    QCOMPARE(m_boxes->texts(), QStringList());
}

void TestFiscalRegisters::damagedJournalSetAsideByTheCli()
{
    // The window's receipt is made without an answer and the status that would tell is not
    // answered; the journal holding it is damaged, and quorvan-cli sets it aside before its own
    // report (FD 4). The receipt went with the damaged file, it was not settled: the window
    // keeps it uncertain, writes it into the journal again, and asks before the next receipt.
    QVERIFY(start({"lost:8@1", "silent:2@4"}));
    press("RRunB");
    QTRY_VERIFY_WITH_TIMEOUT(lines("RResultTE").join('\n').contains("GETSTATUS(0x2) за"), waitMs());
    QTRY_VERIFY(!m_window->isAnswerAwaited());
    QVERIFY(m_window->hasUncertainFiscalOperation());
    const QString path = journalPath(QStringLiteral("0010312345678901"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{\"format\": 1, \"requests\": [{\"command\": 8");
    file.close();
    const Cli other = runCli(*m_sim, {"settlement-report", "--yes"});
    QCOMPARE(other.exitCode, 0);
    QVERIFY2(other.err.contains(QStringLiteral("повреждён")), qPrintable(other.err));
    QCOMPARE(documents(), 4);

    m_boxes->clear();
    m_boxes->setReply(QMessageBox::Question, QMessageBox::No);
    press("RRunB");
    QTRY_VERIFY_WITH_TIMEOUT(
        lines("RResultTE").contains(QStringLiteral("Регистрация чека... отменено")), waitMs());
    const QString shown = lines("RResultTE").join('\n');
    QVERIFY2(!shown.contains(QStringLiteral("проверен другой программой")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("не определён")), qPrintable(shown));
    QVERIFY(m_window->hasUncertainFiscalOperation());
    QCOMPARE(m_boxes->boxes().size(), 1);
    QCOMPARE(documents(), 4);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonArray kept
        = QJsonDocument::fromJson(file.readAll()).object().value("requests").toArray();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().toObject().value("command").toInt(), 8);
}

void TestFiscalRegisters::statusBarNamesThePagesTimeout()
{
    // 30 s at the test's scale of 0.05.
    QVERIFY(start({"silent:40@1"}));
    press("KKTCountersRunB");
    QTRY_VERIFY_WITH_TIMEOUT(
        lines("KKTCountersResultLE")
            .contains(QStringLiteral("Нет ответа на EXTCMD_POS_GET_KKT_COUNTERS(0x28) за 1.5 с")),
        waitMs());
    QTRY_VERIFY2(m_window->statusBar()->currentMessage().endsWith(
                     QStringLiteral("нет ответа, превышено время ожидания (1.5 с)")),
                 qPrintable(m_window->statusBar()->currentMessage()));
}

void TestFiscalRegisters::closedAfterALateAnswer()
{
    // The counters are answered after their 1.5 s timeout, while the status is awaited; the
    // register then closes the connection instead of answering the status: lost at once, not
    // after the status's own timeout.
    QVERIFY(start({"delay:40@1:2200", "close:2@3"}));
    press("KKTCountersRunB");
    QTRY_VERIFY_WITH_TIMEOUT(m_window->isTimedOut(), waitMs());
    QElapsedTimer sent;
    sent.start();
    press("kktRequestGetStatusPushButton");
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isAnswerAwaited(), waitMs());
    const qint64 waited = sent.elapsed();
    QVERIFY2(lines("KKTCountersResultLE").join('\n').contains(QStringLiteral("Поздний ответ")),
             qPrintable(lines("KKTCountersResultLE").join('\n')));
    const QString shown = lines("kktGetStatusProtocol_PlainTextEdit").join('\n');
    QVERIFY2(shown.contains(QStringLiteral("Соединение закрыто ККТ до ответа")), qPrintable(shown));
    QVERIFY2(!shown.contains(QStringLiteral("Нет ответа на")), qPrintable(shown));
    QVERIFY2(waited < m_window->answerTimeout(), qPrintable(QString::number(waited)));
}

void TestFiscalRegisters::closedWhileTheReceiptIsAwaited()
{
    // The receipt is made and its answer held back; the window is closed while it waits. The
    // next window finds it in the journal and settles it from the FN.
    QVERIFY(start({QStringLiteral("delay:8@1:%1").arg(QuorvanWindow().answerTimeout() * 4)}));
    const QString journal = journalPath(QStringLiteral("0010312345678901"));
    press("RRunB");
    QTRY_VERIFY_WITH_TIMEOUT(simLines(QStringLiteral("[fault delay")) > 0, waitMs());
    QVERIFY(m_window->isAnswerAwaited());
    QVERIFY(m_window->close());
    QVERIFY(QFile::exists(journal));
    delete m_window;
    m_window = nullptr;

    QVERIFY(openWindow(QStringLiteral("tcp:%1:%2").arg(m_sim->host()).arg(m_sim->port())));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->hasUncertainFiscalOperation(), waitMs());
    const QStringList shown = lines("ConnectResultPlainTextEdit");
    QVERIFY2(
        shown.join('\n').contains(QStringLiteral("Журнал: исход операции \"Регистрация чека\"")),
        qPrintable(shown.join('\n')));
    QVERIFY2(shown.join('\n').contains(QStringLiteral("ФД № 3")), qPrintable(shown.join('\n')));
    QVERIFY(!QFile::exists(journal));
    QCOMPARE(documents(), 3);
}

void TestFiscalRegisters::receiptPastTheSignedRange()
{
    // The register's last document is 2147483646 (registered, shift closed): the shift opening
    // makes 2147483647 and the receipt 2147483648, which the register writes as it is.
    QFile::remove(statePath());
    {
        KktSimProcess maker({"--state", statePath(), "--registered", "--quiet"});
        QVERIFY2(maker.start(), qPrintable(maker.errorText()));
    }
    QJsonObject state = simState();
    QJsonArray documents = state.value("documents").toArray();
    QJsonObject last = documents.last().toObject();
    last["number"] = qint64(2147483646);
    documents[documents.size() - 1] = last;
    state["documents"] = documents;
    QFile file(statePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(state).toJson());
    file.close();

    QVERIFY(connectWindow({"--state", statePath(), "--ofd-delay", "999999999"}));
    run("SORunB");
    QVERIFY(
        lines("SOResultTE").contains(QStringLiteral("Номер фискального документа: 2147483647")));
    fillReceipt();
    press("RRunB");
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isAnswerAwaited() && m_window->isResponseProcessed()
                                 && !m_window->hasUncertainFiscalOperation(),
                             waitMs());
    // The receipt message reads its number as a signed int: the answer does not parse, and
    // the FN tells.
    const QString shown = lines("RResultTE").join('\n');
    QVERIFY2(shown.contains(QStringLiteral("ФД № 2147483648")), qPrintable(shown));
    QVERIFY2(!shown.contains(QStringLiteral("-2147483648")), qPrintable(shown));
    QCOMPARE(simState()
                 .value("documents")
                 .toArray()
                 .last()
                 .toObject()
                 .value("number")
                 .toVariant()
                 .toLongLong(),
             2147483648LL);
}

void TestFiscalRegisters::startAwaiting(QProcess *child, const QString &program)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString peer = QStringLiteral("%1:%2").arg(m_sim->host()).arg(m_sim->port());
    environment.insert("QUORVAN_CHILD_PEER", "tcp:" + peer);
    // 27 s for an answer.
    environment.insert("QUORVAN_TEST_TIMING_SCALE", "0.9");
    child->setProcessEnvironment(environment);
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (program == "window")
        child->start(QCoreApplication::applicationFilePath(), {"childWindow"});
    else
        child->start(QStringLiteral(QUORVAN_CLI),
                     {"--tcp", peer, "--timeout", "60", "settlement-report", "--yes"});
    QVERIFY(child->waitForStarted());
}

void TestFiscalRegisters::killedWhileAwaited_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("settled");
    QTest::newRow("window, receipt made") << "window"
                                          << "lost:8"
                                          << "Регистрация чека" << kMade3;
    QTest::newRow("window, receipt never reached the register") << "window"
                                                                << "silent:8"
                                                                << "Регистрация чека" << kNotMade;
    QTest::newRow("quorvan-cli, settlement report made") << "cli"
                                                         << "lost:12"
                                                         << "settlement-report" << kMade3;
}

void TestFiscalRegisters::killedWhileAwaited()
{
    // The program is killed (SIGKILL) while it still waits for the answer, long before it would
    // give up: the request was in the journal before it went out, and the next window settles
    // it from the FN at its connection.
    QFETCH(QString, program);
    QFETCH(QString, fault);
    QFETCH(QString, operation);
    QFETCH(QString, settled);
    QFile::remove(statePath());
    m_sim = new KktSimProcess(
        {"--state", statePath(), "--registered", "--ofd-delay", "999999999", "--fault", fault});
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorText()));
    qputenv("QUORVAN_DATA_DIR", QFile::encodeName(dataPath()));
    QCOMPARE(runCli(*m_sim, {"shift-open", "--yes"}).exitCode, 0);
    const QString journal = journalPath(QStringLiteral("0010312345678901"));

    QProcess child;
    startAwaiting(&child, program);
    const QString held = fault.startsWith("lost") ? "[fault lost]" : "[fault silent]";
    QTRY_VERIFY_WITH_TIMEOUT(simLines(held) > 0, 20000);
    QVERIFY(QFile::exists(journal));
    QCOMPARE(child.state(), QProcess::Running);
    child.kill();
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    QVERIFY(openWindow(QStringLiteral("tcp:%1:%2").arg(m_sim->host()).arg(m_sim->port())));
    const QStringList shown = lines("ConnectResultPlainTextEdit");
    const QString text = shown.join('\n');
    QVERIFY2(text.contains(QStringLiteral("Журнал: исход операции \"%1\"").arg(operation))
                 && text.contains(QStringLiteral("завершилась до ответа")),
             qPrintable(text));
    bool found = false;
    for (const QString &line : shown)
        found = found
            || (line.startsWith(QStringLiteral("Операция \"%1\"").arg(operation))
                && line.endsWith(settled));
    QVERIFY2(found, qPrintable(text));
    QVERIFY(!m_window->hasUncertainFiscalOperation());
    QVERIFY(!QFile::exists(journal));
    QCOMPARE(documents(), fault.startsWith("lost") ? 3 : 2);
}

void TestFiscalRegisters::awaitedByALiveProgramLeftAlone()
{
    // Another window still waits for its receipt's answer (the register made it, FD 3): this
    // window neither settles it nor asks about it, says so, and makes its own receipt.
    QFile::remove(statePath());
    m_sim = new KktSimProcess({"--state", statePath(), "--registered", "--ofd-delay", "999999999",
                               "--fault", "lost:8@1"});
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorText()));
    qputenv("QUORVAN_DATA_DIR", QFile::encodeName(dataPath()));
    QCOMPARE(runCli(*m_sim, {"shift-open", "--yes"}).exitCode, 0);
    QProcess child;
    startAwaiting(&child, "window");
    QTRY_VERIFY_WITH_TIMEOUT(simLines("[fault lost]") > 0, 20000);

    QVERIFY(openWindow(QStringLiteral("tcp:%1:%2").arg(m_sim->host()).arg(m_sim->port())));
    const QString connectPage = lines("ConnectResultPlainTextEdit").join('\n');
    const QString owner = QStringLiteral("ожидает ответа в программе %1 (pid %2)")
                              .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName())
                              .arg(child.processId());
    QVERIFY2(connectPage.contains(owner), qPrintable(connectPage));
    QVERIFY2(!connectPage.contains(QStringLiteral("Проверено")), qPrintable(connectPage));
    fillReceipt();
    run("RRunB");
    const QString shown = lines("RResultTE").join('\n');
    QVERIFY2(shown.contains(kReceiptDone)
                 && shown.contains(QStringLiteral("Номер фискального документа: 4"))
                 && shown.contains(owner),
             qPrintable(shown));
    for (const MessageBoxRecorder::Box &box : m_boxes->boxes())
        QVERIFY2(box.icon != QMessageBox::Question, qPrintable(box.text));
    QVERIFY(!m_window->hasUncertainFiscalOperation());
    // The other window's entry stays for it.
    QFile file(journalPath(QStringLiteral("0010312345678901")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(file.readAll()).object().value("requests").toArray().size(),
             1);
    QCOMPARE(documents(), 4);
    child.kill();
    QVERIFY(child.waitForFinished());
}

void TestFiscalRegisters::shiftChangeKeptForTheCash()
{
    // quorvan-cli's cash-in is carried out without an answer and the counters that would tell
    // are not answered (counters 1 its baseline, 2 its settlement, 3 the window's); the window
    // closes the shift, and the counters start anew. quorvan-cli then must not take the new
    // shift's counters for a cash-in not made.
    QFile::remove(statePath());
    m_sim = new KktSimProcess({"--state", statePath(), "--registered", "--ofd-delay", "999999999",
                               "--fault", "lost:38", "--fault", "silent:40@2", "--fault",
                               "silent:40@3"});
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorText()));
    qputenv("QUORVAN_DATA_DIR", QFile::encodeName(dataPath()));
    QCOMPARE(runCli(*m_sim, {"shift-open", "--yes"}).exitCode, 0);
    QCOMPARE(runCli(*m_sim, {"--timeout", "2", "cash-in", "7.00", "--yes"}).exitCode, 2);
    QCOMPARE(simLines(QStringLiteral("[fault lost]")), 1);

    QVERIFY(openWindow(QStringLiteral("tcp:%1:%2").arg(m_sim->host()).arg(m_sim->port())));
    QTRY_VERIFY_WITH_TIMEOUT(simLines(QStringLiteral("[fault silent]")) == 2, waitMs());
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isAnswerAwaited(), waitMs());
    QVERIFY(m_window->hasUncertainFiscalOperation());
    m_boxes->setReply(QMessageBox::Question, QMessageBox::Yes);
    run("SCRunB");
    QVERIFY2(lines("SCResultTE").contains(QStringLiteral("* Закрытие смены успешно *")),
             qPrintable(lines("SCResultTE").join('\n')));
    QVERIFY(m_window->close());
    delete m_window;
    m_window = nullptr;

    const Cli next = runCli(*m_sim, {"shift-open", "--yes"});
    QCOMPARE(next.exitCode, 0);
    QVERIFY2(next.err.contains(QStringLiteral("\"cash-in\""))
                 && next.err.contains(QStringLiteral("still not known"))
                 && next.err.contains(QStringLiteral("смена открыта или закрыта")),
             qPrintable(next.err));
    QVERIFY2(!next.err.contains(QStringLiteral("operation not made")), qPrintable(next.err));
}

void TestFiscalRegisters::shiftChangeByTheCliKept()
{
    // The window's cash-in is carried out without an answer and the counters that would tell
    // are not answered (counters 1 its baseline, 2 the window's settlement, 3 quorvan-cli's);
    // quorvan-cli closes the shift. The next window must not take the new counters for a
    // cash-in not made.
    QVERIFY(start({"lost:38", "silent:40@2", "silent:40@3"}));
    press("MOIncomB");
    QTRY_VERIFY_WITH_TIMEOUT(simLines(QStringLiteral("[fault silent]")) == 1, waitMs());
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isAnswerAwaited(), waitMs());
    QVERIFY(m_window->hasUncertainFiscalOperation());
    QVERIFY(m_window->close());
    delete m_window;
    m_window = nullptr;
    QCOMPARE(simLines(QStringLiteral("[fault lost]")), 1);

    const Cli closing = runCli(*m_sim, {"--timeout", "2", "shift-close", "--yes"});
    QCOMPARE(closing.exitCode, 0);
    QCOMPARE(simLines(QStringLiteral("[fault silent]")), 2);

    QVERIFY(openWindow(QStringLiteral("tcp:%1:%2").arg(m_sim->host()).arg(m_sim->port())));
    QTRY_VERIFY_WITH_TIMEOUT(lines("ConnectResultPlainTextEdit")
                                 .join('\n')
                                 .contains(QStringLiteral("смена открыта или закрыта")),
                             waitMs());
    const QString shown = lines("ConnectResultPlainTextEdit").join('\n');
    QVERIFY2(shown.contains(QStringLiteral("исход операции \"Внесение\" не определён")),
             qPrintable(shown));
    QVERIFY2(!shown.contains(QStringLiteral("не выполнена")), qPrintable(shown));
}

void TestFiscalRegisters::shiftChangedWhileTheCashInIsAwaited_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::newRow("closed") << QStringList {"shift-close"};
    QTest::newRow("closed and opened again") << QStringList {"shift-close", "shift-open"};
}

void TestFiscalRegisters::shiftChangedWhileTheCashInIsAwaited()
{
    // The register carries out the window's cash-in, its answer is lost; while the window still
    // awaits it, quorvan-cli changes the shift. The new shift's counters do not tell: the
    // window must not say the cash-in was not made (nor made), though its counters say so.
    QFETCH(QStringList, commands);
    // 6 s for the answer: the window still awaits it when the test sees the request made.
    const QByteArray scale = qgetenv("QUORVAN_TEST_TIMING_SCALE");
    qputenv("QUORVAN_TEST_TIMING_SCALE", "0.2");
    const bool started = start({"lost:38"});
    if (scale.isNull())
        qunsetenv("QUORVAN_TEST_TIMING_SCALE");
    else
        qputenv("QUORVAN_TEST_TIMING_SCALE", scale);
    QVERIFY(started);
    const double drawer = counterValue(*m_sim, "CashDrawerSumCash").toDouble();
    formWidget<QLineEdit>(*m_window, "MOSumLE")->setText(QStringLiteral("7.00"));
    press("MOIncomB");
    QTRY_VERIFY_WITH_TIMEOUT(simLines(QStringLiteral("[fault lost]")) == 1, waitMs());
    // The window cannot give up while quorvan-cli runs: its events wait.
    QVERIFY(m_window->isAnswerAwaited());
    for (const QString &command : commands) {
        const Cli changing = runCli(*m_sim, {"--timeout", "5", command, "--yes"});
        QVERIFY2(changing.exitCode == 0, qPrintable(changing.err));
        QVERIFY2(changing.err.contains(QStringLiteral("left to it")), qPrintable(changing.err));
    }
    QVERIFY(m_window->isAnswerAwaited());

    QTRY_VERIFY_WITH_TIMEOUT(
        lines("MOResultTE").join('\n').contains(QStringLiteral("не определён")), waitMs());
    const QString shown = lines("MOResultTE").join('\n');
    QVERIFY2(shown.contains(QStringLiteral("исход операции \"Внесение\" не определён"))
                 && shown.contains(QStringLiteral("смена открыта или закрыта")),
             qPrintable(shown));
    QVERIFY2(!shown.contains(QStringLiteral("выполнен")), qPrintable(shown));
    // The register made it.
    QCOMPARE(counterValue(*m_sim, "CashDrawerSumCash").toDouble(), drawer + 7.0);
}

void TestFiscalRegisters::shiftChangedByTheWindowWhileTheCliAwaits()
{
    // The other way round: quorvan-cli's cash-in is carried out, its answer lost, and the
    // window closes the shift while quorvan-cli still waits (10 s).
    QVERIFY(start({"lost:38"}));
    const double drawer = counterValue(*m_sim, "CashDrawerSumCash").toDouble();
    QProcess cli;
    cli.start(QStringLiteral(QUORVAN_CLI),
              {"--tcp", QStringLiteral("%1:%2").arg(m_sim->host()).arg(m_sim->port()), "--timeout",
               "10", "--json", "cash-in", "7.00", "--yes"});
    QVERIFY(cli.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(simLines(QStringLiteral("[fault lost]")) == 1, waitMs());
    run("SCRunB");
    QVERIFY2(lines("SCResultTE").contains(QStringLiteral("* Закрытие смены успешно *")),
             qPrintable(lines("SCResultTE").join('\n')));
    QCOMPARE(cli.state(), QProcess::Running);

    QVERIFY(cli.waitForFinished(60000));
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    QCOMPARE(cli.exitCode(), 2);
    QCOMPARE(QJsonDocument::fromJson(out.toUtf8()).object().value("settlement").toString(),
             QStringLiteral("unknown"));
    QVERIFY2(err.contains(QStringLiteral("\"cash-in\": still not known"))
                 && err.contains(QStringLiteral("смена открыта или закрыта")),
             qPrintable(err));
    QCOMPARE(counterValue(*m_sim, "CashDrawerSumCash").toDouble(), drawer + 7.0);
}

QTEST_MAIN(TestFiscalRegisters)
#include "tst_fiscalregisters.moc"
