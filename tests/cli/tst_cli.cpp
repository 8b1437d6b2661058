// quorvan-cli as a program against kktsim: outputs, exit statuses, confirmations, settings
// backup and restore, firmware, and the COM line.
#include "clirun.h"
#include "fulldisk.h"
#include "kktsimprocess.h"
#include "ptypair.h"
#include "refusedport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The leading arguments that point quorvan-cli at this kktsim. Tests put the command after them,
// and noAnswer() also looks for the same list, joined by spaces, inside a warning.
QStringList tcp(const KktSimProcess &sim)
{
    return {QStringLiteral("--tcp"), QStringLiteral("%1:%2").arg(sim.host()).arg(sim.port())};
}

// The exchanges kktsim has printed so far.
int exchangeCount(KktSimProcess &sim)
{
    // Tests take this count before and after a run and compare: an equal count shows that the run
    // asked the register nothing. The registers counted this way are started without --quiet.
    int count = 0;
    for (const QString &line : sim.outputLines())
        count += line.contains(QLatin1String(" result=")) ? 1 : 0;
    return count;
}

// kind -> fields of a settings file.
QMap<int, QJsonObject> settingsKinds(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    // Keyed by kind, so two files compare equal whatever the order of their arrays. A file that
    // cannot be read or parsed gives an empty map, and an entry without fields gives an empty
    // object, so a test that compares two maps should also make sure they are not both empty.
    QMap<int, QJsonObject> kinds;
    for (const QJsonValue &value :
         QJsonDocument::fromJson(file.readAll()).object().value("kinds").toArray())
        kinds.insert(value.toObject().value("kind").toInt(),
                     value.toObject().value("fields").toObject());
    return kinds;
}

// Lets a test change a dump through a map from kind to fields, then writes the file back. Only
// kinds already in the file's array are written: a kind that edit adds is dropped, and one it
// removes is left with empty fields. The tests therefore start from a real dump, which has the
// kinds they change. False means that the file could not be opened.
bool editSettingsFile(const QString &path,
                      const std::function<void(QMap<int, QJsonObject> &)> &edit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The whole object is kept, not just the kinds, so the factory number and the other keys go
    // back as they were; settings-restore compares that number with the register's.
    QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QMap<int, QJsonObject> kinds;
    QJsonArray array = json.value("kinds").toArray();
    for (const QJsonValue &value : array)
        kinds.insert(value.toObject().value("kind").toInt(),
                     value.toObject().value("fields").toObject());
    edit(kinds);
    // Walks the array rather than the map, which keeps the order of the entries and their other
    // keys, such as the record name. QJsonArray hands out copies, so the changed item has to be
    // stored back.
    for (int n = 0; n < array.size(); ++n) {
        QJsonObject item = array[n].toObject();
        item["fields"] = kinds.value(item.value("kind").toInt());
        array[n] = item;
    }
    json["kinds"] = array;
    // Truncated because the edited text may be shorter than the old one, whose end would otherwise
    // stay behind it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(QJsonDocument(json).toJson());
    return true;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows of the slot it is named after. Two registers live through the whole run:
// m_sim, which tests read from but must leave unchanged, and m_daySim, whose state passes from one
// fiscalDay row to the next. A test that needs a fault, or that writes settings, starts a register
// of its own. What a run printed is checked through CliRun, and what reached the register through
// kktsim's output, state file or firmware file.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void linksNoWidgets();

    void readCommands_data();
    void readCommands();
    void ownRequestIdForms_data();
    void ownRequestIdForms();
    void jsonOutput_data();
    void jsonOutput();
    void jsonTimesCarryTheOffset_data();
    void jsonTimesCarryTheOffset();
    void fiscalDay_data();
    void fiscalDay();
    void refusal();
    void noAnswer_data();
    void noAnswer();
    void fiscalSettled_data();
    void fiscalSettled();
    void closedConnectionEndsTheWait();
    void closedAfterALateAnswer();
    void lastDocumentNumber();
    void failureLines_data();
    void failureLines();
    void bytesAroundAnswersDropped_data();
    void bytesAroundAnswersDropped();
    void confirmationNeedsYes();
    void badUsage_data();
    void badUsage();
    void sumArguments_data();
    void sumArguments();
    void badSumNamed_data();
    void badSumNamed();
    void commandHelp_data();
    void commandHelp();

    void settingsDumpAndRestore();
    void restoreRefusesAnotherRegister();
    void restoreStopsAtTheFirstRefusal();
    void restoreOnlyTheChosenKinds();
    void restoreRefusesAValueReadAsAnother();
    void dumpListsRefusedKinds();
    void restoreRefusesWhatNoPageWrites_data();
    void restoreRefusesWhatNoPageWrites();
    void restoreRefusesOtherFiles_data();
    void restoreRefusesOtherFiles();

    void firmwareUpload();
    void firmwareDownload();
    void emptyFirmwareNotLoaded();
    void filesOnAFullDisk_data();
    void filesOnAFullDisk();
    void downloadChecksItsFolderFirst();

    void serialLine_data();
    void serialLine();

private:
    // Declared before the two registers, so it is destroyed after them: members go in reverse
    // order, and the folder is removed only once the processes that use it are gone.
    QTemporaryDir m_dir;
    QScopedPointer<KktSimProcess> m_sim; // registered, shift closed: the read commands
    QScopedPointer<KktSimProcess> m_daySim; // the fiscal day, row by row
};

// The data folder is set before quorvan-cli first runs. The default environment argument of
// runCli() is evaluated at each call, so later runs get the folder without naming it. A failure
// here stops the whole test program, which is better than one failure per test.
void TestCli::initTestCase()
{
    QVERIFY(QFileInfo::exists(cliPath()));
    // The registers' journals (and the logs) in the test's own data folder.
    qputenv("QUORVAN_DATA_DIR", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
    // Runs without --quiet, unlike m_daySim, because exchangeCount() reads this register's output.
    m_sim.reset(new KktSimProcess({"--registered"}));
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorText()));
    m_daySim.reset(new KktSimProcess({"--registered", "--quiet"}));
    QVERIFY2(m_daySim->start(), qPrintable(m_daySim->errorText()));
}

// Qt Test calls this before each data row too, not just before each function, so no row meets the
// journal of the one before. The registers themselves are not reset, which is what lets the
// fiscalDay rows build on one another. Before the data folder exists the list is empty and nothing
// is removed.
void TestCli::init()
{
    // What one test left uncertain is not asked about in the next.
    QDir data(m_dir.filePath(QStringLiteral("data")));
    for (const QString &name : data.entryList({QStringLiteral("fiscal-journal-*")}))
        QVERIFY(data.remove(name));
}

void TestCli::linksNoWidgets()
{
    // ldd also lists the libraries that other libraries bring in, so a GUI dependency that comes
    // in indirectly is caught as well.
    QProcess ldd;
    ldd.start("ldd", {cliPath()});
    if (!ldd.waitForStarted())
        QSKIP("ldd is not available");
    QVERIFY(ldd.waitForFinished());
    const QString libraries = QString::fromUtf8(ldd.readAllStandardOutput());
    // Checked first: empty or failed output would also lack the two GUI libraries, and the next
    // check would pass without having seen anything.
    QVERIFY2(libraries.contains("libQt5Core"), qPrintable(libraries));
    QVERIFY2(!libraries.contains("libQt5Widgets") && !libraries.contains("libQt5Gui"),
             qPrintable(libraries));
}

// Both texts are prefixes, one of the first printed line and one of any line. An empty firstLine
// accepts whatever comes first, though something must still be printed.
void TestCli::readCommands_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("someLine");

    QTest::newRow("status: the status page's lines")
        << QStringList {"status"} << "KKT=>POS - статус получен"
        << "    Номер ФН: 9999078900012345";
    // The text is compared as it stands, spelling included, so correcting it here without changing
    // the program would fail the row.
    QTest::newRow("counters: the counters page's lines") << QStringList {"counters"} << ""
                                                         << "Cумма в денежном яшике: 0.00";
    QTest::newRow("requisites: model, numbers and versions")
        << QStringList {"requisites"} << "Реквизиты ККТ"
        << "  ККТ модель:          КТ-2Ф";
    // Stops after the date, because the time of day printed behind it moves between the run and
    // the check.
    QTest::newRow("time: the clock's page lines")
        << QStringList {"time"} << ""
        << "Текущее время: " + QDate::currentDate().toString("dd-MM-yyyy");
}

// One body for all the read commands: exit status 0, nothing on stderr, and the two prefixes found
// on stdout. They share m_sim because reading leaves it as it was.
void TestCli::readCommands()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, firstLine);
    QFETCH(QString, someLine);
    const CliRun run = runCli(tcp(*m_sim) + arguments);
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY2(run.err.isEmpty(), qPrintable(run.describe()));
    // The emptiness check guards first(), which must not be called on an empty list.
    QVERIFY2(!run.out.isEmpty() && run.out.first().startsWith(firstLine),
             qPrintable(run.describe()));
    if (!someLine.isEmpty())
        QVERIFY2(std::any_of(run.out.cbegin(), run.out.cend(),
                             [&](const QString &line) { return line.startsWith(someLine); }),
                 qPrintable(run.describe()));
}

// The register's own RequestId, in another letter case and without braces, or none at all:
// still the answer.
void TestCli::ownRequestIdForms_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("no RequestId") << "requestid:2:empty";
    QTest::newRow("upper case without braces") << "requestid:2:plain";
}

void TestCli::ownRequestIdForms()
{
    // The fault is fixed when kktsim starts, so each row needs a register of its own.
    QFETCH(QString, fault);
    KktSimProcess sim({"--quiet", "--registered", "--fault", fault});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    // The short timeout limits how long a rejected answer costs: if the RequestId were not taken
    // as the command's own, the run would end after 5 s with an error instead of status 0.
    const CliRun run = runCli(tcp(sim) + QStringList {"status", "--timeout", "5"});
    QVERIFY2(run.exitCode == 0 && run.err.isEmpty(), qPrintable(run.describe()));
}

