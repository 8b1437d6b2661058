/*
 * Drives the FN replacement of quorvan-cli through its stages against a simulated register and
 * checks what was sent, stored and printed. A test starts the simulator with startSim, runs the
 * CLI with fnReplace until it waits for the swap, calls swapFn as the engineer would, and
 * continues. The state file carries the register across simulator restarts, and the data directory
 * carries the procedure, its journal and its summary across CLI runs. Requests are counted over
 * all the simulators of a test, which shows that no fiscal request was sent twice.
 */
#include "clirun.h"
#include "kktsimprocess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// The simulator starts with the old number without being told, so this value has to match its
// default; the new one is handed over by swapFn.
const QString kOldFn = QStringLiteral("9999078900012345");
const QString kNewFn = QStringLiteral("9999078900054321");
const QString kKkt = QStringLiteral("0010312345678901");

// The fiscal requests of the procedure, as kktsim names them.
const QStringList kFiscal
    = {QStringLiteral("EXTCMD_POS_SHIFTCLOSE_Z_REPORT"), QStringLiteral("EXTCMD_POS_FNCLOSE"),
       QStringLiteral("EXTCMD_POS_REGISTRATION"), QStringLiteral("EXTCMD_POS_SETTLEMENT_REPORT")};

// The exit codes that tell a script why the procedure stopped: waiting for someone to act or for
// the OFD, held by a failed check, or finished with a differing registration.
const int kExitWaiting = 3;
const int kExitBlocked = 4;
const int kExitDiffers = 5;

} // namespace

// quorvan-cli fn-replace against kktsim: the whole replacement, runs killed and answers lost on
// the way, each pre-check failing, and a new registration that differs from the snapshot.
class TestCliFnReplace : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so all of them start with no register
    // state, no journal and no procedure under way.
    void init();
    void cleanup();
    void wholeReplacement();
    void killedAndResumed_data();
    void killedAndResumed();
    void lostAnswerSettled_data();
    void lostAnswerSettled();
    void preCheckFails_data();
    void preCheckFails();
    void registrationDiffers();
    void swappedBeforeTheCloseWasSettled();
    void killedAtTheCloseWithTheOfdDown();
    void leftBeforeTheCloseAnotherFnSince();
    void journalSettledBeforeTheClose();
    void unsettledButDone_data();
    void unsettledButDone();
    void unreadableState_data();
    void unreadableState();
    void ofdConfirmationNotChecked();
    void anotherFnAfterTheSwap();

private:
    QString statePath() const { return m_dir->filePath(QStringLiteral("kkt.json")); }
    QString dataDir() const { return m_dir->filePath(QStringLiteral("data")); }
    QProcessEnvironment environment() const;
    // A registered kktsim with an open shift, its state kept in statePath().
    bool startSim(const QStringList &more = QStringList(), bool registered = true);
    void stopSim();
    // Stops kktsim, puts the new FN in and starts it again with the same arguments.
    bool swapFn(const QStringList &more = QStringList());
    QStringList connection() const;
    CliRun fnReplace(const QStringList &more = QStringList());
    // kktsim's request lines of this code name, over every kktsim of the test.
    int requests(const QString &name);
    QJsonObject simState() const;
    QString summaryText() const;
    // The requests of the shared journal of the register.
    QJsonArray journalRequests() const;

    // A pointer, so that init can replace the directory for each test; the old one is removed when
    // reset drops it.
    QScopedPointer<QTemporaryDir> m_dir;
    QScopedPointer<KktSimProcess> m_sim;
    // The arguments of the last start without --registered, which startSim adds for that one
    // start.
    QStringList m_simArguments;
    // Output of the simulators already stopped in this test. Without it requests would forget what
    // was sent before a swap or a restart.
    QStringList m_pastLines;
};

void TestCliFnReplace::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(dataDir()));
    m_pastLines.clear();
}

void TestCliFnReplace::cleanup()
{
    // Also runs after a failed test, so the simulator is stopped before init replaces the
    // directory that holds its state.
    stopSim();
}

QProcessEnvironment TestCliFnReplace::environment() const
{
    // The CLI runs share this data directory, which is how --continue finds the procedure and how
    // other commands see the journal.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVAN_DATA_DIR"), dataDir());
    return env;
}

bool TestCliFnReplace::startSim(const QStringList &more, bool registered)
{
    // These three entries must stay first and stay three: swapFn keeps them with mid(0, 3) and
    // replaces whatever follows.
    m_simArguments
        = QStringList {QStringLiteral("--state"), statePath(), QStringLiteral("--print-requests")}
        + more;
    // --registered goes into a copy, so a restart by swapFn does not register the new FN; that is
    // left to the procedure under test.
    QStringList arguments = m_simArguments;
    if (registered)
        arguments << QStringLiteral("--registered");
    m_sim.reset(new KktSimProcess(arguments));
    if (!m_sim->start()) {
        qWarning("%s", qPrintable(m_sim->errorText()));
        return false;
    }
    return true;
}

void TestCliFnReplace::stopSim()
{
    // Nothing to stop after a failed start of the test or a second call.
    if (!m_sim)
        return;
    // The lines are saved before the process object is dropped, as they go with it.
    m_pastLines << m_sim->outputLines();
    m_sim->stop();
    m_sim.reset();
}

bool TestCliFnReplace::swapFn(const QStringList &more)
{
    // The running simulator is stopped first, because the swap below is another process working on
    // the same state file.
    stopSim();
    QProcess swap;
    // A separate run of the simulator that changes the FN in the state file and ends, like an
    // engineer who works on a register that is switched off.
    swap.start(KktSimProcess::programPath(),
               {QStringLiteral("--state"), statePath(), QStringLiteral("--ofd-delay"),
                QStringLiteral("0"), QStringLiteral("--swap-fn"), kNewFn});
    if (!swap.waitForFinished(30000) || swap.exitCode() != 0) {
        qWarning("swap: %s", swap.readAllStandardError().constData());
        return false;
    }
    // Keeps the state file and the request printing and takes the extra arguments from the caller.
    // A fault given to startSim is gone after the swap unless it is passed again.
    m_simArguments = m_simArguments.mid(0, 3) + more;
    m_sim.reset(new KktSimProcess(m_simArguments));
    return m_sim->start();
}

QStringList TestCliFnReplace::connection() const
{
    // Asked from the current simulator on each call, since a restarted one may listen on another
    // port. A list kept from before a swap could point nowhere.
    return {QStringLiteral("--tcp"), QStringLiteral("%1:%2").arg(m_sim->host()).arg(m_sim->port())};
}

CliRun TestCliFnReplace::fnReplace(const QStringList &more)
{
    // The connection options come before the subcommand, and the caller's options after it.
    return runCli(connection() + QStringList {QStringLiteral("fn-replace")} + more, 120000,
                  environment());
}