// The path names nested keys separated by slashes, and the value is JSON text, so its type is
// checked along with its content: 3 and "3" are different values here. Factory numbers have to
// stay text, since 0010312345678901 read as a number would lose its leading zeros.
void TestCli::jsonOutput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("value"); // JSON text

    QTest::newRow("status, a factory number stays text")
        << QStringList {"status"} << "FNStatus/FactoryNum"
        << "\"9999078900012345\"";
    QTest::newRow("status, a version stays text") << QStringList {"status"} << "KKTFWVersion"
                                                  << "\"3.5.30\"";
    QTest::newRow("status, the FN phase is a number")
        << QStringList {"status"} << "FNStatus/LifePhase"
        << "3";
    QTest::newRow("status, an FN flag is a boolean")
        << QStringList {"status"} << "FNStatus/StatusOverflow"
        << "false";
    QTest::newRow("counters, a sum is a number") << QStringList {"counters"} << "CumulativeTotal"
                                                 << "0";
    QTest::newRow("settlement-report, a fiscal document's numbers")
        << QStringList {"settlement-report"} << "ShiftNumber"
        << "0";
    QTest::newRow("requisites") << QStringList {"requisites"} << "KKTFactoryNumber"
                                << "\"0010312345678901\"";
    QTest::newRow("the format's version") << QStringList {"time"} << "format_version"
                                          << "1";
}

void TestCli::jsonOutput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, path);
    QFETCH(QString, value);
    const CliRun run = runCli(tcp(*m_sim) + arguments + QStringList {"--json"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    // Walks down one key at a time. A missing key gives an undefined value, and asking that for an
    // object gives an empty one, so a wrong path ends as undefined and fails the comparison
    // instead of crashing. Output that is not JSON ends the same way, because json() is then
    // empty.
    QJsonValue found = run.json();
    for (const QString &key : path.split('/'))
        found = found.toObject().value(key);
    // The brackets are needed because the Qt 5 parser takes only an object or an array at the top
    // level: 3 is parsed as [3] and its first element taken.
    const QJsonValue expected
        = QJsonDocument::fromJson(QStringLiteral("[%1]").arg(value).toUtf8()).array().first();
    QCOMPARE(found, expected);
}

// These zones keep one offset all year, so the expected text does not depend on the day the test
// runs. The UTC row asks for +00:00 in full, which the letter Z would not satisfy.
void TestCli::jsonTimesCarryTheOffset_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("offset");

    QTest::newRow("east of Greenwich") << "Asia/Yekaterinburg"
                                       << "+05:00";
    QTest::newRow("west of Greenwich") << "America/Argentina/Buenos_Aires"
                                       << "-03:00";
    QTest::newRow("Greenwich") << "UTC"
                               << "+00:00";
}

void TestCli::jsonTimesCarryTheOffset()
{
    QFETCH(QString, zone);
    QFETCH(QString, offset);
    // A copy, so TZ changes for this run alone; the data folder set in initTestCase() comes along
    // with it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TZ", zone);
    // The timeout is the default one, spelled out only to reach the environment parameter behind
    // it.
    const CliRun run = runCli(tcp(*m_sim) + QStringList {"time", "--json"}, 60000, environment);
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    // The register's clock, read as the workstation's local time, with that zone's offset.
    const QString time = run.json().value("DateTime").toString();
    // Anchored at both ends, so neither fractions of a second nor text after the offset would
    // match. The offset is escaped because a bare + would be read as a repeat of the digit in
    // front of it.
    QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d"
                                + QRegularExpression::escape(offset) + "$")
                 .match(time)
                 .hasMatch(),
             qPrintable(run.describe()));
}

// For a row that succeeds, the text is a prefix of some stdout line, and an empty text asks only
// for status 0 and a silent stderr. For a refused row, it is part of the single stderr line.
void TestCli::fiscalDay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("line"); // on stdout, or the one stderr line when refused

    // One register through a day; each row leaves the state the next one needs.
    QTest::newRow("shift-open") << QStringList {"shift-open", "--yes", "--cashier", "Иванов"} << 0
                                << "Номер смены в ФН: 1";
    // Relies on the row before: the shift is already open, so the register itself refuses, which
    // gives status 1 and not the 64 of bad usage.
    QTest::newRow("shift-open while open is refused")
        << QStringList {"shift-open", "--yes"} << 1 << "Смена уже открыта";
    QTest::newRow("cash-in, decimal comma")
        << QStringList {"cash-in", "150,25", "--yes"} << 0
        << "* Внесение денежных средств в сумме 150.25 выполнено успешно. *";
    QTest::newRow("cash-out") << QStringList {"cash-out", "50", "--yes"} << 0
                              << "* Изъятие денежных средств в сумме 50.00 выполнено успешно. *";
    // 150.25 put in and 50.00 taken out leave 100.25, so this row fails if either cash row changes
    // its sum.
    QTest::newRow("counters see both")
        << QStringList {"counters"} << 0 << "Cумма в денежном яшике: 100.25";
    QTest::newRow("x-report") << QStringList {"x-report", "--yes"} << 0
                              << "* X-Отчёт получен успешно *";
    QTest::newRow("settlement-report")
        << QStringList {"settlement-report"} << 0 << "Номер смены: 1";
    QTest::newRow("time-set") << QStringList {"time-set", "01-02-2027 10:30", "--yes"} << 0
                              << "KKT clock set to 01-02-2027 10:30:00";
    // With the next row, the two ends of the accepted range, 2000 to 2099. The minutes just
    // outside it are refused in badUsage_data().
    QTest::newRow("time-set, the first minute the clock takes")
        << QStringList {"time-set", "01-01-2000 00:00", "--yes"} << 0 << "";
    QTest::newRow("time-set, the last minute the clock takes")
        << QStringList {"time-set", "31-12-2099 23:59", "--yes"} << 0 << "";
    // Brings the clock back from the end of 2099 to a known minute, which the next row reads.
    QTest::newRow("time-set again")
        << QStringList {"time-set", "01-02-2027 10:30", "--yes"} << 0 << "";
    // The text stops at 10:3, so 10:30 to 10:39 all match and the clock may run on a few minutes
    // between the two rows.
    QTest::newRow("time reads it back")
        << QStringList {"time"} << 0 << "Текущее время: 01-02-2027 10:3";
    // Also takes the clock back to today, before the shift is closed.
    QTest::newRow("time-set --now")
        << QStringList {"time-set", "--now", "--yes"} << 0
        << "KKT clock set to " + QDate::currentDate().toString("dd-MM-yyyy");
    QTest::newRow("shift-close with the Z report")
        << QStringList {"shift-close", "--yes"} << 0 << "Номер смены ФН: 1";
    // Needs the shift closed by the row before. Skipping the Z report does not make the command
    // acceptable: the register still refuses it.
    QTest::newRow("shift-close when closed is refused")
        << QStringList {"shift-close", "--no-z-report", "--yes"} << 1 << "Смена закрыта";
}

// Runs one step of the day on the shared register. A row picked out alone finds the register
// without the steps before it, so the rows are to be run together and in order.
void TestCli::fiscalDay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, line);
    const CliRun run = runCli(tcp(*m_daySim) + arguments);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.describe()));
    if (exitCode == 0) {
        QVERIFY2(run.err.isEmpty(), qPrintable(run.describe()));
        // Starts as true for a row without a text, so the loop then has nothing to prove.
        bool found = line.isEmpty();
        for (const QString &printed : run.out)
            found = found || printed.startsWith(line);
        QVERIFY2(found, qPrintable(run.describe()));
    } else {
        // A refusal goes to stderr only, in one line; a script reading stdout gets no half result.
        QVERIFY2(run.out.isEmpty(), qPrintable(run.describe()));
        QCOMPARE(run.err.size(), 1);
        QVERIFY2(run.err.first().contains(line), qPrintable(run.describe()));
    }
}

void TestCli::refusal()
{
    // The fault has no occurrence after an @ sign, and both runs below meet it, so one register
    // serves the text form and the JSON form.
    KktSimProcess sim({"--quiet", "--registered", "--fault", "error:40:21"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    for (const bool json : {false, true}) {
        const CliRun run = runCli(tcp(sim) + QStringList {"counters"}
                                  + (json ? QStringList {"--json"} : QStringList()));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err.size(), 1);
        // The two groups are the source of the refusal and its description. They are captured here
        // so that the JSON object can be compared with the very words of the stderr line, without
        // fixing those words in the test.
        const QRegularExpressionMatch line
            = QRegularExpression(R"(^quorvan-cli: \(21 - (\S+)\) (\S.*)$)").match(run.err.first());
        QVERIFY2(line.hasMatch(), qPrintable(run.describe()));
        if (!json) {
            QVERIFY(run.out.isEmpty());
            continue;
        }
        // The same refusal as an object on stdout.
        const QJsonObject error = run.json().value("error").toObject();
        // Compared as a JSON value, so a code written as the text "21" would fail.
        QCOMPARE(error.value("code"), QJsonValue(21));
        QCOMPARE(error.value("source").toString(), line.captured(1));
        QCOMPARE(error.value("description").toString(), line.captured(2));
        QCOMPARE(error.value("exit_status"), QJsonValue(1));
        QCOMPARE(run.json().value("format_version"), QJsonValue(1));
    }
}

// The faults in a row are separated by commas, and an empty fault means a port where nothing
// listens. In a fault, the number is the command it applies to and @2 limits it to the second such
// request. mayHaveBeenMade is true only where the command was sent and the read meant to settle it
// was of no use either.
void TestCli::noAnswer_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("mayHaveBeenMade");

    // The status (counters) read after the command to settle it goes unanswered too.
    QTest::newRow("fiscal command")
        << "silent:4,silent:2@2" << QStringList {"shift-open", "--yes"} << true;
    QTest::newRow("cash-in") << "silent:38,silent:40@2" << QStringList {"cash-in", "10", "--yes"}
                             << true;
    // Only the command itself goes unanswered here and in the next row. With no document at stake,
    // there must be no warning that one may exist.
    QTest::newRow("x-report makes no document")
        << "silent:46" << QStringList {"x-report", "--yes"} << false;
    QTest::newRow("time-set makes no document")
        << "silent:24" << QStringList {"time-set", "--now", "--yes"} << false;
    // The settling status answers late and without a RequestId: not taken for the command's.
    QTest::newRow("late status without a RequestId after a fiscal command")
        << "silent:4,delay:2@2:1500,requestid:*:empty" << QStringList {"shift-open", "--yes"}
        << true;
    // Without an occurrence, the fault also hits the status that is read before the shift is
    // opened. The command is therefore never sent, and nothing can have been made.
    QTest::newRow("the status before it not answered: nothing was sent")
        << "silent:2" << QStringList {"shift-open", "--yes"} << false;
    QTest::newRow("read command") << "silent:2" << QStringList {"status"} << false;
    QTest::newRow("nothing listening") << "" << QStringList {"status"} << false;
    QTest::newRow("fiscal command, nothing listening: nothing was sent")
        << "" << QStringList {"cash-in", "10", "--yes"} << false;
    QTest::newRow("a body that does not parse") << "badbody:2" << QStringList {"status"} << false;
    QTest::newRow("answer carrying another request's RequestId")
        << "requestid:2:wrong" << QStringList {"status"} << false;
    // The same kind of failure in JSON form, where stdout carries an error object instead of
    // staying empty.
    QTest::newRow("a body that does not parse, --json")
        << "badbody:40" << QStringList {"counters", "--json"} << false;
}

// Each row must end with status 2 and a single stderr line, and the warning must appear exactly
// when the outcome is unknown.
void TestCli::noAnswer()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, arguments);
    QFETCH(bool, mayHaveBeenMade);
    QStringList connection;
    QScopedPointer<KktSimProcess> sim;
    // Declared outside the branch, so that the reserved port lasts until quorvan-cli has run.
    RefusedPort refused;
    if (fault.isEmpty()) {
        QVERIFY(refused.reserve());
        connection = QStringList {"--tcp", QStringLiteral("127.0.0.1:%1").arg(refused.port())};
    } else {
        // Hides the fetched arguments of the same name inside this branch: these go to kktsim,
        // while the outer ones are still the quorvan-cli command used below.
        QStringList arguments {"--quiet", "--registered"};
        // Each part becomes a --fault option of its own, so "silent:4,silent:2@2" gives two.
        for (const QString &one : fault.split(QLatin1Char(',')))
            arguments << "--fault" << one;
        sim.reset(new KktSimProcess(arguments));
        QVERIFY2(sim->start(), qPrintable(sim->errorText()));
        connection = tcp(*sim);
    }
    // One second keeps the silent rows short. It is also less than the 1500 ms delay of the late
    // status row, so that answer really comes too late.
    const CliRun run = runCli(connection + arguments + QStringList {"--timeout", "1"});
    QCOMPARE(run.exitCode, 2);
    if (arguments.contains("--json"))
        QCOMPARE(run.json().value("error").toObject().value("exit_status"), QJsonValue(2));
    else
        QVERIFY(run.out.isEmpty());
    QCOMPARE(run.err.size(), 1);
    const QString warning = run.err.first();
    // Compared both ways: a missing warning fails, and so does one given where nothing could have
    // been made.
    QCOMPARE(warning.contains("the document may have been made"), mayHaveBeenMade);
    // The warning has to hold a command the user can run as printed, with the same connection as
    // this run.
    if (mayHaveBeenMade)
        QVERIFY2(
            warning.contains(QStringLiteral("\"quorvan-cli %1 status\"").arg(connection.join(' '))),
            qPrintable(warning));
}