int TestCliFnReplace::requests(const QString &name)
{
    // Matches the line of a request, not the one of its result, so a request whose answer was lost
    // or delayed still counts once.
    const QRegularExpression request(QStringLiteral(" %1\\(0x[0-9a-f]+\\) request:").arg(name));
    int count = 0;
    // The lines of earlier simulators come from m_pastLines and those of the current one from
    // m_sim, which is null between stopSim and the next start.
    for (const QString &line : m_pastLines + (m_sim ? m_sim->outputLines() : QStringList()))
        count += request.match(line).hasMatch() ? 1 : 0;
    return count;
}

QJsonObject TestCliFnReplace::simState() const
{
    // Read from the file rather than over the connection, so looking at the state adds no request
    // to the counts.
    QFile file(statePath());
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString TestCliFnReplace::summaryText() const
{
    // The new FN is part of the name, so this finds the summary for kNewFn and gives an empty
    // string when the procedure ended with another FN.
    QFile file(
        QDir(dataDir()).filePath(QStringLiteral("fn-replacement-%1-%2.txt").arg(kKkt, kNewFn)));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QJsonArray TestCliFnReplace::journalRequests() const
{
    // No file gives an empty array, the same as a journal without requests.
    QFile file(QDir(dataDir()).filePath(QStringLiteral("fiscal-journal-%1.json").arg(kKkt)));
    if (!file.open(QIODevice::ReadOnly))
        return QJsonArray();
    return QJsonDocument::fromJson(file.readAll()).object().value("requests").toArray();
}

void TestCliFnReplace::wholeReplacement()
{
    // The OFD confirms three seconds late: the queue is waited for before the FN close, and the
    // closing report's confirmation after it.
    QVERIFY(startSim({QStringLiteral("--ofd-delay"), QStringLiteral("3")}));
    // An open shift makes the Z report a necessary step of this run, so each of the four fiscal
    // requests occurs.
    QCOMPARE(
        runCli(connection() + QStringList {"shift-open", "--yes"}, 60000, environment()).exitCode,
        0);
    // Holds the first registration as it was before the procedure, for the comparison of the
    // parameters after the swap.
    const QJsonObject registered = simState();

    CliRun run
        = fnReplace({QStringLiteral("--yes"), QStringLiteral("--ofd-wait"), QStringLiteral("60")});
    // The run does all it can with the old FN and stops at the swap with the waiting code, not
    // with an error.
    QVERIFY2(run.exitCode == kExitWaiting, qPrintable(run.describe()));
    QVERIFY2(run.out.contains(QStringLiteral("  ожидание     Замена ФН")),
             qPrintable(run.describe()));
    QVERIFY(run.out.contains(QStringLiteral("               -> Выключите ККТ, замените ФН %1 "
                                            "новым, включите ККТ и продолжите")
                                 .arg(kOldFn)));
    // The last line on stderr is the command to go on with. It repeats the connection options of
    // this run, so it can be used as it stands.
    QCOMPARE(run.err.last(),
             QStringLiteral("Продолжение: quorvan-cli %1 fn-replace --continue")
                 .arg(connection().join(' ')));
    // The register's own archive: registration, shift opening, Z report, closing report.
    const QJsonObject closed = simState();
    QCOMPARE(closed.value("lifePhase").toInt(), 7);
    const QJsonArray oldDocuments = closed.value("documents").toArray();
    // The size is checked before at(2) and at(3) are used.
    QCOMPARE(oldDocuments.size(), 4);
    QCOMPARE(oldDocuments.at(2).toObject().value("type").toString(), QStringLiteral("shiftClose"));
    const QJsonObject closing = oldDocuments.at(3).toObject();
    QCOMPARE(closing.value("type").toString(), QStringLiteral("fnClose"));
    // Set within the same run: the procedure waited for the OFD to confirm the closing report
    // before it asked for the swap.
    QVERIFY(closing.value("confirmed").toBool());

    // The engineer has not swapped it yet: the same answer again, nothing sent.
    run = fnReplace({QStringLiteral("--continue"), QStringLiteral("--yes")});
    // Repeating --continue before the swap does no harm. The counts at the end prove it, as they
    // cover this run as well.
    QCOMPARE(run.exitCode, kExitWaiting);

    QVERIFY(swapFn({QStringLiteral("--ofd-delay"), QStringLiteral("3")}));
    run = fnReplace({QStringLiteral("--continue"), QStringLiteral("--yes")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));

    const QJsonObject after = simState();
    QCOMPARE(after.value("fnFactoryNumber").toString(), kNewFn);
    QCOMPARE(after.value("lifePhase").toInt(), 3);
    const QJsonArray registrations = after.value("registrations").toArray();
    // Registrations outlive the swap, unlike the documents: the first is from the old FN and the
    // second was made by the procedure.
    QCOMPARE(registrations.size(), 2);
    const QJsonObject reRegistration = registrations.at(1).toObject();
    QCOMPARE(reRegistration.value("reason").toInt(), 1);
    // The parameters sent are those of the registration, but for the time and the reason.
    const auto stripped = [](QString parameters) {
        // Takes out what may differ between the two registrations: time, reason and login name.
        // From FiscalDocNumber on the rest is cut, as those values belong to the document and not
        // to the parameters.
        parameters.replace(QRegularExpression("<DateTime>[^<]*</DateTime>"), "");
        parameters.replace(QRegularExpression("<Reason>[^<]*</Reason>"), "");
        parameters.replace(QRegularExpression("<UserLoginName>[^<]*</UserLoginName>"), "");
        parameters.replace(QRegularExpression("<FiscalDocNumber>.*"), "");
        return parameters;
    };
    QCOMPARE(stripped(reRegistration.value("parameters").toString()),
             stripped(registered.value("registrations")
                          .toArray()
                          .at(0)
                          .toObject()
                          .value("parameters")
                          .toString()));
    const QJsonArray newDocuments = after.value("documents").toArray();
    // The new FN starts its own archive: the re-registration is document 1 and the settlement
    // report document 2.
    QCOMPARE(newDocuments.size(), 2);
    QCOMPARE(newDocuments.at(1).toObject().value("type").toString(), QStringLiteral("settlement"));

    // Each fiscal request once.
    for (const QString &name : kFiscal)
        QVERIFY2(requests(name) == 1, qPrintable(name));

    // The times come from the simulator's documents and are cut to minutes, the form the summary
    // prints.
    const QString closingTime
        = QDateTime::fromString(closing.value("dateTime").toString(), Qt::ISODateWithMs)
              .toString("dd.MM.yyyy HH:mm");
    const QString regTime
        = QDateTime::fromString(reRegistration.value("dateTime").toString(), Qt::ISODateWithMs)
              .toString("dd.MM.yyyy HH:mm");
    // The whole text is compared, so a changed word or line break fails. The closing report is
    // document 4 of the old FN, after the registration, the shift opening and the Z report, while
    // the re-registration is document 1 of the new one.
    const QString expected
        = QStringLiteral("Замена ФН: сводка для личного кабинета ФНС\n"
                         "ККТ: заводской номер 0010312345678901, регистрационный номер "
                         "0000000001012345\n"
                         "Пользователь: ООО \"Ромашка\", ИНН 7700000000\n"
                         "\n"
                         "Старый ФН: 9999078900012345\n"
                         "  Отчёт о закрытии фискального накопителя:\n"
                         "    номер ФД: 4\n"
                         "    дата и время: %1\n"
                         "    фискальный признак: %2\n"
                         "\n"
                         "Новый ФН: 9999078900054321\n"
                         "  Отчёт об изменении параметров регистрации (причина «Замена ФН»):\n"
                         "    номер ФД: 1\n"
                         "    дата и время: %3\n"
                         "    фискальный признак: %4\n"
                         "\n"
                         "Старый ФН 9999078900012345 храните пять лет после его замены.\n")
              .arg(closingTime)
              .arg(qint64(closing.value("fiscalSign").toDouble()))
              .arg(regTime)
              .arg(qint64(reRegistration.value("fiscalSign").toDouble()));
    QCOMPARE(summaryText(), expected);
    // The summary and the state are the owner's only.
    const QFileInfo summary(
        QDir(dataDir()).filePath(QStringLiteral("fn-replacement-%1-%2.txt").arg(kKkt, kNewFn)));
    // Masking with the group and other read bits leaves nothing when neither is set.
    QCOMPARE(summary.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    const QFileInfo state(
        QDir(dataDir()).filePath(QStringLiteral("fn-replacement-%1.json").arg(kKkt)));
    QCOMPARE(state.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // --status reports on a finished procedure too, and exits with 0.
    run = fnReplace({QStringLiteral("--status"), QStringLiteral("--json")});
    QCOMPARE(run.exitCode, 0);
    const QJsonObject json = run.json();
    QCOMPARE(json.value("state").toString(), QStringLiteral("finished"));
    QCOMPARE(json.value("oldFn").toString(), kOldFn);
    QCOMPARE(json.value("newFn").toString(), kNewFn);
    // The count guards the loop below, which would pass without checking anything on an empty
    // list.
    QCOMPARE(json.value("steps").toArray().size(), 11);
    for (const QJsonValue &step : json.value("steps").toArray())
        QCOMPARE(step.toObject().value("state").toString(), QStringLiteral("done"));
}

void TestCliFnReplace::killedAndResumed_data()
{
    // A fault names the request by its decimal code, killedAt by its hexadecimal one: delay:42
    // goes with 0x2a, and delay:20 with 0x14.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("killedAt"); // kktsim's line after which the run is killed
    QTest::addColumn<int>("awaited"); // the command the shared journal shows awaited then, or 0
    QTest::newRow("after the Z report") << "delay:42:5000"
                                        << "EXTCMD_POS_SHIFTCLOSE_Z_REPORT(0x2a) result=0" << 0x2a;
    // Reading settings is no fiscal request, so the journal has to be empty here. The text
    // includes the fault note because undelayed settings reads print the same result without it.
    QTest::newRow("in the snapshot") << "delay:32@6:5000"
                                     << "EXTCMD_POS_GET_SETTINGS(0x20) result=0 [fault delay" << 0;
    QTest::newRow("after the FN close") << "delay:20:5000"
                                        << "EXTCMD_POS_FNCLOSE(0x14) result=0" << 0x14;
    // This request follows the swap, so the first run is not killed but ends waiting; the kill
    // comes in a later round.
    QTest::newRow("after the re-registration") << "delay:18:5000"
                                               << "EXTCMD_POS_REGISTRATION(0x12) result=0" << 0x12;
    QTest::newRow("after the settlement report")
        << "delay:12:5000"
        << "EXTCMD_POS_SETTLEMENT_REPORT(0xc) result=0" << 0x0c;
}

void TestCliFnReplace::killedAndResumed()
{
    QFETCH(QString, fault);
    QFETCH(QString, killedAt);
    QFETCH(int, awaited);
    // Kept in a variable because swapFn gets it again: the faults after the swap need it in the
    // second simulator as well.
    const QStringList simArguments
        = {QStringLiteral("--ofd-delay"), QStringLiteral("0"), QStringLiteral("--fault"), fault};
    QVERIFY(startSim(simArguments));
    QCOMPARE(
        runCli(connection() + QStringList {"shift-open", "--yes"}, 60000, environment()).exitCode,
        0);
    bool killed = false;
    bool finished = false;
    // Three rounds are enough when all goes well. Killed at the FN close: round 0 is killed, round
    // 1 ends waiting and the FN is swapped, round 2 finishes. The limit of 8 stops a procedure
    // that makes no headway.
    for (int round = 0; round < 8 && !finished; ++round) {
        QProcess cli;
        cli.setProcessEnvironment(environment());
        // An empty stdin that is no terminal, so the run cannot stop to ask a question.
        cli.setStandardInputFile(QProcess::nullDevice());
        QStringList arguments = connection() + QStringList {"fn-replace", "--yes"};
        // Round 0 begins the procedure; each later one takes it up from the stored state, also
        // after a kill.
        if (round > 0)
            arguments << QStringLiteral("--continue");
        cli.start(cliPath(), arguments);
        QVERIFY(cli.waitForStarted());
        if (!killed) {
            const int seen = m_sim->outputLines().filter(killedAt).size();
            // Waits for the line or for the end of the run. The second happens when this row's
            // request belongs to the stage after the swap.
            QTRY_VERIFY_WITH_TIMEOUT(cli.state() == QProcess::NotRunning
                                         || m_sim->outputLines().filter(killedAt).size() > seen,
                                     90000);
            // A run that ended by itself is not killed; its exit code is looked at further down.
            if (cli.state() != QProcess::NotRunning) {
                // Carried out by the register, its answer not read yet: the other programs see
                // it in the shared journal, awaited by this run.
                const QJsonArray journal = journalRequests();
                // The journal is read while the run is still alive, between the register's work
                // and the answer.
                if (awaited == 0) {
                    QCOMPARE(journal.size(), 0);
                } else {
                    QCOMPARE(journal.size(), 1);
                    const QJsonObject request = journal.first().toObject();
                    QCOMPARE(request.value("command").toInt(), awaited);
                    // The entry names the process that waits, so another program can tell a
                    // request in progress from one left behind.
                    QCOMPARE(qint64(request.value("awaitedBy").toObject().value("pid").toDouble()),
                             cli.processId());
                }
                ::kill(pid_t(cli.processId()), SIGKILL);
                // The killed run has to be gone before the next one starts. Its exit code means
                // nothing, so the round ends here.
                QVERIFY(cli.waitForFinished(30000));
                killed = true;
                continue;
            }
        }
        if (cli.state() != QProcess::NotRunning)
            QVERIFY(cli.waitForFinished(90000));
        const int code = cli.exitCode();
        if (code == kExitWaiting) {
            // Waiting is taken to mean the swap, as the OFD confirms without delay in this test.
            // The next round then goes on with the new FN.
            QVERIFY(swapFn(simArguments));
        } else {
            // Besides waiting, success is the one accepted result; a blocked or differing run
            // fails here.
            QVERIFY2(code == 0, cli.readAllStandardError().constData());
            finished = true;
        }
    }
    // Without this a row whose line did not appear would pass as a plain replacement.
    QVERIFY(killed);
    QVERIFY(finished);
    for (const QString &name : kFiscal)
        QVERIFY2(requests(name) == 1,
                 qPrintable(QStringLiteral("%1: %2").arg(name).arg(requests(name))));
    QCOMPARE(simState().value("fnFactoryNumber").toString(), kNewFn);
    // One from the old FN and one from the new: the kill did not lead to a second re-registration.
    QCOMPARE(simState().value("registrations").toArray().size(), 2);
    QVERIFY(summaryText().contains(QStringLiteral("Старый ФН 9999078900012345 храните пять лет")));
    // Nothing left unsettled for the other programs.
    QCOMPARE(QDir(dataDir()).entryList({QStringLiteral("fiscal-journal-*")}, QDir::Files),
             QStringList());
}

void TestCliFnReplace::lostAnswerSettled_data()
{
    // lost drops the answer after the register has done its work; the number is the request's
    // decimal code, as in the rows above.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("summaryLine");
    // Registration, closing report.
    QTest::newRow("FN close")
        << "lost:20"
        << "    номер ФД: 2\n    дата и время: %1\n    фискальный признак: не "
           "получен (ответ ККТ потерян), см. напечатанный отчёт\n\nНовый ФН";
    // The document number and time are recovered, while the fiscal sign was in the lost answer and
    // the reader is sent to the printed report. The closing words tie the text to the new FN's
    // part of the summary.
    QTest::newRow("re-registration")
        << "lost:18"
        << "    номер ФД: 1\n    дата и время: %1\n    фискальный признак: не получен (ответ ККТ "
           "потерян), см. напечатанный отчёт\n\nСтарый ФН";
}

void TestCliFnReplace::lostAnswerSettled()
{
    QFETCH(QString, fault);
    QFETCH(QString, summaryLine);
    // No shift is opened in this test, so there is no Z report and the closing report is document
    // 2.
    const QStringList simArguments
        = {QStringLiteral("--ofd-delay"), QStringLiteral("0"), QStringLiteral("--fault"), fault};
    QVERIFY(startSim(simArguments));
    // The lost answer is given up after 5 seconds.
    const QStringList quick
        = {QStringLiteral("--yes"), QStringLiteral("--timeout"), QStringLiteral("5")};
    CliRun run = fnReplace(quick);
    // The lost answer does not end the run: it finds the closing report in the FN's documents and
    // goes on to the swap.
    QVERIFY2(run.exitCode == kExitWaiting, qPrintable(run.describe()));
    // Must be read before swapFn, because the new FN begins with an empty list of documents.
    const QJsonArray oldDocuments = simState().value("documents").toArray();
    QVERIFY(swapFn(simArguments));
    run = fnReplace(quick + QStringList {QStringLiteral("--continue")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    // mid(1) leaves out the Z report, which is not sent without an open shift.
    for (const QString &name : kFiscal.mid(1))
        QVERIFY2(requests(name) == 1, qPrintable(name));
    // The document the lost answer would have named, from the register's own archive.
    const QJsonObject document = fault == QLatin1String("lost:20")
        ? oldDocuments.last().toObject()
        : simState().value("documents").toArray().first().toObject();
    // The summary's time is compared with the document the register stored, whose answer was lost.
    const QString time
        = QDateTime::fromString(document.value("dateTime").toString(), Qt::ISODateWithMs)
              .toString("dd.MM.yyyy HH:mm");
    QVERIFY2(summaryText().contains(summaryLine.arg(time)), qPrintable(summaryText()));
    // A settled request takes the journal file with it, so other programs find nothing pending.
    QCOMPARE(QDir(dataDir()).entryList({QStringLiteral("fiscal-journal-*")}, QDir::Files),
             QStringList());
}

void TestCliFnReplace::preCheckFails_data()
{
    // The simulator is started with these arguments for the failing run and later without the
    // fault.
    QTest::addColumn<QStringList>("failing"); // kktsim's arguments while it fails
    QTest::addColumn<bool>("registered");
    QTest::addColumn<QStringList>("cli");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("line");

    // Without --yes and without a terminal the Z report is not sent.
    QTest::newRow("shift open, the Z report not confirmed")
        << QStringList {"--ofd-delay", "0"} << true << QStringList() << "Смена закрыта"
        << "Смена открыта";
    // The register's status answer is altered to show an open document of type 1; the message
    // repeats the type.
    QTest::newRow("a document open in the FN")
        << QStringList {"--ofd-delay", "0", "--fault", "set:2:CurrentDocType:1"} << true
        << QStringList {"--yes"} << "Нет открытого документа"
        << "В ФН открыт документ (тип 1)";
    // The Z report is made before the queue is checked, so three documents wait: registration,
    // shift opening and Z report. The OFD wait is cut to one second, as the confirmation will not
    // come.
    QTest::newRow("documents not sent to the OFD")
        << QStringList {"--ofd-delay", "999999999"} << true
        << QStringList {"--yes", "--ofd-wait", "1"} << "Очередь ОФД пуста"
        << "в очереди ОФД 3 док., самый старый ФД 1 от %1";
    // The simulator starts without --registered, so its FN is still in phase 1.
    QTest::newRow("an FN not in fiscal mode")
        << QStringList {"--ofd-delay", "0"} << false << QStringList {"--yes"} << "Состояние ФН"
        << "ФН 9999078900012345, фаза жизни 1";
}

void TestCliFnReplace::preCheckFails()
{
    QFETCH(QStringList, failing);
    QFETCH(bool, registered);
    QFETCH(QStringList, cli);
    QFETCH(QString, step);
    QFETCH(QString, line);
    QVERIFY(startSim(failing, registered));
    // A shift can be opened on the registered simulator; the unregistered one goes straight to the
    // procedure.
    if (registered)
        QCOMPARE(runCli(connection() + QStringList {"shift-open", "--yes"}, 60000, environment())
                     .exitCode,
                 0);
    // Just the OFD row has a placeholder, filled with the time of document 1, the oldest in the
    // queue. It can be known only now that the simulator has run.
    if (line.contains("%1"))
        line = line.arg(QDateTime::fromString(simState()
                                                  .value("documents")
                                                  .toArray()
                                                  .at(0)
                                                  .toObject()
                                                  .value("dateTime")
                                                  .toString(),
                                              Qt::ISODateWithMs)
                            .toString("dd.MM.yyyy HH:mm"));
    CliRun run = fnReplace(cli);
    QVERIFY2(run.exitCode == kExitBlocked, qPrintable(run.describe()));
    // at is the index of the failed step's line, or -1 if there is none. The detail must come
    // after it, so the same text above another step would not pass.
    const int at = run.out.indexOf(QStringLiteral("  не пройден   %1").arg(step));
    QVERIFY2(at > 0, qPrintable(run.describe()));
    QVERIFY2(run.out.mid(at + 1).contains(QStringLiteral("               %1").arg(line)),
             qPrintable(run.describe()));
    // A failed check has to stop the procedure before the FN is closed, which cannot be undone.
    QCOMPARE(requests("EXTCMD_POS_FNCLOSE"), 0);
    QCOMPARE(simState().value("lifePhase").toInt(), registered ? 3 : 1);
    // Without confirmation even the Z report is held back, and stderr names the option that is
    // needed.
    if (!cli.contains(QStringLiteral("--yes"))) {
        QCOMPARE(requests("EXTCMD_POS_SHIFTCLOSE_Z_REPORT"), 0);
        QVERIFY(run.err.contains(
            QStringLiteral("fn-replace needs --yes when stdin is not a terminal")));
    }
    // An FN that was not registered has nothing to go on with.
    if (!registered)
        return;

    // Once the cause is gone the same procedure goes on to the swap.
    stopSim();
    // The same state file without the fault. The OFD now answers at once, and the documents left
    // in the queue can be confirmed.
    QVERIFY(startSim({"--ofd-delay", "0"}));
    run = fnReplace({QStringLiteral("--continue"), QStringLiteral("--yes")});
    QVERIFY2(run.exitCode == kExitWaiting, qPrintable(run.describe()));
    QCOMPARE(requests("EXTCMD_POS_FNCLOSE"), 1);
    // Counted over both simulators: rows that sent the Z report in the blocked run must not send
    // it again, and the unconfirmed row sends it now.
    QCOMPARE(requests("EXTCMD_POS_SHIFTCLOSE_Z_REPORT"), 1);
}

// A differing answer is reported but not corrected: the procedure ends with its own exit code and
// leaves the re-registration as it is.
void TestCliFnReplace::registrationDiffers()
{
    QVERIFY(startSim({QStringLiteral("--ofd-delay"), QStringLiteral("0")}));
    CliRun run = fnReplace({QStringLiteral("--yes")});
    QVERIFY2(run.exitCode == kExitWaiting, qPrintable(run.describe()));
    // The register answers the re-registration with another address than it was sent.
    QVERIFY(swapFn({QStringLiteral("--ofd-delay"), QStringLiteral("0"), QStringLiteral("--fault"),
                    QStringLiteral("set:18:Address:г. Тверь, ул. Другая, 2")}));
    run = fnReplace({QStringLiteral("--continue"), QStringLiteral("--yes")});
    // Not a success and not a failure to resume from: the re-registration took place, but with
    // other data than the snapshot.
    QVERIFY2(run.exitCode == kExitDiffers, qPrintable(run.describe()));
    const QString difference = QStringLiteral("Физ. адрес: в снимке «г. Москва, ул. Примерная, "
                                              "д. 1», в ответе «г. Тверь, ул. Другая, 2»");
    QVERIFY2(run.out.contains(QStringLiteral("               %1").arg(difference)),
             qPrintable(run.describe()));
    // The summary carries the difference too, so it is not lost with the terminal output.
    QVERIFY(summaryText().contains(
        QStringLiteral("ВНИМАНИЕ: новая регистрация отличается от снимка:\n%1\n").arg(difference)));
    // Nothing else differs (the step's lines; the summary follows them), and the
    // re-registration is not repeated.
    QCOMPARE(run.out.filter(QRegularExpression(QStringLiteral("^ {15}.*в снимке"))).size(), 1);
    QCOMPARE(requests("EXTCMD_POS_REGISTRATION"), 1);
    run = fnReplace({QStringLiteral("--continue"), QStringLiteral("--yes")});
    // The procedure is over, so there is nothing to continue, and --continue is refused without
    // another request.
    QCOMPARE(run.exitCode, 64);
    QCOMPARE(requests("EXTCMD_POS_REGISTRATION"), 1);
}

void TestCliFnReplace::swappedBeforeTheCloseWasSettled()
{
    // Holds back the answer to the FN close, request 20 or 0x14, which leaves time to kill the run
    // after the register has closed the FN.
    const QStringList simArguments = {QStringLiteral("--ofd-delay"), QStringLiteral("0"),
                                      QStringLiteral("--fault"), QStringLiteral("delay:20:5000")};
    QVERIFY(startSim(simArguments));
    QProcess cli;
    cli.setProcessEnvironment(environment());
    cli.setStandardInputFile(QProcess::nullDevice());
    cli.start(cliPath(), connection() + QStringList {"fn-replace", "--yes"});
    QVERIFY(cli.waitForStarted());
    // The result line means the register has finished the close. Killing earlier might leave the
    // FN open and test something else.
    QVERIFY(m_sim->waitForLine(QStringLiteral("EXTCMD_POS_FNCLOSE(0x14) result=0"), 60000));
    ::kill(pid_t(cli.processId()), SIGKILL);
    QVERIFY(cli.waitForFinished(30000));
    // The engineer swaps the FN before the run that would have seen it closed.
    QVERIFY(swapFn(simArguments));
    CliRun run = fnReplace({QStringLiteral("--continue"), QStringLiteral("--yes")});
    // With the old FN gone the procedure cannot look up whether the close took place, so it blocks
    // and asks for that FN back.
    QVERIFY2(run.exitCode == kExitBlocked, qPrintable(run.describe()));
    QVERIFY2(run.out.contains(QStringLiteral("               В ККТ ФН %1, закрытие ФН %2 не "
                                             "подтверждено")
                                  .arg(kNewFn, kOldFn)),
             qPrintable(run.describe()));
    QVERIFY(run.out.contains(
        QStringLiteral("               -> Установите ФН %1 обратно и продолжите").arg(kOldFn)));
    // The close was sent once, by the killed run, and the new FN was not registered on an
    // assumption.
    QCOMPARE(requests("EXTCMD_POS_FNCLOSE"), 1);
    QCOMPARE(requests("EXTCMD_POS_REGISTRATION"), 0);
}

void TestCliFnReplace::killedAtTheCloseWithTheOfdDown()
{
    // The kill falls between the close and its answer, so the next run must learn from the
    // register that the FN is closed.
    QVERIFY(startSim({QStringLiteral("--ofd-delay"), QStringLiteral("0"), QStringLiteral("--fault"),
                      QStringLiteral("delay:20:5000")}));
    QProcess cli;
    cli.setProcessEnvironment(environment());
    cli.setStandardInputFile(QProcess::nullDevice());
    cli.start(cliPath(), connection() + QStringList {"fn-replace", "--yes"});
    QVERIFY(cli.waitForStarted());
    QVERIFY(m_sim->waitForLine(QStringLiteral("EXTCMD_POS_FNCLOSE(0x14) result=0"), 60000));
    ::kill(pid_t(cli.processId()), SIGKILL);
    QVERIFY(cli.waitForFinished(30000));
    // The OFD is out of reach from now on: the closing report stays unconfirmed.
    stopSim();
    // The same state with a very long OFD delay, so the closing report stays in the queue through
    // the next run.
    QVERIFY(startSim({QStringLiteral("--ofd-delay"), QStringLiteral("999999999")}));
    CliRun run = fnReplace({QStringLiteral("--continue"), QStringLiteral("--yes"),
                            QStringLiteral("--ofd-wait"), QStringLiteral("1")});
    // Waiting for the OFD after the close, not a pre-check before it.
    QVERIFY2(run.exitCode == kExitWaiting, qPrintable(run.describe()));
    // The close counts as done, and the earlier queue check stays done although the closing report
    // now waits in the queue. Checking it again would block a replacement that is past the point
    // of return.
    QVERIFY2(run.out.contains(QStringLiteral("  выполнен     Закрытие ФН")),
             qPrintable(run.describe()));
    QVERIFY(
        run.out.contains(QStringLiteral("  ожидание     Подтверждение ОФД отчёта о закрытии ФН")));
    QVERIFY(run.out.contains(QStringLiteral("  выполнен     Очередь ОФД пуста")));
    QCOMPARE(requests("EXTCMD_POS_FNCLOSE"), 1);
}

void TestCliFnReplace::leftBeforeTheCloseAnotherFnSince()
{
    // A replacement left at the FN close, not confirmed (no terminal, no --yes).
    QVERIFY(startSim({QStringLiteral("--ofd-delay"), QStringLiteral("0")}));
    // No shift is open, so the checks pass without a Z report and the run stops at the first
    // request that needs a confirmation, the FN close.
    CliRun run = fnReplace();
    QVERIFY2(run.exitCode == 64, qPrintable(run.describe()));
    QCOMPARE(requests("EXTCMD_POS_FNCLOSE"), 0);
    // Since then another FN was put in and registered elsewhere: the register reports it.
    const QString otherFn = QStringLiteral("9999078900099999");
    stopSim();
    // The status answer is altered to show another factory number. The stored procedure was begun
    // for the old one, so it no longer fits the register.
    QVERIFY(startSim({QStringLiteral("--ofd-delay"), QStringLiteral("0"), QStringLiteral("--fault"),
                      QStringLiteral("set:2:FactoryNum:%1").arg(otherFn)}));
    run = fnReplace({QStringLiteral("--continue"), QStringLiteral("--yes")});
    // The old state is set aside and the FN in the register is the one replaced.
    QVERIFY2(run.exitCode == kExitWaiting, qPrintable(run.describe()));
    QVERIFY2(run.out.contains(QStringLiteral("               -> Выключите ККТ, замените ФН %1 "
                                             "новым, включите ККТ и продолжите")
                                  .arg(otherFn)),
             qPrintable(run.describe()));
    // No close was sent in the first run, so this one is for the other FN.
    QCOMPARE(requests("EXTCMD_POS_FNCLOSE"), 1);
    // The dash after the KKT number matches the state set aside and not the current file, whose
    // name goes straight on to .json.
    QCOMPARE(QDir(dataDir())
                 .entryList({QStringLiteral("fn-replacement-%1-*.json").arg(kKkt)}, QDir::Files)
                 .size(),
             1);
}

void TestCliFnReplace::journalSettledBeforeTheClose()
{
    // A settlement report of quorvan-cli whose answer is lost, and the status after it too: the
    // journal keeps it.
    QVERIFY(startSim({QStringLiteral("--ofd-delay"), QStringLiteral("0"), QStringLiteral("--fault"),
                      QStringLiteral("lost:12"), QStringLiteral("--fault"),
                      QStringLiteral("silent:2@2")}));
    // The lost answer and the silence after it keep this command from settling its own request, so
    // it exits with 2 and leaves the journal behind for fn-replace.
    const CliRun report
        = runCli(connection() + QStringList {"settlement-report", "--yes", "--timeout", "2"}, 60000,
                 environment());
    QVERIFY2(report.exitCode == 2, qPrintable(report.describe()));
    const QStringList journal = {QStringLiteral("fiscal-journal-*")};
    QCOMPARE(QDir(dataDir()).entryList(journal, QDir::Files).size(), 1);
    // Starts with a foreign request pending. It has to be looked up while the old FN is still open
    // and its documents can be told apart.
    CliRun run = fnReplace({QStringLiteral("--yes")});
    QVERIFY2(run.exitCode == kExitWaiting, qPrintable(run.describe()));
    // Settled from the old FN before it was closed: registration, settlement report, closing
    // report.
    QCOMPARE(QDir(dataDir()).entryList(journal, QDir::Files), QStringList());
    // The settlement report was not repeated, which would have made a fourth document.
    QCOMPARE(simState().value("documents").toArray().size(), 3);
    // The closing report is document 3, at index 2. The sign is turned into a whole number because
    // a double would be printed rounded or with an exponent.
    QVERIFY2(run.out.contains(QStringLiteral("               Отчёт о закрытии ФН: ФД 3, ФП %1")
                                  .arg(qint64(simState()
                                                  .value("documents")
                                                  .toArray()
                                                  .at(2)
                                                  .toObject()
                                                  .value("fiscalSign")
                                                  .toDouble()))),
             qPrintable(run.describe()));
}

void TestCliFnReplace::unsettledButDone_data()
{
    // code is the exit code of the resumed run: waiting when the Z report was hit, as the swap is
    // still ahead, and 0 for the two requests made after it.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("swapFirst"); // the request is one made with the new FN
    QTest::addColumn<QString>("killedAt");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("summary");
    // The Z report was done, but its document number can no longer be told, so the step is passed
    // with this note.
    QTest::newRow("Z report") << "delay:42:5000" << false
                              << "EXTCMD_POS_SHIFTCLOSE_Z_REPORT(0x2a) result=0" << kExitWaiting
                              << "Z-отчёт: номер ФД не установить (после запроса в ФН есть "
                                 "другие документы)"
                              << QString();
    // Here the summary has to say that the number is not known and point to the printed report.
    QTest::newRow("re-registration")
        << "delay:18:5000" << true << "EXTCMD_POS_REGISTRATION(0x12) result=0" << 0
        << "Отчёт о перерегистрации: номер ФД и ФП не установить (после запроса в ФН есть другие "
           "документы)"
        << "  Отчёт об изменении параметров регистрации (причина «Замена ФН»):\n"
           "    номер ФД: не установлен (после запроса в ФН сформированы другие документы), см. "
           "напечатанный отчёт\n";
    // Whether it was printed stays open. The procedure finishes all the same and does not print a
    // second one.
    QTest::newRow("settlement report")
        << "delay:12:5000" << true << "EXTCMD_POS_SETTLEMENT_REPORT(0xc) result=0" << 0
        << "Отчёт о текущем состоянии расчётов: напечатан ли он, не установить (после запроса в "
           "ФН есть другие документы)"
        << QString();
}

void TestCliFnReplace::unsettledButDone()
{
    QFETCH(QString, fault);
    QFETCH(bool, swapFirst);
    QFETCH(QString, killedAt);
    QFETCH(int, code);
    QFETCH(QString, line);
    QFETCH(QString, summary);
    const QStringList simArguments
        = {QStringLiteral("--ofd-delay"), QStringLiteral("0"), QStringLiteral("--fault"), fault};
    QVERIFY(startSim(simArguments));
    // Brings the register to the stage where this row's request is made: past the swap, or with a
    // shift open for the Z report.
    if (swapFirst) {
        const CliRun run = fnReplace({QStringLiteral("--yes")});
        QVERIFY2(run.exitCode == kExitWaiting, qPrintable(run.describe()));
        // The fault has to be passed again, since the request it delays is made with the new FN.
        QVERIFY(swapFn(simArguments));
    } else {
        QCOMPARE(runCli(connection() + QStringList {"shift-open", "--yes"}, 60000, environment())
                     .exitCode,
                 0);
    }
    QProcess cli;
    cli.setProcessEnvironment(environment());
    cli.setStandardInputFile(QProcess::nullDevice());
    QStringList arguments = connection() + QStringList {"fn-replace", "--yes"};
    // After a swap the procedure is under way and must be continued; in the Z report row this is
    // its first run.
    if (swapFirst)
        arguments << QStringLiteral("--continue");
    cli.start(cliPath(), arguments);
    QVERIFY(cli.waitForStarted());
    // The register has done the work by now, but the answer is still held back when the kill
    // comes.
    QVERIFY(m_sim->waitForLine(killedAt, 60000));
    ::kill(pid_t(cli.processId()), SIGKILL);
    QVERIFY(cli.waitForFinished(30000));
    // Another program makes a document before the procedure is resumed: its request can no
    // longer be settled from the FN's documents.
    const CliRun report
        = runCli(connection() + QStringList {"settlement-report", "--yes"}, 60000, environment());
    QVERIFY2(report.exitCode == 0, qPrintable(report.describe()));
    // Taken after the other program's report as the base for the comparison below. In the
    // settlement row it is 2, the killed run's report and this one; in the other rows 1.
    const int reports = requests("EXTCMD_POS_SETTLEMENT_REPORT");
    CliRun run = fnReplace({QStringLiteral("--continue"), QStringLiteral("--yes")});
    QVERIFY2(run.exitCode == code, qPrintable(run.describe()));
    QVERIFY2(run.out.contains(QStringLiteral("               %1").arg(line)),
             qPrintable(run.describe()));
    // Nothing sent again.
    QCOMPARE(requests(kFiscal.at(0)), swapFirst ? 0 : 1);
    // Sent once in each row: before the swap in two of them, by the resumed run in the Z report
    // row.
    QCOMPARE(requests(kFiscal.at(1)), 1);
    QCOMPARE(requests(kFiscal.at(2)), swapFirst ? 1 : 0);
    // Just the re-registration row still has its settlement report to make, so its count goes from
    // 1 to 2. The Z report row stops at the swap, and the settlement row does not send again.
    QCOMPARE(requests("EXTCMD_POS_SETTLEMENT_REPORT"),
             reports + (fault == QLatin1String("delay:18:5000") ? 1 : 0));
    if (!summary.isEmpty())
        QVERIFY2(summaryText().contains(summary), qPrintable(summaryText()));
    // The journal is cleared even though the request could not be settled, so it does not hold up
    // other programs for good.
    QCOMPARE(QDir(dataDir()).entryList({QStringLiteral("fiscal-journal-*")}, QDir::Files),
             QStringList());
}

void TestCliFnReplace::unreadableState_data()
{
    QTest::addColumn<QByteArray>("content"); // the state file's bytes
    QTest::addColumn<int>("stage"); // 0 before the procedure, 1 after the FN close, 2 the swap
    QTest::addColumn<int>("code");
    // Valid JSON for the right register, but with a format the CLI does not take, so it is handled
    // like a damaged file.
    const QByteArray oldFormat
        = QStringLiteral("{\"format\": 0, \"kktFactoryNumber\": \"%1\"}").arg(kKkt).toUtf8();
    // JSON cut off in the middle of a key. The FN is still open, so the run begins anew and goes
    // on to the swap.
    QTest::newRow("damaged, nothing sent")
        << QByteArray("{\"format\": 1, \"ste") << 0 << kExitWaiting;
    QTest::newRow("old format, the FN closed") << oldFormat << 1 << kExitWaiting;
    // With a new FN in the register, the steps done before the swap cannot be read from it, so
    // this row blocks.
    QTest::newRow("damaged, the new FN not registered")
        << QByteArray("\x01\x02garbage") << 2 << kExitBlocked;
}

void TestCliFnReplace::unreadableState()
{
    QFETCH(QByteArray, content);
    QFETCH(int, stage);
    QFETCH(int, code);
    const QStringList simArguments = {QStringLiteral("--ofd-delay"), QStringLiteral("0")};
    QVERIFY(startSim(simArguments));
    // Stage 1 and 2 need a procedure that has closed the FN; stage 2 also needs the swap.
    if (stage > 0) {
        const CliRun run = fnReplace({QStringLiteral("--yes")});
        QVERIFY2(run.exitCode == kExitWaiting, qPrintable(run.describe()));
    }
    if (stage > 1)
        QVERIFY(swapFn(simArguments));
    const QString state
        = QDir(dataDir()).filePath(QStringLiteral("fn-replacement-%1.json").arg(kKkt));
    QFile file(state);
    // Replaces the state left by the earlier run, or creates it at stage 0, where the CLI has not
    // run yet.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), qint64(content.size()));
    file.close();

    QStringList arguments {QStringLiteral("--yes")};
    if (stage > 0)
        arguments << QStringLiteral("--continue");
    const CliRun run = fnReplace(arguments);
    QVERIFY2(run.exitCode == code, qPrintable(run.describe()));
    const QStringList aside = QDir(dataDir()).entryList(
        {QStringLiteral("fn-replacement-%1.json.damaged-*").arg(kKkt)}, QDir::Files);
    // The path is in the message, and it appears once, so the same file is not complained about at
    // each step.
    QVERIFY2(run.err.filter(QStringLiteral("Состояние замены ФН %1 не прочитано").arg(state)).size()
                 == 1,
             qPrintable(run.describe()));
    if (code == kExitBlocked) {
        // The register cannot tell which steps were done: the file stays for the engineer.
        QCOMPARE(aside, QStringList());
        QVERIFY(run.err.filter(QStringLiteral("уберите файл %1").arg(state)).size() == 1);
        // Nothing is sent for the new FN while the state is unknown.
        QCOMPARE(requests("EXTCMD_POS_REGISTRATION"), 0);
        QFile kept(state);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The unreadable bytes are left exactly as they were; the engineer is told to move the
        // file away.
        QCOMPARE(kept.readAll(), content);
    } else {
        // The file is renamed rather than deleted, and the message gives its new name.
        QCOMPARE(aside.size(), 1);
        QVERIFY(run.err.filter(QStringLiteral("отложено как %1/%2").arg(dataDir(), aside.first()))
                    .size()
                == 1);
        // From the register: the FN closed once, the engineer asked to swap it.
        QVERIFY2(run.out.contains(QStringLiteral("               -> Выключите ККТ, замените ФН "
                                                 "%1 новым, включите ККТ и продолжите")
                                      .arg(kOldFn)),
                 qPrintable(run.describe()));
    }
    // One close in each row: made by this run at stage 0, and by the earlier one at stages 1 and
    // 2.
    QCOMPARE(requests("EXTCMD_POS_FNCLOSE"), 1);
    // The old FN holds the registration and the closing report, as no shift was opened. After the
    // swap the new FN is still empty.
    QCOMPARE(simState().value("documents").toArray().size(), stage == 2 ? 0 : 2);
}

void TestCliFnReplace::ofdConfirmationNotChecked()
{
    QVERIFY(startSim({QStringLiteral("--ofd-delay"), QStringLiteral("0"), QStringLiteral("--fault"),
                      QStringLiteral("delay:20:5000")}));
    QProcess cli;
    cli.setProcessEnvironment(environment());
    cli.setStandardInputFile(QProcess::nullDevice());
    cli.start(cliPath(), connection() + QStringList {"fn-replace", "--yes"});
    QVERIFY(cli.waitForStarted());
    // The close is done in the register, but the killed run had no chance to wait for the OFD's
    // confirmation.
    QVERIFY(m_sim->waitForLine(QStringLiteral("EXTCMD_POS_FNCLOSE(0x14) result=0"), 60000));
    ::kill(pid_t(cli.processId()), SIGKILL);
    QVERIFY(cli.waitForFinished(30000));
    // The OFD out of reach: the closing report is not confirmed before the engineer swaps.
    stopSim();
    QVERIFY(startSim({QStringLiteral("--ofd-delay"), QStringLiteral("999999999")}));
    // One second is allowed for the OFD, which will not confirm, so this run ends while it waits.
    CliRun run = fnReplace({QStringLiteral("--continue"), QStringLiteral("--yes"),
                            QStringLiteral("--ofd-wait"), QStringLiteral("1")});
    QVERIFY2(run.exitCode == kExitWaiting, qPrintable(run.describe()));
    // The swap comes before the confirmation, and the closing report can then no longer be checked
    // through the register.
    QVERIFY(swapFn({QStringLiteral("--ofd-delay"), QStringLiteral("0")}));
    run = fnReplace({QStringLiteral("--continue"), QStringLiteral("--yes")});
    // The missing confirmation does not hold up the new FN: the procedure finishes and leaves the
    // check to the reader of the summary.
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    // The text runs on to the heading of the new FN, so the warning must stand in the old FN's
    // part, together with what to do about it.
    QVERIFY2(summaryText().contains(
                 QStringLiteral("    подтверждение ОФД: не проверено (ФН заменён до проверки)\n"
                                "    Проверьте в личном кабинете ОФД, что отчёт о закрытии ФН "
                                "9999078900012345 получен; если нет, передайте его в ОФД со "
                                "старого ФН (например, через считыватель ФН).\n\nНовый ФН")),
             qPrintable(summaryText()));
}

void TestCliFnReplace::anotherFnAfterTheSwap()
{
    // The replacement is stopped between the swap and the re-registration, and then the register
    // shows a third FN.
    QVERIFY(startSim({QStringLiteral("--ofd-delay"), QStringLiteral("0")}));
    CliRun run = fnReplace({QStringLiteral("--yes")});
    QVERIFY2(run.exitCode == kExitWaiting, qPrintable(run.describe()));
    QVERIFY(swapFn({QStringLiteral("--ofd-delay"), QStringLiteral("0")}));
    // The swap is taken, the re-registration not confirmed (no terminal, no --yes).
    run = fnReplace({QStringLiteral("--continue")});
    // The re-registration needs a confirmation, so the run ends with 64, but the swap is already
    // stored as done.
    QVERIFY2(run.exitCode == 64, qPrintable(run.describe()));
    QVERIFY(run.out.contains(QStringLiteral("  выполнен     Замена ФН")));
    // The engineer puts yet another new FN in: the register reports it.
    const QString otherFn = QStringLiteral("9999078900077777");
    stopSim();
    // registered is false, so the simulator does not register the FN by itself; the altered status
    // answer gives the number of the third FN.
    QVERIFY(startSim({QStringLiteral("--ofd-delay"), QStringLiteral("0"), QStringLiteral("--fault"),
                      QStringLiteral("set:2:FactoryNum:%1").arg(otherFn)},
                     false));
    run = fnReplace({QStringLiteral("--continue"), QStringLiteral("--yes")});
    // A new FN that is not registered yet may be changed for another, and the procedure takes the
    // one now in the register.
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY2(run.out
                     .filter(QRegularExpression(
                         QStringLiteral("^ {15}Установлен ФН %1, срок действия до ").arg(otherFn)))
                     .size()
                 == 1,
             qPrintable(run.describe()));
    // summaryText looks under kNewFn. No summary may exist for it, since that FN was taken out
    // before it was registered.
    QVERIFY(summaryText().isEmpty());
    // The summary is filed under the FN that was registered in the end, and its text names the
    // same one.
    QFile summary(
        QDir(dataDir()).filePath(QStringLiteral("fn-replacement-%1-%2.txt").arg(kKkt, otherFn)));
    QVERIFY(summary.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(summary.readAll())
                .contains(QStringLiteral("Новый ФН: %1\n").arg(otherFn)));
    // The first new FN received no re-registration, so the one request belongs to the third FN.
    QCOMPARE(requests("EXTCMD_POS_REGISTRATION"), 1);
    QCOMPARE(simState().value("registrations").toArray().size(), 2);
}

QTEST_GUILESS_MAIN(TestCliFnReplace)
#include "tst_clifnreplace.moc"