void TestCli::closedAfterALateAnswer()
{
    // The shift opening is answered 1 s after its 10 s timeout, while the status that settles
    // it is awaited; the register then closes the connection instead of answering the status:
    // the wait ends there (about 11 s in all), not after the status's own 10 s (about 20 s).
    KktSimProcess sim(
        {"--quiet", "--registered", "--fault", "delay:4:11000", "--fault", "close:2@2"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    // Started after the register is up, so the time kktsim takes to start is not counted.
    QElapsedTimer elapsed;
    elapsed.start();
    const CliRun run = runCli(tcp(sim) + QStringList {"--timeout", "10", "shift-open", "--yes"});
    // Status 2 stands even when the settlement finds the document: the command itself was not
    // answered in time.
    QCOMPARE(run.exitCode, 2);
    // 16 s lies between the two outcomes, about 11 s when the closed connection ends the wait and
    // about 20 s when it does not, with room for a slow machine on either side.
    QVERIFY2(elapsed.elapsed() < 16000, qPrintable(QString::number(elapsed.elapsed())));
    // Made or unknown, never "not made" (the FN's count did not come).
    QVERIFY2(run.out == QStringList {"document made: FD 2"}
                 || run.err.join('\n').contains(QStringLiteral("the document may have been made")),
             qPrintable(run.describe()));
}

void TestCli::lastDocumentNumber()
{
    // The FN's document numbers are 32 bits unsigned: the last one is 4294967295, after it the
    // FN is used up and every document refused (the register's state unchanged).
    const QString state = m_dir.filePath(QStringLiteral("last-document.json"));
    QString error;
    QVERIFY2(makeSimState(
                 state,
                 [](QJsonObject &json) {
                     // Array elements and nested objects are copies, so the changed document goes
                     // back into the array, and the array back into the state.
                     QJsonArray documents = json.value("documents").toArray();
                     QJsonObject last = documents.last().toObject();
                     // One below the largest number, so that the next document takes 4294967295
                     // and the one after it has none left. It is written as a 64-bit value because
                     // it does not fit a signed int.
                     last["number"] = qint64(4294967294LL);
                     documents[documents.size() - 1] = last;
                     json["documents"] = documents;
                 },
                 &error),
             qPrintable(error));
    KktSimProcess sim({"--quiet", "--registered", "--state", state});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    const CliRun open = runCli(tcp(sim) + QStringList {"shift-open", "--yes", "--json"});
    QCOMPARE(open.exitCode, 0);
    // Read through a variant as 64 bits: toInt() gives its default for a value outside the range
    // of int.
    QCOMPARE(open.json().value("FiscalDocNumber").toVariant().toLongLong(), 4294967295LL);
    const CliRun status = runCli(tcp(sim) + QStringList {"status", "--json"});
    QVERIFY2(status.outText.contains(QStringLiteral("4294967295")), qPrintable(status.describe()));

    // The number after 4294967295 does not exist in 32 bits. The register has to refuse rather
    // than wrap round to 0.
    const CliRun report = runCli(tcp(sim) + QStringList {"settlement-report", "--yes"});
    QCOMPARE(report.exitCode, 1);
    QVERIFY2(report.err.join('\n').contains(QStringLiteral("Ресурс ФН исчерпан")),
             qPrintable(report.describe()));
    // Read while kktsim is still running: the state file has to be up to date after each answer,
    // not just at exit.
    QFile file(state);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonArray documents
        = QJsonDocument::fromJson(file.readAll()).object().value("documents").toArray();
    // The last document is still the shift opening, so the refused report left no trace in the
    // archive.
    QCOMPARE(documents.last().toObject().value("number").toVariant().toLongLong(), 4294967295LL);
    QCOMPARE(documents.last().toObject().value("type").toString(), QStringLiteral("shiftOpen"));
    // Cash makes no document: still taken.
    QCOMPARE(runCli(tcp(sim) + QStringList {"cash-in", "1.00", "--yes"}).exitCode, 0);
}

// Each row pairs a fault with what quorvan-cli must find out afterwards from the register, and
// with the exact stderr lines. The settled text is what stdout shows; in the --json rows, it is
// what the settlement fields must agree with.
void TestCli::fiscalSettled_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("settled");
    // stderr, a line per language: the transport's and the register's texts are Russian, the
    // tool's own English. A line ending in "..." is compared as a prefix.
    QTest::addColumn<QStringList>("messages");
    // The registration made document 1; the shift opening makes document 2.
    const QStringList shiftOpen {"shift-open", "--yes"};
    const QStringList cashIn {"cash-in", "10", "--yes"};
    const QString made = QStringLiteral("document made: FD 2");
    // The 2 s in this text is the --timeout that fiscalSettled() passes, so the two have to change
    // together.
    const QString late = QStringLiteral("quorvan-cli: no answer within 2 s; ");
    const QString disagrees = QStringLiteral("quorvan-cli: Ответ не совпадает с запросом: ");
    // This row and the next look the same from outside, as no answer comes in either. With silent
    // the register does not carry the command out and with lost it does, so only the settlement
    // can tell them apart.
    QTest::newRow("never carried out")
        << QStringList {"silent:4"} << shiftOpen << "document not made"
        << QStringList {late + "document not made"};
    QTest::newRow("carried out, never answered")
        << QStringList {"lost:4"} << shiftOpen << made << QStringList {late + made};
    QTest::newRow("answer with another command code")
        << QStringList {"answer-code:4:9"} << shiftOpen << made
        << QStringList {"quorvan-cli: the answer carries command code 9, not 5; " + made};
    QTest::newRow("damaged answer: the window's format error, then the settlement")
        << QStringList {"mangle:4"} << shiftOpen << made
        << QStringList {"quorvan-cli: Ошибка формата данных: ...", "quorvan-cli: " + made};
    QTest::newRow("no document number: the ledger's difference, then the settlement")
        << QStringList {"drop:4:FiscalDocNumber"} << shiftOpen << made
        << QStringList {disagrees + "в ответе нет номера фискального документа (FiscalDocNumber)",
                        "quorvan-cli: " + made};
    // 2500 ms is just past the 2 s timeout: the answer comes, but after the wait for it is over.
    QTest::newRow("late answer") << QStringList {"delay:4:2500"} << shiftOpen << made
                                 << QStringList {late + made};
    QTest::newRow("closed before the answer: the transport's text all in Russian")
        << QStringList {"close:4"} << shiftOpen << "document not made"
        << QStringList {"quorvan-cli: Соединение закрыто ККТ до ответа (удалённый узел закрыл "
                        "соединение)",
                        "quorvan-cli: document not made"};
    // The answer says 77, yet the settled text says FD 2: the number reported comes from the
    // settlement, not from the answer that did not fit.
    QTest::newRow("a document number that does not follow the last")
        << QStringList {"set:4:FiscalDocNumber:77"} << shiftOpen << made
        << QStringList {disagrees
                            + "в ответе ФД № 77, ожидался ФД № 2 (последний ФД до операции № 1)",
                        "quorvan-cli: " + made};
    QTest::newRow("a document number that does not follow the last, --json")
        << QStringList {"set:4:FiscalDocNumber:77"} << (shiftOpen + QStringList {"--json"}) << made
        << QStringList {disagrees
                            + "в ответе ФД № 77, ожидался ФД № 2 (последний ФД до операции № 1)",
                        "quorvan-cli: " + made};
    QTest::newRow("carried out, never answered, --json")
        << QStringList {"lost:4"} << (shiftOpen + QStringList {"--json"}) << made
        << QStringList {late + made};
    QTest::newRow("never carried out, --json")
        << QStringList {"silent:4"} << (shiftOpen + QStringList {"--json"}) << "document not made"
        << QStringList {late + "document not made"};
    // For cash, the wording is "operation" instead of "document", and no number follows, since
    // cash makes no fiscal document.
    QTest::newRow("cash-in never carried out")
        << QStringList {"silent:38@1"} << cashIn << "operation not made"
        << QStringList {late + "operation not made"};
    QTest::newRow("cash-in carried out, never answered")
        << QStringList {"lost:38@1"} << cashIn << "operation made"
        << QStringList {late + "operation made"};
    // The answer is refused because of its sum, but the cash was taken all the same, so the
    // settlement still has to say "made".
    QTest::newRow("cash-in answered with another sum")
        << QStringList {"set:38@1:CashSumm:-5.00"} << cashIn << "operation made"
        << QStringList {disagrees + "в ответе CashSumm -5.00, в запросе 10.00",
                        "quorvan-cli: operation made"};
    // The same command code, but the RequestId of no request of this run: not the answer.
    QTest::newRow("answer carrying another request's RequestId")
        << QStringList {"requestid:4:wrong"} << shiftOpen << made << QStringList {late + made};
    QTest::newRow("cash-in answer carrying another request's RequestId")
        << QStringList {"requestid:38@1:wrong"} << cashIn << "operation made"
        << QStringList {late + "operation made"};
}

void TestCli::fiscalSettled()
{
    QFETCH(QStringList, faults);
    QFETCH(QStringList, arguments);
    QFETCH(QString, settled);
    QFETCH(QStringList, messages);
    // The faults come as a list here, one --fault option for each.
    QStringList simArguments {"--quiet", "--registered"};
    for (const QString &fault : faults)
        simArguments << "--fault" << fault;
    KktSimProcess sim(simArguments);
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    // The cash rows run with the shift already open. Their faults name command 38, so this opening
    // goes through untouched.
    if (arguments.first() != QLatin1String("shift-open")) {
        const CliRun open = runCli(tcp(sim) + QStringList {"shift-open", "--yes"});
        QCOMPARE(open.exitCode, 0);
    }

    // The options stand before the command here, while other tests put them after it; both orders
    // are accepted.
    const CliRun run = runCli(tcp(sim) + QStringList {"--timeout", "2"} + arguments);
    QCOMPARE(run.exitCode, 2);
    // The sizes are compared before the loop indexes err by the position in messages.
    QVERIFY2(run.err.size() == messages.size(), qPrintable(run.describe()));
    for (int n = 0; n < messages.size(); ++n) {
        const QString &line = messages[n];
        // A line ending in three dots is a prefix once they are cut off; any other line must match
        // in full.
        QVERIFY2(line.endsWith("...") ? run.err[n].startsWith(line.chopped(3)) : run.err[n] == line,
                 qPrintable(run.describe()));
    }
    if (!arguments.contains(QStringLiteral("--json"))) {
        QCOMPARE(run.out, QStringList {settled});
        return;
    }
    // For a script: "made" with the document's number, or "not made", and why.
    const QJsonObject json = run.json();
    QCOMPARE(json.value("error").toObject().value("exit_status"), QJsonValue(2));
    QVERIFY(!json.value("error").toObject().value("description").toString().isEmpty());
    // Covers both wordings, "document not made" and "operation not made". When nothing was made,
    // the key for the number has to be absent altogether, so that a script cannot take a 0 for a
    // document.
    if (settled.endsWith(QStringLiteral("not made"))) {
        QCOMPARE(json.value("settlement").toString(), QStringLiteral("not made"));
        QVERIFY(!json.contains("FiscalDocNumber"));
    } else {
        QCOMPARE(json.value("settlement").toString(), QStringLiteral("made"));
        // The expected number is the last word of the settled text: "document made: FD 2" gives 2.
        // The JSON rows that end as made are all shift openings, so that word is a number in each
        // of them.
        QCOMPARE(json.value("FiscalDocNumber").toInt(), settled.section(' ', -1).toInt());
    }
}

// Whole stderr lines, compared exactly, with PORT standing for a number that is known only when
// the test runs.
void TestCli::failureLines_data()
{
    QTest::addColumn<QStringList>("arguments"); // PORT: a port where nothing listens
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lines");

    const QString refused
        = QStringLiteral("quorvan-cli: Ошибка подключения (127.0.0.1:PORT соединение отвергнуто)");
    QTest::newRow("nothing listening: the system's error in Russian too")
        << QStringList {"--tcp", "127.0.0.1:PORT", "status"} << 2 << QStringList {refused};
    // The factory number is read before a fiscal command is sent. When that read fails, the
    // command has not gone out, and the line says so instead of warning about a possible document.
    QTest::newRow("a fiscal command, nothing listening: nothing was sent")
        << QStringList {"--tcp", "127.0.0.1:PORT", "cash-in", "10", "--yes"} << 2
        << QStringList {QStringLiteral("quorvan-cli: Заводской номер ККТ не прочитан (Ошибка "
                                       "подключения (127.0.0.1:PORT соединение отвергнуто)); "
                                       "ничего не отправлено")};
    // The port is as dead as in the row above, yet the status is 64 and not 2: the sum is checked
    // before any connection is tried.
    QTest::newRow("a digit past the kopecks, named and refused")
        << QStringList {"--tcp", "127.0.0.1:PORT", "cash-in", "10.009", "--yes"} << 64
        << QStringList {"quorvan-cli: SUM \"10.009\" has more than two decimals: kopecks are the "
                        "smallest amount; nothing was sent (see quorvan-cli --help)"};
}

void TestCli::failureLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);
    RefusedPort refused;
    QVERIFY(refused.reserve());
    const QString port = QString::number(refused.port());
    // Replaced in the arguments and in the expected lines alike, since the messages repeat the
    // address.
    arguments.replaceInStrings(QStringLiteral("PORT"), port);
    lines.replaceInStrings(QStringLiteral("PORT"), port);
    const CliRun run = runCli(arguments);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.describe()));
    // The complete list is compared, so an extra line fails as well as a changed one.
    QCOMPARE(run.err, lines);
    QVERIFY(run.out.isEmpty());
}

void TestCli::closedConnectionEndsTheWait()
{
    // kktsim closes the connection instead of answering: the CLI does not wait out its
    // 120 s, far longer than this run is given.
    KktSimProcess sim({"--quiet", "--registered", "--fault", "close:2"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    // Two limits: quorvan-cli is told to wait 120 s for the answer, but the test gives the process
    // only 30 s. Waiting out the timeout would fail the test.
    const CliRun run = runCli(tcp(sim) + QStringList {"status", "--timeout", "120"}, 30000);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err.size(), 1);
    // The status is the same as for a timeout, so the text is what shows that the closed
    // connection was noticed.
    QVERIFY2(run.err.first().contains(QStringLiteral("Соединение закрыто ККТ до ответа")),
             qPrintable(run.describe()));
}

// Each row disturbs the bytes around the answers but not the answers themselves, so the results
// must be the same as without the fault.
void TestCli::bytesAroundAnswersDropped_data()
{
    QTest::addColumn<QStringList>("faults");

    // The doubled backslashes reach kktsim as backslash sequences in plain text, not as the
    // control characters themselves; a zero byte could not be passed in an argument at all.
    QTest::newRow("stray bytes before every answer")
        << QStringList {"--fault", "garbage:noise\\r\\n"};
    QTest::newRow("final line feed 300 ms late") << QStringList {"--fault", "late-tail:300"};
    QTest::newRow("both, answers in pieces") << QStringList {
        "--fault", "garbage:\\x00<\\n", "--fault", "late-tail:300", "--fault", "split:3:20"};
}

void TestCli::bytesAroundAnswersDropped()
{
    QFETCH(QStringList, faults);

    // A settings dump: one exchange after another over one connection.
    KktSimProcess sim(QStringList {"--quiet", "--registered"} + faults);
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    // Named after the row, so one row cannot read the file another has left.
    const QString path
        = m_dir.filePath(QStringLiteral("dump-%1.json").arg(QTest::currentDataTag()));
    CliRun run = runCli(tcp(sim) + QStringList {"settings-dump", path});
    QVERIFY2(run.exitCode == 0 && run.err.isEmpty(), qPrintable(run.describe()));
    const QString clean = m_dir.filePath(QStringLiteral("dump-clean.json"));
    // The reference comes from m_sim, which is started as registered like the register above but
    // without a fault. This holds only as long as no test writes settings to m_sim.
    run = runCli(tcp(*m_sim) + QStringList {"settings-dump", clean});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    // Guards the comparison below: two unreadable dumps would give two empty maps, and those are
    // equal.
    QVERIFY(settingsKinds(clean).size() > 10);
    QCOMPARE(settingsKinds(path), settingsKinds(clean));
}

void TestCli::confirmationNeedsYes()
{
    // stdin is not a terminal: nothing is sent without --yes.
    const int before = exchangeCount(*m_sim);
    // Commands that change the register or print on it, each complete apart from --yes, so nothing
    // else can be the reason for the refusal.
    const QList<QStringList> commands
        = {{"shift-open"},   {"shift-close"},   {"x-report"},
           {"cash-in", "5"}, {"cash-out", "5"}, {"time-set", "--now"}};
    for (const QStringList &command : commands) {
        const CliRun run = runCli(tcp(*m_sim) + command);
        QCOMPARE(run.exitCode, 64);
        QCOMPARE(run.err.size(), 1);
        QVERIFY2(run.err.first().contains("needs --yes"), qPrintable(run.describe()));
    }
    // The count is unchanged after all six, so not even a preparing read, such as the factory
    // number, was made before the refusal.
    QCOMPARE(exchangeCount(*m_sim), before);
}

// Each row must be stopped at its arguments. The address in most of them is only a well-formed
// one: a row that got through would go on to connect and end with another status than 64.
void TestCli::badUsage_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("no connection") << QStringList {"status"};
    QTest::newRow("two connections") << QStringList {"--tcp", "127.0.0.1", "--com", "1", "status"};
    QTest::newRow("no command") << QStringList {"--tcp", "127.0.0.1"};
    QTest::newRow("unknown command") << QStringList {"--tcp", "127.0.0.1", "reboot"};
    QTest::newRow("unknown option") << QStringList {"--tcp", "127.0.0.1", "status", "--fast"};
    QTest::newRow("argument to a command without")
        << QStringList {"--tcp", "127.0.0.1", "status", "x"};
    // Past 65535, the largest port number.
    QTest::newRow("bad port") << QStringList {"--tcp", "127.0.0.1:70000", "status"};
    QTest::newRow("bad host") << QStringList {"--tcp", "127.0.0.1/8", "status"};
    QTest::newRow("timeout 0") << QStringList {"--tcp", "127.0.0.1", "--timeout", "0", "status"};
    // With a decimal comma allowed, "1,840.00" has two candidates for the decimal sign, so it is
    // refused and not guessed at.
    QTest::newRow("sum with a group separator")
        << QStringList {"--tcp", "127.0.0.1", "cash-in", "1,840.00", "--yes"};
    QTest::newRow("negative sum") << QStringList {"--tcp", "127.0.0.1", "cash-out", "-1", "--yes"};
    QTest::newRow("zero sum") << QStringList {"--tcp", "127.0.0.1", "cash-in", "0", "--yes"};
    QTest::newRow("time in another form")
        << QStringList {"--tcp", "127.0.0.1", "time-set", "2027-02-01 10:30", "--yes"};
    QTest::newRow("year 1") << QStringList {"--tcp", "127.0.0.1", "time-set", "01-02-0001 10:30",
                                            "--yes"};
    QTest::newRow("year 9999") << QStringList {"--tcp", "127.0.0.1", "time-set", "01-02-9999 10:30",
                                               "--yes"};
    // This row and the next are the minutes on either side of the range that fiscalDay_data() sets
    // successfully.
    QTest::newRow("last minute of 1999")
        << QStringList {"--tcp", "127.0.0.1", "time-set", "31-12-1999 23:59", "--yes"};
    QTest::newRow("first minute of 2100")
        << QStringList {"--tcp", "127.0.0.1", "time-set", "01-01-2100 00:00", "--yes"};
    QTest::newRow("time and --now")
        << QStringList {"--tcp", "127.0.0.1", "time-set", "--now", "01-02-2027 10:30", "--yes"};
    // Kinds 3 and 5 hold the register's own numbers, the ones settingsDumpAndRestore() leaves out
    // of its comparison, so a restore must not offer to write them.
    QTest::newRow("restore of a kind never written")
        << QStringList {"--tcp", "127.0.0.1", "settings-restore", "x.json", "--kind", "3"};
    QTest::newRow("fleet without a file") << QStringList {"fleet"};
    // Checked before the line is opened, so a line that is not there does not hide them.
    const QStringList noLine {"--device", "/nonexistent/ttyKKT"};
    // The device does not exist, so reaching the connection step would give a different failure
    // and hide the bad argument.
    QTest::newRow("bad sum, no line") << noLine + QStringList {"cash-in", "12.3.4", "--yes"};
    QTest::newRow("dump without a file, no line") << noLine + QStringList {"settings-dump"};
    QTest::newRow("time in another form, no line")
        << noLine + QStringList {"time-set", "2027-02-01 10:30", "--yes"};
    QTest::newRow("fiscal command without --yes, no line") << noLine + QStringList {"x-report"};
}

void TestCli::badUsage()
{
    QFETCH(QStringList, arguments);
    const CliRun run = runCli(arguments);
    QVERIFY2(run.exitCode == 64, qPrintable(run.describe()));
    QVERIFY(run.out.isEmpty());
    // Exactly one line: the reason must not be buried under a full usage text.
    QCOMPARE(run.err.size(), 1);
}

// A SUM is digits and at most one decimal point or comma; anything else is bad usage naming it.
void TestCli::sumArguments_data()
{
    // Each sum is also the name of its row. "1e2" is a form that general number parsers accept, so
    // it shows that the sum is not simply handed to one. In ten-thousandths, 922337203685477.59 is
    // 9223372036854775900, just over the 9223372036854775807 a qint64 holds, so an unchecked
    // conversion would overflow.
    QTest::addColumn<QString>("sum");
    for (const char *sum : {"12.3.4", "1.2.3.4.5", "--5", "12.5x", "3.e", "", "1e2", "12 000",
                            "10000000", "0.00", "922337203685477.59"})
        QTest::newRow(sum) << QString::fromLatin1(sum);
}

void TestCli::sumArguments()
{
    QFETCH(QString, sum);
    const int before = exchangeCount(*m_sim);
    // The "--" ends the options, so "--5" arrives as the sum and is not looked up as an option.
    const CliRun run = runCli(tcp(*m_sim) + QStringList {"cash-in", "--yes", "--", sum});
    QVERIFY2(run.exitCode == 64, qPrintable(run.describe()));
    QCOMPARE(run.err.size(), 1);
    // The quotes keep an empty sum visible, as got "".
    QVERIFY2(run.err.first().contains(QStringLiteral("got \"%1\"").arg(sum)),
             qPrintable(run.describe()));
    // No exchange at all: the sum is refused before the register is asked anything.
    QCOMPARE(exchangeCount(*m_sim), before);
}

// Here the sums stand without a "--" before them, so a negative one looks like an option. The
// message must still name it as the SUM and not complain about an unknown option.
void TestCli::badSumNamed_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("sum");

    QTest::newRow("negative whole sum") << QStringList {"cash-in", "-5", "--yes"} << "-5";
    QTest::newRow("negative fraction") << QStringList {"cash-out", "-0.5", "--yes"} << "-0.5";
    // The sum comes last, behind an option that takes a value: the 5 belongs to --timeout, and
    // -12.30 is the sum.
    QTest::newRow("negative sum after the options")
        << QStringList {"cash-in", "--yes", "--timeout", "5", "-12.30"} << "-12.30";
    QTest::newRow("not a number") << QStringList {"cash-out", "abc", "--yes"} << "abc";
    QTest::newRow("a digit past the kopecks")
        << QStringList {"cash-in", "10.009", "--yes"} << "10.009";
    // Read with a decimal comma this is 5.000, which has three decimals. The extra digit is a zero
    // and would change nothing, but the form is refused all the same; the writer may have meant
    // five thousand.
    QTest::newRow("a zero past the kopecks, decimal comma")
        << QStringList {"cash-out", "5,000", "--yes"} << "5,000";
}

void TestCli::badSumNamed()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, sum);
    // Refused before any line is opened.
    const CliRun run = runCli(QStringList {"--device", "/nonexistent/ttyKKT"} + arguments);
    QVERIFY2(run.exitCode == 64, qPrintable(run.describe()));
    QCOMPARE(run.err.size(), 1);
    // The sum is looked for within its quotes, so "-5" is not found by chance inside a longer
    // text.
    QVERIFY2(run.err.first().contains("SUM") && run.err.first().contains('"' + sum + '"'),
             qPrintable(run.describe()));
}

// The texts each command's help must contain: its arguments, its own options and, in some rows,
// the common ones.
void TestCli::commandHelp_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("settings-restore")
        << "settings-restore" << QStringList {"FILE",  "--kind <K>", "--any-register", "--yes",
                                              "--tcp", "--timeout",  "--json"};
    QTest::newRow("cash-in") << "cash-in"
                             << QStringList {"SUM", "--cashier <NAME>", "--yes", "--pos-user"};
    QTest::newRow("shift-close") << "shift-close" << QStringList {"--no-z-report", "--cashier"};
    QTest::newRow("time-set") << "time-set" << QStringList {"--now", "dd-MM-yyyy hh:mm"};
    QTest::newRow("settings-dump") << "settings-dump" << QStringList {"--with-secrets"};
    QTest::newRow("fleet: its file")
        << "fleet"
        << QStringList {"--jobs <N>", "--csv", "tcp:HOST[:PORT]", "pos:HOST[:PORT]", "#"};
}

void TestCli::commandHelp()
{
    QFETCH(QString, command);
    QFETCH(QStringList, shown);
    // Help needs no connection, so none is given.
    const CliRun run = runCli({command, "--help"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    for (const QString &text : shown)
        QVERIFY2(run.outText.contains(text), qPrintable(text + "\n" + run.outText));
    // Only its own options: another command's stays out.
    const QString foreign = command == "settings-dump" ? "--kind" : "--with-secrets";
    // The option to be absent has to belong to another command: --with-secrets for most rows, but
    // --kind for settings-dump, which has --with-secrets itself.
    QVERIFY2(!run.outText.contains(foreign), qPrintable(run.outText));
}

// Carries settings through a full circle: change the first register from an edited dump, dump it
// with and without its password, restore that to the second register, dump the second and compare.
// Each step uses the file or the state of the one before.
void TestCli::settingsDumpAndRestore()
{
    KktSimProcess first({"--quiet", "--registered"});
    // Another factory number, and not registered, so restoring the first register's file here
    // needs --any-register.
    KktSimProcess second({"--quiet", "--factory-number", "0010398765432101"});
    QVERIFY2(first.start() && second.start(), qPrintable(first.errorText() + second.errorText()));

    // The first register gets settings of its own, the proxy password among them.
    const QString setup = m_dir.filePath("setup.json");
    // This dump is the template for the edit below, because editSettingsFile() can change only
    // kinds that are already in the file.
    QCOMPARE(runCli(tcp(first) + QStringList {"settings-dump", setup}).exitCode, 0);
    QVERIFY(editSettingsFile(setup, [](QMap<int, QJsonObject> &kinds) {
        // The proxy is replaced as a whole, while the kinds below keep their other fields and
        // change one each.
        kinds[0] = QJsonObject {{"Type", "3"},
                                {"HostName", "proxy.local"},
                                {"Port", "3128"},
                                {"User", "kkt"},
                                {"Password", "s3cret-pw"}};
        kinds[2]["PaperWidth"] = "32";
        kinds[7]["PrintMode"] = "2";
        kinds[10]["cliche"] = "ООО \"Ромашка\"\nКасса 2";
        kinds[12]["CutMode"] = "1";
        kinds[8]["LogLevel"] = "0";
    }));
    CliRun run = runCli(tcp(first) + QStringList {"settings-restore", setup, "--yes"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    // The changes are shown before they are written, the password masked.
    QVERIFY2(run.out.contains("  PrintMode: \"0\" -> \"2\""), qPrintable(run.describe()));
    // The line shows that the password changes without showing either value; the next check looks
    // for the value anywhere in the output.
    QVERIFY2(run.out.contains("  Password: (empty) -> (set)"), qPrintable(run.describe()));
    QVERIFY(!run.outText.contains("s3cret-pw"));

    // Without --with-secrets the password stays out of the file; the file is the owner's.
    const QString plain = m_dir.filePath("plain.json");
    run = runCli(tcp(first) + QStringList {"settings-dump", plain});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QFile plainFile(plain);
    QVERIFY(plainFile.open(QIODevice::ReadOnly));
    QVERIFY(!plainFile.readAll().contains("s3cret-pw"));
    // Qt reports the rights of the current user next to those of the owner. The test owns the
    // file, so mode 0600 appears as all four flags, and a right for the group or others would add
    // a fifth.
    QCOMPARE(QFileInfo(plain).permissions(),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                 | QFileDevice::WriteUser);
    const QString full = m_dir.filePath("full.json");
    QCOMPARE(runCli(tcp(first) + QStringList {"settings-dump", full, "--with-secrets"}).exitCode,
             0);
    // The counterpart of the check on the plain file: the password does reach a dump when it is
    // asked for, so its absence there was not an accident.
    QCOMPARE(settingsKinds(full).value(0).value("Password").toString(), QString("s3cret-pw"));

    run = runCli(tcp(second) + QStringList {"settings-restore", full, "--any-register", "--yes"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    const QString after = m_dir.filePath("after.json");
    QCOMPARE(runCli(tcp(second) + QStringList {"settings-dump", after, "--with-secrets"}).exitCode,
             0);
    // Both sides are dumps, so the comparison also covers the kinds that this test never edited.
    QMap<int, QJsonObject> wanted = settingsKinds(full);
    QMap<int, QJsonObject> got = settingsKinds(after);
    // The factory number and the registration number are the register's own.
    for (int kind : {3, 5}) {
        wanted.remove(kind);
        got.remove(kind);
    }
    QCOMPARE(got, wanted);

    // Restoring again finds nothing to change.
    run = runCli(tcp(second) + QStringList {"settings-restore", full, "--any-register", "--yes"});
    // The exact list: a restore that wrote anything again, or reported a change, would print more
    // than this line.
    QCOMPARE(run.out, QStringList {"nothing to change"});
    run = runCli(tcp(second)
                 + QStringList {"settings-restore", full, "--any-register", "--yes", "--json"});
    // With nothing to do, both arrays are still present but empty, so a script can read them
    // without first checking that they exist.
    QCOMPARE(run.json(),
             QJsonObject({{"changes", QJsonArray()},
                          {"written", QJsonArray()},
                          {"command", "settings-restore"},
                          {"format_version", 1}}));
}

void TestCli::restoreRefusesAnotherRegister()
{
    // Runs without --quiet, because both the exchange count and the names of the requests are read
    // from its output.
    KktSimProcess other({"--factory-number", "0010311111111111"});
    QVERIFY2(other.start(), qPrintable(other.errorText()));
    const QString file = m_dir.filePath("first.json");
    QCOMPARE(runCli(tcp(*m_sim) + QStringList {"settings-dump", file}).exitCode, 0);
    // The file is given a real change. Unedited, it might have nothing to write to this register,
    // and the lack of a write would then prove nothing.
    QVERIFY(
        editSettingsFile(file, [](QMap<int, QJsonObject> &kinds) { kinds[7]["PrintMode"] = "1"; }));
    const int before = exchangeCount(other);
    const CliRun run = runCli(tcp(other) + QStringList {"settings-restore", file, "--yes"});
    QCOMPARE(run.exitCode, 64);
    QCOMPARE(run.err.size(), 1);
    // Both numbers have to be in the message, the file's and the register's, so the user can see
    // which one is wrong.
    QVERIFY2(run.err.first().contains("0010312345678901")
                 && run.err.first().contains("0010311111111111"),
             qPrintable(run.describe()));
    // Only the factory number was read; nothing was written.
    QCOMPARE(exchangeCount(other), before + 1);
    // Looks through the whole output of this register, which has been asked for nothing but this
    // restore.
    QVERIFY(!other.outputLines().join('\n').contains("EXTCMD_POS_SET_SETTINGS"));
}

void TestCli::restoreStopsAtTheFirstRefusal()
{
    // The fault makes the register refuse the writing of settings; the dump below uses another
    // command and goes through.
    KktSimProcess sim({"--quiet", "--registered", "--fault", "error:34:21"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    const QString file = m_dir.filePath("refused.json");
    QCOMPARE(runCli(tcp(sim) + QStringList {"settings-dump", file}).exitCode, 0);
    // Two kinds differ, so that after the first is refused there is a second one left that must
    // not be tried.
    QVERIFY(editSettingsFile(file, [](QMap<int, QJsonObject> &kinds) {
        kinds[2]["PaperWidth"] = "32";
        kinds[7]["PrintMode"] = "1";
    }));
    const CliRun run = runCli(tcp(sim) + QStringList {"settings-restore", file, "--yes"});
    QCOMPARE(run.exitCode, 1);
    // The register's text on a line of its own, between the tool's.
    QVERIFY2(run.err.size() == 3, qPrintable(run.describe()));
    QCOMPARE(run.err[0], QStringLiteral("quorvan-cli: CS_PRINTER refused"));
    QVERIFY2(run.err[1].startsWith("quorvan-cli: (21 - "), qPrintable(run.describe()));
    // Names the refused kind and the one never reached together as not written, so the user knows
    // the exact state of the register after a restore that stopped halfway.
    QCOMPARE(run.err[2],
             QStringLiteral("quorvan-cli: written: none; not written: CS_PRINTER CS_PRINTDESIGN"));
}

void TestCli::restoreOnlyTheChosenKinds()
{
    KktSimProcess sim({"--quiet", "--registered"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    const QString file = m_dir.filePath("chosen.json");
    QCOMPARE(runCli(tcp(sim) + QStringList {"settings-dump", file}).exitCode, 0);
    // Three kinds differ in the file, but only two are chosen below: the paper width is the one
    // that must stay behind.
    QVERIFY(editSettingsFile(file, [](QMap<int, QJsonObject> &kinds) {
        kinds[2]["PaperWidth"] = "32";
        kinds[7]["PrintMode"] = "1";
        kinds[12]["CutMode"] = "1";
    }));
    const CliRun run = runCli(
        tcp(sim) + QStringList {"settings-restore", file, "--kind", "12", "--kind", "7", "--yes"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    // The chosen kinds only, in the order of the print settings page.
    QCOMPARE(run.out,
             QStringList({"CS_PRINTDESIGN (PrintDesign):", "  PrintMode: \"0\" -> \"1\"",
                          "CS_ITEM_CUT_MODE (ItemCutMode):", "  CutMode: \"0\" -> \"1\"",
                          "written: CS_PRINTDESIGN CS_ITEM_CUT_MODE"}));
    const QString after = m_dir.filePath("chosen-after.json");
    QCOMPARE(runCli(tcp(sim) + QStringList {"settings-dump", after}).exitCode, 0);
    // The register still has 48 although the file says 32, so the kind left out was really not
    // written, and not just missing from the printed list.
    QCOMPARE(settingsKinds(after).value(2).value("PaperWidth").toString(), QString("48"));
}

void TestCli::restoreRefusesAValueReadAsAnother()
{
    KktSimProcess sim({"--registered"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    const QString file = m_dir.filePath("flag.json");
    QCOMPARE(runCli(tcp(sim) + QStringList {"settings-dump", file}).exitCode, 0);
    // A flag is 0 or 1; the record would read "2" as 0.
    QVERIFY(editSettingsFile(file, [](QMap<int, QJsonObject> &kinds) {
        // A valid change placed in the same file. It must not be written either: the whole file is
        // checked before the first write.
        kinds[7]["PrintMode"] = "1";
        kinds[11]["useItemFreeString"] = "2";
    }));
    const CliRun run = runCli(tcp(sim) + QStringList {"settings-restore", file, "--yes"});
    QCOMPARE(run.exitCode, 64);
    QCOMPARE(run.err.size(), 1);
    QVERIFY2(run.err.first().contains("useItemFreeString") && run.err.first().contains("\"2\""),
             qPrintable(run.describe()));
    QVERIFY(!sim.outputLines().join('\n').contains("EXTCMD_POS_SET_SETTINGS"));
}

void TestCli::dumpListsRefusedKinds()
{
    // The fault refuses the reading of settings of each kind, so the dump has nothing but refusals
    // to record.
    KktSimProcess sim({"--quiet", "--registered", "--fault", "error:32:60"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    const QString path = m_dir.filePath("refusals.json");
    const CliRun run = runCli(tcp(sim) + QStringList {"settings-dump", path});
    // Refused kinds do not make the dump fail: they are listed and the file is still written.
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    // One line first, then the heading, then one line for each of the 13 kinds: 1 + 1 + 13 = 15.
    QCOMPARE(run.out.size(), 15);
    QCOMPARE(run.out[1], QStringLiteral("refused by the KKT:"));
    QVERIFY2(run.out[2].startsWith("  CS_PROXY (60 - "), qPrintable(run.describe()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonArray kinds
        = QJsonDocument::fromJson(file.readAll()).object().value("kinds").toArray();
    QCOMPARE(kinds.size(), 13);
    // The refusal is kept in the file in the entry of its kind, so a reader can tell a refused
    // kind from an empty one.
    for (const QJsonValue &kind : kinds)
        QVERIFY(kind.toObject().value("refused").toString().startsWith("(60 - "));
}

// Each value is checked as the page of its kind checks it, before anything is written.
void TestCli::restoreRefusesWhatNoPageWrites_data()
{
    // A row gives a kind, the fields to put over the dumped ones, and the refusal expected. An
    // empty refusal means the value must be accepted.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QJsonObject>("fields");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("address 999.1.1.1")
        << 1 << QJsonObject {{"Type", "0"}, {"IP", "999.1.1.1"}}
        << "CS_NETWORK field IP: \"999.1.1.1\" is not an IPv4 address";
    QTest::newRow("empty DNS 1") << 1 << QJsonObject {{"Type", "0"}, {"Dns1", ""}}
                                 << "CS_NETWORK field Dns1: \"\" is not an IPv4 address";
    // The message lists the values that are allowed, in the order in which the page offers them.
    QTest::newRow("network type 7")
        << 1 << QJsonObject {{"Type", "7"}} << "CS_NETWORK field Type: \"7\" is not one of 1, 0";
    QTest::newRow("baud rate 12345")
        << 9 << QJsonObject {{"Baudrate", "12345"}}
        << "CS_COMPORT field Baudrate: \"12345\" is not one of 110, 300, 600, 1200, 2400, "
           "4800, 9600, 19200, 38400, 57600, 115200";
    QTest::newRow("parity 1") << 9 << QJsonObject {{"Parity", "1"}}
                              << "CS_COMPORT field Parity: \"1\" is not one of 0, 2, 3, 4, 5";
    QTest::newRow("hardware flow control")
        << 9 << QJsonObject {{"Flowcontrol", "1"}}
        << "CS_COMPORT field Flowcontrol: \"1\" is not one of 0, 2";
    QTest::newRow("proxy without a port") << 0 << QJsonObject {{"Type", "3"}, {"Port", "0"}}
                                          << "CS_PROXY field Port: \"0\" is not a port 1 to 65535";
    QTest::newRow("display type without an item")
        << 6 << QJsonObject {{"CDType", "2"}} << "CS_CD field CDType: \"2\" is not one of 0, 1";
    QTest::newRow("log level 3") << 8 << QJsonObject {{"LogLevel", "3"}}
                                 << "CS_LOGLEVEL field LogLevel: \"3\" is not one of 0, 1";
    QTest::newRow("print mode 3") << 7 << QJsonObject {{"PrintMode", "3"}}
                                  << "CS_PRINTDESIGN field PrintMode: \"3\" is not one of 0, 1, 2";
    // The line breaks appear in the message as a backslash and an n, which keeps it on the single
    // stderr line the test asks for.
    QTest::newRow("five header lines")
        << 10 << QJsonObject {{"cliche", "1\n2\n3\n4\n5"}}
        << "CS_PRINTER_HEADER field cliche: \"1\\n2\\n3\\n4\\n5\" is not up to 4 lines";
    // The record keeps the width in one byte: 300 - 256 = 44. The message says what would have
    // been stored.
    QTest::newRow("paper width past a byte")
        << 2 << QJsonObject {{"PaperWidth", "300"}}
        << "CS_PRINTER field PaperWidth: \"300\" is not a value the record holds (it would be "
           "\"44\")";
    // The control row: the same file with an acceptable value passes, so the other rows fail
    // because of their own value and not because of how the file is prepared.
    QTest::newRow("a value the page writes goes through")
        << 12 << QJsonObject {{"CutMode", "1"}} << "";
    // Flags are read as numbers, so the word would quietly become 0, the opposite of what was
    // meant.
    QTest::newRow("a flag written as true")
        << 6 << QJsonObject {{"UseCD", "true"}}
        << "CS_CD field UseCD: \"true\" is not a value the record holds (it would be \"0\")";
}

void TestCli::restoreRefusesWhatNoPageWrites()
{
    QFETCH(int, kind);
    QFETCH(QJsonObject, fields);
    QFETCH(QString, refusal);
    KktSimProcess sim({"--quiet", "--registered"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    const QString file = m_dir.filePath("checked.json");
    QCOMPARE(runCli(tcp(sim) + QStringList {"settings-dump", file}).exitCode, 0);
    // A change the page writes, in a kind written before the refused one.
    QVERIFY(editSettingsFile(file, [&](QMap<int, QJsonObject> &kinds) {
        kinds[0] = QJsonObject {{"Type", "3"}, {"HostName", "proxy.local"}, {"Port", "3128"}};
        // Laid over the dumped fields one by one, so the rest of the kind stays valid. In the
        // proxy row it goes over the values just set: the port 3128 becomes 0 while the host name
        // stays.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            kinds[kind][it.key()] = it.value();
    }));
    const CliRun run = runCli(tcp(sim) + QStringList {"settings-restore", file, "--yes"});
    // The accepting row ends here; the checks below are for refusals.
    if (refusal.isEmpty()) {
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        return;
    }
    QVERIFY2(run.exitCode == 64, qPrintable(run.describe()));
    QCOMPARE(run.err.size(), 1);
    QVERIFY2(run.err.first().contains(refusal), qPrintable(run.describe()));
    QVERIFY(!sim.outputLines().join('\n').contains("EXTCMD_POS_SET_SETTINGS"));
}

// A file that is not a dump is named as such; nothing is read from the register.
void TestCli::restoreRefusesOtherFiles_data()
{
    // Each row is a file that is wrong in one way, with the part of the message that says which.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("refusal");

    // The valid start of a dump, left open after a comma so that each row can add its own kinds
    // and the closing brace. The line break inside the raw string is ordinary white space in JSON.
    const QByteArray head = R"({"format": "quorvan-settings", "version": 1, "kktFactoryNumber":
        "0010312345678901", "kktFwVersion": "1.0", "time": "", "secretsIncluded": false, )";
    QTest::newRow("an array") << QByteArray("[1, 2]") << "the document is not an object";
    QTest::newRow("not JSON") << QByteArray("{\"format\":") << "not JSON: ";
    QTest::newRow("kinds a text") << head + R"("kinds": "1"})"
                                  << "kinds is not an array";
    QTest::newRow("kinds an object") << head + R"("kinds": {"kind": 1}})"
                                     << "kinds is not an array";
    QTest::newRow("a kind not an object") << head + R"("kinds": [7]})"
                                          << "kinds[0] is not an object";
    QTest::newRow("fields not an object")
        << head + R"("kinds": [{"kind": 7, "record": "PrintDesign", "fields": []}]})"
        << "kind 7: fields is not an object";
    // JSON numbers are doubles. One this large has no integer value, so it has to be checked
    // before it is converted to a kind.
    QTest::newRow("kind 1e300, past any integer")
        << head + R"("kinds": [{"kind": 1e300, "record": "PrintDesign", "fields": {}}]})"
        << "that does not exist";
    // Spells out its own start because the version itself is what is wrong here.
    QTest::newRow("version 1e300")
        << QByteArray(R"({"format": "quorvan-settings", "version": 1e300, "kinds": []})")
        << "not a settings file of quorvan-cli";
    // Must not be cut down to 7, which is a kind that exists.
    QTest::newRow("kind not a whole number")
        << head + R"("kinds": [{"kind": 7.5, "record": "PrintDesign", "fields": {}}]})"
        << "settings kind 7.5 that does not exist";
    // Two entries for one kind could carry different values, and neither would have a better
    // claim, so the file is refused.
    QTest::newRow("a kind twice") << head
            + R"("kinds": [{"kind": 7, "record": "PrintDesign", "fields": {}},
                           {"kind": 7, "record": "PrintDesign", "fields": {}}]})"
                                  << "kind 7 is there twice";
    // Spaces between the members are valid JSON, so only the size of this file is wrong.
    QTest::newRow("over 1 MiB") << head + QByteArray(1024 * 1024, ' ') + R"("kinds": []})"
                                << "larger than 1 MiB";
}

void TestCli::restoreRefusesOtherFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, refusal);
    const QString path = m_dir.filePath("other.json");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    const int before = exchangeCount(*m_sim);
    const CliRun run = runCli(tcp(*m_sim) + QStringList {"settings-restore", path, "--yes"});
    QVERIFY2(run.exitCode == 64, qPrintable(run.describe()));
    QCOMPARE(run.err.size(), 1);
    // The path stands in front of the reason, so the user sees that the file is at fault and not
    // the register.
    QVERIFY2(run.err.first().contains(path + ": ") && run.err.first().contains(refusal),
             qPrintable(run.describe()));
    QCOMPARE(exchangeCount(*m_sim), before);
}

void TestCli::firmwareUpload()
{
    const QString received = m_dir.filePath("received.bin");
    KktSimProcess sim({"--quiet", "--registered", "--firmware-out", received});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    // A bare n * 7 would repeat every 256 bytes. Adding n / 256 shifts each block by one, so byte
    // 0 is 0 but byte 256 is 1 (1792 + 1, cut to 8 bits). Parts that were swapped, lost or sent
    // twice therefore change the result.
    QByteArray image;
    for (int n = 0; n < 5000; ++n)
        image += char((n * 7 + n / 256) & 0xff);
    const QString path = m_dir.filePath("fw.bin");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(image);
    file.close();

    const CliRun run = runCli(tcp(sim) + QStringList {"firmware-upload", path, "--yes"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    // 5 parts of data and the empty one; plain progress lines when stderr is no terminal.
    QCOMPARE(run.out, QStringList {path + ": 5000 bytes in 6 parts loaded"});
    // Only the last line is checked: the lines before it report earlier parts.
    QVERIFY2(run.err.last().startsWith("upload: 6 of 6 parts, "), qPrintable(run.describe()));
    QFile out(received);
    QVERIFY(out.open(QIODevice::ReadOnly));
    // Compares what kktsim put together from the parts with the image sent, byte for byte.
    QCOMPARE(out.readAll(), image);
}

void TestCli::firmwareDownload()
{
    const QString served = m_dir.filePath("served.bin");
    QFile file(served);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The run of zeros has data behind it: code that took zeros for padding, or for the end of a
    // string, would lose part of these 3103 bytes.
    const QByteArray image = QByteArray(3000, 'A') + QByteArray(100, '\0') + QByteArray("end");
    file.write(image);
    // Closed, and so flushed to disk, before kktsim starts and reads the file.
    file.close();
    KktSimProcess sim({"--quiet", "--registered", "--firmware-in", served});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    const QString path = m_dir.filePath("read.bin");
    const CliRun run = runCli(tcp(sim) + QStringList {"firmware-download", path, "--json"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    // The byte count and the content are checked separately, since the count is what a script
    // would rely on.
    QCOMPARE(run.json().value("bytes").toInt(), image.size());
    QFile out(path);
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.readAll(), image);
}

void TestCli::emptyFirmwareNotLoaded()
{
    const QString path = m_dir.filePath("empty.bin");
    QFile file(path);
    // Opening for writing is enough to create the file with no bytes in it.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const int before = exchangeCount(*m_sim);
    const CliRun run = runCli(tcp(*m_sim) + QStringList {"firmware-upload", path, "--yes"});
    QVERIFY2(run.exitCode == 64, qPrintable(run.describe()));
    QCOMPARE(run.err.size(), 1);
    QVERIFY2(run.err.first().contains(path + " is empty"), qPrintable(run.describe()));
    // The emptiness is found locally, so the register never learns that a loading was about to
    // start.
    QCOMPARE(exchangeCount(*m_sim), before);
}

// On a full disk a file is whole or not written: the old one stays, the exit says why.
void TestCli::filesOnAFullDisk_data()
{
    // Both commands that write a file on this computer, each completed by the path in
    // filesOnAFullDisk().
    QTest::addColumn<QStringList>("command");
    QTest::newRow("settings-dump") << QStringList {"settings-dump"};
    QTest::newRow("firmware-download") << QStringList {"firmware-download"};
}

void TestCli::filesOnAFullDisk()
{
    QFETCH(QStringList, command);
    FullDisk disk;
    QVERIFY(disk.isValid());
    const QString path = disk.filePath(QStringLiteral("out.file"));
    // The old file has to be written before fill(), while there is still room for it.
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("the old file");
    old.close();
    QVERIFY(disk.fill());

    // quorvan-cli is started through the wrapper program of the disk, so its own path goes in
    // among the arguments. The timeout and environment are the defaults, given only to reach the
    // last parameter.
    const CliRun run
        = runCli(disk.wrapArguments(cliPath(), tcp(*m_sim) + command + QStringList {path}), 60000,
                 QProcessEnvironment::systemEnvironment(), disk.wrapProgram());
    QVERIFY2(run.exitCode == 73, qPrintable(run.describe()));
    QVERIFY(run.out.isEmpty());
    // The last line, since others may come before it. The reason comes from the disk helper, which
    // keeps the expected text in one place.
    QCOMPARE(run.err.last(),
             QStringLiteral("quorvan-cli: cannot write %1: %2; the file was not "
                            "changed")
                 .arg(path, disk.reason()));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("the old file"));
    // Nothing is listed beside the old file, so the failed attempt left no partial copy there to
    // take up space.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files), QStringList {"out.file"});
}

void TestCli::downloadChecksItsFolderFirst()
{
    const int before = exchangeCount(*m_sim);
    // The folder does not exist, so the file could not be written however well the download went.
    // Finding that out first spares a long transfer.
    const QString path = m_dir.filePath(QStringLiteral("no-such-folder/fw.bin"));
    const CliRun run = runCli(tcp(*m_sim) + QStringList {"firmware-download", path});
    QVERIFY2(run.exitCode == 73, qPrintable(run.describe()));
    // The system's own text for ENOENT is put in, so the expected line follows the system and is
    // not fixed here.
    QCOMPARE(run.err,
             QStringList {QStringLiteral("quorvan-cli: cannot write %1: %2; the file was not "
                                         "changed")
                              .arg(path, QString::fromLocal8Bit(std::strerror(ENOENT)))});
    // Nothing was asked of the KKT.
    QCOMPARE(exchangeCount(*m_sim), before);
    // With --json the failure is the output's, not the connection's.
    const CliRun json = runCli(tcp(*m_sim) + QStringList {"firmware-download", path, "--json"});
    QCOMPARE(json.exitCode, 73);
    const QJsonObject error = json.json().value("error").toObject();
    // The source tells a script that the local file failed, so it need not suspect the register or
    // the line.
    QCOMPARE(error.value("source").toString(), QStringLiteral("output"));
    QCOMPARE(error.value("exit_status"), QJsonValue(73));
}

// Two ways to name the same line: a COM number looked up in the ini file, and the device path
// itself.
void TestCli::serialLine_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("--com N through rarud-pos.ini [devices]") << "com";
    QTest::newRow("--device PATH") << "device";
}

void TestCli::serialLine()
{
    QFETCH(QString, mode);
    QTemporaryDir dir;
    PtyPair pty;
    QString error;
    // Without a pair of pseudo-terminals there is no line to test, so the test is skipped with the
    // reason and not failed.
    if (!pty.start(dir.path(), &error))
        QSKIP(qPrintable(error));
    // rarud-pos.ini of this test: COM7 is the first pty.
    QFile ini(dir.filePath("rarud-pos.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Maps com7 to the near end of the pair. The port entry in the first section is 1, so a run
    // that used it in place of the number on the command line would not reach kktsim.
    ini.write(QStringLiteral("[comport]\nbaud=115200\ndatabits=8\nflowcontrol=0\nparity=0\nport=1\n"
                             "stopbits=1\nuseppp=n\n\n[devices]\ncom7=%1\n")
                  .arg(pty.firstEnd())
                  .toUtf8());
    // Closed so that the text is on disk before quorvan-cli reads it.
    ini.close();
    // kktsim takes the far end of the pair, and quorvan-cli opens the near one, as with a cable
    // between them.
    KktSimProcess sim({"--quiet", "--serial", pty.secondEnd()});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    const QStringList connection = mode == "com"
        ? QStringList {"--com", "7"}
        : QStringList {"--device", pty.firstEnd(), "--baud", "115200"};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the data folder at this test's own directory for this run alone; that is where
    // quorvan-cli finds the ini file written above.
    environment.insert("QUORVAN_DATA_DIR", dir.path());
    const CliRun run = runCli(connection + QStringList {"requisites"}, 60000, environment);
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    // The factory number can only have come over the serial line, so finding it shows that an
    // exchange worked in both directions.
    QVERIFY2(run.out.contains("  ККТ заводской номер: 0010312345678901"),
             qPrintable(run.describe()));
}

// The main function without a GUI application, so the tests need no display. The include below it
// is required because the class with Q_OBJECT is defined in a .cpp file, and its generated code
// has to be compiled here.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
