// quorvan-cli fleet over several kktsim instances in different states.
#include "clirun.h"
#include "fulldisk.h"
#include "kktsimprocess.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// The text carries no zone or offset, because m_now is local time and Qt adds a suffix only for
// UTC or offset times. The simulator's state therefore gets plain wall-clock time, such as
// 2026-12-20T10:00:00.000.
QString isoTime(const QDateTime &value)
{
    return value.toString(Qt::ISODateWithMs);
}

// The same string goes into the fleet file and is later searched for in the output, so it has to
// match the way the CLI prints a connection.
QString endpoint(const KktSimProcess &sim)
{
    return QStringLiteral("tcp:%1:%2").arg(sim.host()).arg(sim.port());
}

// The table line of a connection.
QString rowOf(const CliRun &run, const QString &connection)
{
    for (const QString &line : run.out) {
        if (line.startsWith(connection + QLatin1Char(' ')))
            return line;
    }
    // No row gives an empty string, which fails the endsWith and contains checks. A negated
    // contains passes on it, so such a check says something only next to one that proves the row
    // is there.
    return QString();
}

// A textfile's series, "name{labels}" to value; fails on a line that is neither.
QMap<QString, double> seriesOf(const QByteArray &text, QString *error)
{
    // The pattern is narrower than the Prometheus text format: lower-case names, no closing brace
    // inside a label value, one space, a plain decimal. A value in exponent form such as 1.7e+09
    // does not match, so timestamps have to be written out in full.
    static const QRegularExpression sample(
        QStringLiteral("^([a-z_]+(?:\\{[^}]*\\})?) (-?[0-9.]+)$"));
    QMap<QString, double> series;
    for (const QString &line : QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("# HELP ")) || line.startsWith(QLatin1String("# TYPE ")))
            continue;
        const QRegularExpressionMatch match = sample.match(line);
        if (!match.hasMatch()) {
            *error = line;
            // The first line that does not fit ends the parse with an empty map. On success *error
            // is left untouched, so callers start with an empty string and test whether it still
            // is.
            return {};
        }
        // The key is the literal text before the value, labels included, so a lookup must spell
        // the labels in the order they were written. A series that occurs twice keeps its last
        // value.
        series.insert(match.captured(1), match.captured(2).toDouble());
    }
    return series;
}

QByteArray readAll(const QString &path)
{
    // A file that cannot be opened reads like an empty one. The log test uses this to show that no
    // log file was written.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int modeOf(const QString &path)
{
    struct stat info = {};
    // The mask drops the file type bits, so a regular file with st_mode 0100644 gives 0644. A
    // failed stat gives -1, which equals no mode a test expects.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

QString writeFile(const QString &path, const QByteArray &bytes, int mode)
{
    // The mode is set by chmod after the file is closed, not left to creation: a umask of 022
    // would turn 0620 into 0600, and truncating an existing file keeps the mode it had from an
    // earlier data row.
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    file.close();
    ::chmod(QFile::encodeName(path).constData(), mode_t(mode));
    return path;
}

// The CLOCK column of a register's table line, in seconds.
qint64 offsetOf(const CliRun &run, const QString &name)
{
    // The sign is required, which keeps the match on the CLOCK column: the alarm text "clock off
    // by 3600 s" further along the row has none. From " +3600 s (set)" the capture is "+3600",
    // which toLongLong reads as 3600.
    static const QRegularExpression offset(QStringLiteral(" ([+-][0-9]+) s( \\(set\\))?"));
    for (const QString &line : run.out) {
        if (line.startsWith(name + ' '))
            return offset.match(line).captured(1).toLongLong();
    }
    // Returned when the register has no row; it lies far outside the 2 s tolerance the callers
    // allow.
    return qint64(-999999);
}

} // namespace

// The tests share four simulators and one dead address, set up once by initTestCase. A test that
// changes a register, by setting its clock or closing its FN, starts one of its own, since the
// shared ones must stay in their first state for the tests that follow. Fleet files and simulator
// states live in m_dir; tests that look at a whole folder make a separate one.
class TestCliFleet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void alarmsSortedByUrgency();
    void sameRowsAsJsonAndCsv();
    void healthyFleet();
    void silentRegisterIsBoundedByTheTimeout();
    void badFleetFile_data();
    void badFleetFile();
    void fleetFileCharacters_data();
    void fleetFileCharacters();
    void filesOverTheLimit_data();
    void filesOverTheLimit();
    void metricsValueByValue();
    void metricsFileReplacedWhole();
    void metricsOnAFullDisk();
    void namesLabelsAndDuplicates();
    void credentialsFile_data();
    void credentialsFile();
    void clockOffsetAndSync();
    void registersThatCannotSell();
    void registersInTwoZones();
    void unknownTimeZone_data();
    void unknownTimeZone();
    void logsSizedForAMonitor();
    void manyRegisters_data();
    void manyRegisters();

private:
    QString writeFleet(const QString &name, const QStringList &lines);
    KktSimProcess *startSim(const QString &name, const std::function<void(QJsonObject &)> &edit,
                            const QStringList &extra = QStringList());

    // Deleted with the test object, which is after cleanupTestCase has ended the simulators whose
    // state files lie here.
    QTemporaryDir m_dir;
    // Owns the simulators made by startSim; the named pointers below and those in the tests are
    // borrowed from it.
    QList<KktSimProcess *> m_sims;
    KktSimProcess *m_nearExpiry = nullptr;
    KktSimProcess *m_oldUnsent = nullptr;
    KktSimProcess *m_longShift = nullptr;
    KktSimProcess *m_healthy = nullptr;
    // An address with nothing listening, the register that does not answer in several tests.
    QString m_dead;
    // The fixture's times are counted from here.
    const QDateTime m_now = QDateTime::currentDateTime();
};

// Writes a state file, lets the edit change it before the simulator starts, and runs a simulator
// on it. Returns null after a warning if either step fails, so callers must check the pointer. The
// name becomes the state file's name and must differ between registers, or two simulators would
// share one file.
KktSimProcess *TestCliFleet::startSim(const QString &name,
                                      const std::function<void(QJsonObject &)> &edit,
                                      const QStringList &extra)
{
    const QString state = m_dir.filePath(name + ".json");
    QString error;
    if (!makeSimState(state, edit, &error)) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    auto *sim = new KktSimProcess(QStringList {"--quiet", "--state", state} + extra);
    // Listed before it is started, so a simulator that fails to start is still deleted in
    // cleanupTestCase.
    m_sims << sim;
    if (!sim->start()) {
        qWarning("%s", qPrintable(sim->errorText()));
        return nullptr;
    }
    return sim;
}

void TestCliFleet::initTestCase()
{
    const QDateTime now = m_now;
    // Marks the state's documents as confirmed, so that none counts as unsent and raises an alarm
    // of its own.
    const auto confirmAll = [](QJsonObject &state) {
        QJsonArray documents = state["documents"].toArray();
        for (int n = 0; n < documents.size(); ++n) {
            // Qt's JSON containers hand out copies. The changed document has to be put back into
            // the array, and the array back into the state, or the edit is lost.
            QJsonObject document = documents[n].toObject();
            document["confirmed"] = true;
            documents[n] = document;
        }
        state["documents"] = documents;
    };
    m_healthy = startSim("healthy", confirmAll);
    m_nearExpiry = startSim("expiry", [&](QJsonObject &state) {
        confirmAll(state);
        // The only departure from the healthy state, so this register has exactly one alarm.
        state["fnExpiration"] = isoTime(now.addDays(10));
    });
    // The registration document, never confirmed, 40 days old.
    m_oldUnsent = startSim("unsent",
                           [&](QJsonObject &state) {
                               QJsonArray documents = state["documents"].toArray();
                               QJsonObject registration = documents[0].toObject();
                               // 40 days is chosen against the 30 days after which the FN blocks:
                               // the block then lies 10 days in the past, which the metrics test
                               // expects as now minus 10 days.
                               registration["dateTime"] = isoTime(now.addDays(-40));
                               documents[0] = registration;
                               state["documents"] = documents;
                           },
                           {"--ofd-delay", "100000000"});
    m_longShift = startSim("shift", [&](QJsonObject &state) {
        // Has to come before the array is read below, because that copy would otherwise still hold
        // the unconfirmed registration. The appended document carries its own confirmed flag.
        confirmAll(state);
        QJsonArray documents = state["documents"].toArray();
        // Number 2 follows the registration, which is number 1. 50 hours is two full days and two
        // hours, so the table shows "2d" and the JSON at least 49 hours.
        documents.append(QJsonObject {{"number", 2},
                                      {"type", "shiftOpen"},
                                      {"dateTime", isoTime(now.addSecs(-50 * 3600))},
                                      {"fiscalSign", 12345},
                                      {"shiftNumber", 1},
                                      {"amount", "0"},
                                      {"confirmed", true}});
        state["documents"] = documents;
        // The flag and the counters have to agree with the shiftOpen document just added: shift 1,
        // with the opening as its one document.
        state["shiftOpen"] = true;
        state["shiftNumber"] = 1;
        state["shiftFiscalDocs"] = 1;
    });
    QVERIFY(m_healthy && m_nearExpiry && m_oldUnsent && m_longShift);
    // Listening makes the system pick a free port. The server closes when this function returns,
    // so a later connection to that port finds no listener.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    m_dead = QStringLiteral("tcp:127.0.0.1:%1").arg(server.serverPort());
}

void TestCliFleet::cleanupTestCase()
{
    // Covers the simulators that tests started themselves as well as the shared ones.
    qDeleteAll(m_sims);
}

// List index n becomes line n + 1 of the file, which is the number the error messages are checked
// for. An existing file of that name is overwritten, as the data rows of one test do in turn.
QString TestCliFleet::writeFleet(const QString &name, const QStringList &lines)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // The QFile closes on return and so flushes the text; the CLI is started only after that.
    file.write((lines.join('\n') + '\n').toUtf8());
    return path;
}

void TestCliFleet::alarmsSortedByUrgency()
{
    // The comment line, the empty line and the comment after a connection must add no register:
    // seven lines here give five rows.
    const QString fleet = writeFleet("all.txt",
                                     {"# every state", endpoint(*m_healthy),
                                      endpoint(*m_nearExpiry) + "  # FN near its end", "",
                                      endpoint(*m_oldUnsent), endpoint(*m_longShift), m_dead});
    const CliRun run = runCli({"fleet", fleet, "--timeout", "10"});
    // Across these tests the exit code is 0 with no alarm, 1 with an alarm while all registers
    // answer, and 2 as soon as one is unreachable. Here the dead address outranks the alarms of
    // the others.
    QVERIFY2(run.exitCode == 2, qPrintable(run.describe()));
    // The header and five registers.
    QCOMPARE(run.out.size(), 6);
    QVERIFY(run.out[0].startsWith("CONNECTION"));
    // Unreachable first, then the most alarms, the healthy register last.
    QVERIFY2(run.out[1].startsWith(m_dead + " ") && run.out[1].endsWith("unreachable"),
             qPrintable(run.describe()));
    QVERIFY2(run.out[2].startsWith(endpoint(*m_oldUnsent) + " "), qPrintable(run.describe()));
    // Rows 3 and 4 are left unchecked: the expiring FN and the long shift have one alarm apiece.
    QVERIFY2(run.out[5].startsWith(endpoint(*m_healthy) + " "), qPrintable(run.describe()));
    // Standard error is for the register that could not be polled; alarms appear in the table
    // alone.
    QCOMPARE(run.err.size(), 1);
    QVERIFY(run.err.first().contains(m_dead));

    const QString expiry = rowOf(run, endpoint(*m_nearExpiry));
    // The expiry is 10 days after m_now, and the poll happens a little later. Counted in whole
    // days that can be 9, in calendar days 10, so both are accepted.
    QVERIFY2(expiry.endsWith("FN expires in 10 days") || expiry.endsWith("FN expires in 9 days"),
             qPrintable(expiry));
    // One old document raises three alarms at once, which puts this register ahead of those with a
    // single one.
    QVERIFY2(rowOf(run, endpoint(*m_oldUnsent))
                 .endsWith("OFD answer overdue, unsent OFD document 40d old, FN blocked for unsent "
                           "documents"),
             qPrintable(run.describe()));
    const QString shift = rowOf(run, endpoint(*m_longShift));
    // The column says how long the shift has been open, the alarm repeats it; 50 hours counts as 2
    // days in both.
    QVERIFY2(shift.contains(" open 2d ") && shift.endsWith("shift open 2d"), qPrintable(shift));
    // Numbers of the KKT and the FN, the expiry date and the last document.
    const QString healthy = rowOf(run, endpoint(*m_healthy));
    // With no alarm the row ends at the last document number, here 1 for the registration.
    QVERIFY2(healthy.contains(" yes ") && healthy.contains(" 0010312345678901 ")
                 && healthy.contains(" 9999078900012345 ") && healthy.contains(" closed ")
                 && healthy.endsWith(" 1"),
             qPrintable(healthy));
}

void TestCliFleet::sameRowsAsJsonAndCsv()
{
    const QString fleet = writeFleet(
        "alarms.txt", {endpoint(*m_healthy), endpoint(*m_longShift), endpoint(*m_nearExpiry)});
    const CliRun json = runCli({"fleet", fleet, "--json"});
    QCOMPARE(json.exitCode, 1);
    const QJsonArray rows = json.json().value("registers").toArray();
    QCOMPARE(rows.size(), 3);
    // The healthy register is first in the file and last in the output, so the JSON follows the
    // table's order by urgency.
    QCOMPARE(rows[2].toObject().value("connection").toString(), endpoint(*m_healthy));
    QCOMPARE(rows[2].toObject().value("alarms").toArray().size(), 0);
    // The shift and the expiry have one alarm each, so the test does not fix which comes first and
    // finds the shift's row by its flag. If neither row had it, the connection check below would
    // fail.
    const QJsonObject shift
        = rows[0].toObject().value("shiftOpen").toBool() ? rows[0].toObject() : rows[1].toObject();
    QCOMPARE(shift.value("connection").toString(), endpoint(*m_longShift));
    // The shift was opened 50 hours before m_now. The bound leaves an hour of slack below and none
    // is set above, because the time keeps running during the tests.
    QVERIFY(shift.value("shiftOpenHours").toInt() >= 49);
    QCOMPARE(shift.value("lastFdNumber").toInt(), 2);

    const CliRun csv = runCli({"fleet", fleet, "--csv"});
    QCOMPARE(csv.exitCode, 1);
    QCOMPARE(csv.out.size(), 4);
    // Compared as a whole: a column added, renamed or moved breaks whoever reads the file by
    // position and has to fail here.
    QCOMPARE(csv.out[0],
             QString("connection,reachable,kkt,fn,fn_expires,days_left,shift,unsent,"
                     "oldest,last_fd,alarms"));
    QVERIFY(csv.out[3].startsWith(endpoint(*m_healthy) + ",yes,0010312345678901,"));
}

void TestCliFleet::healthyFleet()
{
    const CliRun run = runCli({"fleet", writeFleet("healthy.txt", {endpoint(*m_healthy)})});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY(run.err.isEmpty());
}

void TestCliFleet::silentRegisterIsBoundedByTheTimeout()
{
    // A local simulator that accepts the connection but does not answer, unlike m_dead, where
    // connecting already fails. It goes away with this function and is not in m_sims.
    KktSimProcess silent({"--quiet", "--registered", "--fault", "silent:*"});
    QVERIFY2(silent.start(), qPrintable(silent.errorText()));
    const QString fleet = writeFleet("silent.txt", {endpoint(silent), endpoint(*m_healthy)});
    // With one job the two registers share a single slot. If the silent one kept it beyond its 2
    // seconds, the healthy one would not get its turn.
    const CliRun run = runCli({"fleet", fleet, "--timeout", "2", "--jobs", "1"}, 30000);
    QVERIFY2(run.exitCode == 2, qPrintable(run.describe()));
    const QString row = rowOf(run, endpoint(silent));
    QVERIFY2(row.contains(" no ") && row.endsWith(" unreachable"), qPrintable(run.describe()));
    QVERIFY2(rowOf(run, endpoint(*m_healthy)).contains(" yes "), qPrintable(run.describe()));
    // The whole of standard error is compared, so the timeout is reported once and nothing is said
    // of the healthy register.
    QCOMPARE(run.err, QStringList {"quorvan-cli: " + endpoint(silent) + ": no answer within 2 s"});
}

void TestCliFleet::badFleetFile_data()
{
    QTest::addColumn<QStringList>("lines");
    // A part of the message, not the whole line: the file's path in front of it changes from run
    // to run.
    QTest::addColumn<QString>("error");

    QTest::newRow("unknown scheme") << QStringList {"tcp:127.0.0.1", "com:3"} << "line 2: ";
    QTest::newRow("bad port") << QStringList {"# x", "pos:127.0.0.1:99999"} << "line 2: bad port";
    QTest::newRow("host that is neither an address nor a name")
        << QStringList {"tcp:127.0.0.1", "tcp:192.168.%0."} << "line 2: bad host";
    QTest::newRow("only comments") << QStringList {"# nothing", ""} << "no connection listed";
    // QString::toInt reads "+80" as 80, so the port needs a stricter check than a plain
    // conversion.
    QTest::newRow("port with a sign") << QStringList {"tcp:127.0.0.1:+80"} << "line 1: bad port";
    QTest::newRow("port with a blank") << QStringList {"tcp:127.0.0.1: 80"} << "line 1: bad port";
    QTest::newRow("password in the fleet file") << QStringList {"pos:127.0.0.1 password=secret1"}
                                                << "line 1: \"password\" belongs in the "
                                                   "credentials file";
    // Keys become Prometheus label names, which may hold letters, digits and underscores only.
    QTest::newRow("label name with a dash")
        << QStringList {"tcp:127.0.0.1 shop-no=4"} << "line 1: \"shop-no\" is not a label name";
    // Prometheus attaches its own job label to what it scrapes, so one from the fleet file would
    // collide with it.
    QTest::newRow("reserved label")
        << QStringList {"tcp:127.0.0.1 job=x"} << "line 1: the label \"job\" is reserved";
    QTest::newRow("word without a value")
        << QStringList {"tcp:127.0.0.1 north"} << "line 1: expected KEY=VALUE";
    // The key is well formed up to its scheme; the refusal is about the tcp: line, which has no
    // host key to compare.
    QTest::newRow("host key on a TCP line")
        << QStringList {"tcp:127.0.0.1 hostkey=SHA256:abc"} << "line 1: hostkey= is for pos:";
    QTest::newRow("bad host key") << QStringList {"pos:127.0.0.1 hostkey=MD5:ab:cd"}
                                  << "line 1: \"MD5:ab:cd\" is not a SHA256:... fingerprint";
    // The name is what tells one register's series from another's, so the same name on two
    // addresses is an error. The same address on two lines is only a warning, see
    // namesLabelsAndDuplicates.
    QTest::newRow("name used twice") << QStringList {"tcp:127.0.0.1 name=a", "tcp:127.0.0.2 name=a"}
                                     << "line 2: the name \"a\" is already on line 1";
}

void TestCliFleet::badFleetFile()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, error);
    const CliRun run = runCli({"fleet", writeFleet("bad.txt", lines)});
    // 64 is EX_USAGE of sysexits.h. It is kept apart from 1 and 2, so a monitor can tell a bad
    // command or file from a register in trouble.
    QCOMPARE(run.exitCode, 64);
    // One line per failure, with no list of further complaints from the same file.
    QCOMPARE(run.err.size(), 1);
    QVERIFY2(run.err.first().contains(error), qPrintable(run.describe()));
}

// Only spaces and tabs separate the words: any other blank, control or format character would
// look like a separator, or like nothing, where the reader sees one word (and writes it into the
// metrics).
void TestCliFleet::fleetFileCharacters_data()
{
    // Bytes rather than a QString, since several rows are not valid UTF-8 and would not survive
    // the conversion.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("name");

    // Each arg call fills the lowest placeholder left: arg(1) puts in the line number, the next
    // one the code point. The message names the character by its code because printing it would
    // show nothing.
    const QString blank = QStringLiteral(
        "line %1: U+%2 is a blank or control character; only spaces and tabs may separate the "
        "words");
    const QString notUtf8 = QStringLiteral("line %1: not UTF-8 text");
    // HOST stands for the healthy register's connection.
    QTest::newRow("no-break space in a label value")
        << QByteArray("HOST shop=north\xc2\xa0one") << blank.arg(1).arg("00A0") << QString();
    QTest::newRow("en quad in a name")
        << QByteArray("HOST name=shop\xe2\x80\x80one") << blank.arg(1).arg("2000") << QString();
    QTest::newRow("line separator in a label value")
        << QByteArray("HOST region=a\xe2\x80\xa8z") << blank.arg(1).arg("2028") << QString();
    QTest::newRow("next line ending a name")
        << QByteArray("HOST name=shop\xc2\x85") << blank.arg(1).arg("0085") << QString();
    // Unicode counts this one as a format character, not as a space, so a test for blanks alone
    // would let it through.
    QTest::newRow("zero width space in a name")
        << QByteArray("HOST name=sh\xe2\x80\x8bop") << blank.arg(1).arg("200B") << QString();
    QTest::newRow("ideographic space between the words")
        << QByteArray("HOST\xe3\x80\x80name=a") << blank.arg(1).arg("3000") << QString();
    QTest::newRow("vertical tab between the words")
        << QByteArray("HOST\x0bname=a") << blank.arg(1).arg("000B") << QString();
    // The length is given because the constructor would otherwise stop at the NUL: 4 for HOST, 1
    // blank, 5 for name=, then a, NUL and b make 13.
    QTest::newRow("NUL byte in a name")
        << QByteArray("HOST name=a\0b", 13) << blank.arg(1).arg("0000") << QString();
    // This sequence makes many terminals hide the text after it, so a printed table would lose the
    // name.
    QTest::newRow("escape sequence in a name")
        << QByteArray("HOST name=\x1b[8mhidden") << blank.arg(1).arg("001B") << QString();
    QTest::newRow("Latin-1 byte on the second line")
        << QByteArray("# shops\nHOST name=caf\xe9") << notUtf8.arg(2) << QString();
    // The encoding is checked in comments too. The rule on blanks is not: the last row has a
    // no-break space in its comment and is accepted.
    QTest::newRow("Latin-1 byte in a comment")
        << QByteArray("HOST # caf\xe9") << notUtf8.arg(1) << QString();
    // C0 AF is a two-byte spelling of "/" that UTF-8 forbids; a lenient decoder would turn it into
    // a slash.
    QTest::newRow("overlong form of a slash")
        << QByteArray("HOST name=a\xc0\xaf") << notUtf8.arg(1) << QString();
    // ED A0 80 would decode to U+D800, half of a surrogate pair and no character by itself.
    QTest::newRow("UTF-16 surrogate written as UTF-8")
        << QByteArray("HOST name=a\xed\xa0\x80") << notUtf8.arg(1) << QString();
    // The carriage return belongs to the line end. If it stayed, the name would be "shop-1" with a
    // control character behind it, or the line would be refused.
    QTest::newRow("CRLF line ends, a tab between the words")
        << QByteArray("# shops\r\nHOST\tname=shop-1\r\n") << QString() << "shop-1";
    QTest::newRow("Cyrillic name, a no-break space in the comment")
        << QByteArray("HOST name=\xd0\xbc\xd0\xb0\xd0\xb3\xd0\xb0\xd0\xb7\xd0\xb8\xd0\xbd # "
                      "\xc2\xa0north")
        << QString()
        << QString::fromUtf8("\xd0\xbc\xd0\xb0\xd0\xb3\xd0\xb0\xd0\xb7\xd0\xb8\xd0\xbd");
}

void TestCliFleet::fleetFileCharacters()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, error);
    QFETCH(QString, name);
    const QString path = m_dir.filePath(QStringLiteral("characters.txt"));
    // HOST can be replaced only now, because the simulator's port is not known to the data rows.
    // The bytes go through writeFile untouched, while writeFleet would encode them as UTF-8 again.
    writeFile(path, QByteArray(line).replace("HOST", endpoint(*m_healthy).toUtf8()) + '\n', 0600);
    const CliRun run = runCli({"fleet", path, "--json"});
    // An empty error marks the rows that must be accepted; for these the name read back from the
    // JSON is compared.
    if (!error.isEmpty()) {
        QVERIFY2(run.exitCode == 64, qPrintable(run.describe()));
        // Compared in full, so the offending character cannot have been copied into the message.
        QCOMPARE(
            run.err,
            QStringList {
                QStringLiteral("quorvan-cli: %1: %2 (see quorvan-cli --help)").arg(path, error)});
        return;
    }
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QCOMPARE(run.json().value("registers").toArray().first().toObject().value("name").toString(),
             name);
}

// Files are measured before they are read: /dev/zero or a sparse 10 GB file is refused at
// once, a fleet file of the largest size taken is read.
void TestCliFleet::filesOverTheLimit_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");

    // %1 takes the path, which is known only once the test has made the file.
    const QString fleet = QStringLiteral("%1 is larger than the 2 MiB a fleet file may hold");
    const QString credentials
        = QStringLiteral("%1 is larger than the 1 MiB a credentials file may hold");
    QTest::newRow("fleet file /dev/zero") << "fleet"
                                          << "/dev/zero" << fleet;
    QTest::newRow("fleet file of 10 GB, sparse") << "fleet"
                                                 << "sparse" << fleet;
    // Lines that would be accepted one by one, about 33 MB together: the size decides, not the
    // syntax.
    QTest::newRow("fleet file of a million lines") << "fleet"
                                                   << "million" << fleet;
    QTest::newRow("fleet file a byte over 2 MiB") << "fleet"
                                                  << "over" << fleet;
    // Exactly the limit is still accepted; together with the row one byte above it, this fixes the
    // boundary.
    QTest::newRow("fleet file of 2 MiB") << "fleet"
                                         << "limit" << QString();
    // Refused for its type before its size comes into question, as a credentials file has to be a
    // regular file.
    QTest::newRow("credentials /dev/zero")
        << "credentials"
        << "/dev/zero" << QStringLiteral("%1 is not a regular file");
    QTest::newRow("credentials of 10 GB, sparse") << "credentials"
                                                  << "sparse" << credentials;
    QTest::newRow("credentials a byte over 1 MiB") << "credentials"
                                                   << "over" << credentials;
    QTest::newRow("credentials of 1 MiB") << "credentials"
                                          << "limit" << QString();
}

void TestCliFleet::filesOverTheLimit()
{
    QFETCH(QString, option);
    QFETCH(QString, kind);
    QFETCH(QString, error);
    // The test's own folder: the big files go with it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const bool isFleet = option == QLatin1String("fleet");
    const qint64 limit = isFleet ? 2 * 1024 * 1024 : 1024 * 1024;
    // A valid first line, so a file at the limit gives a successful run. The fleet file names a
    // register that answers; the credentials are for a host the fleet does not list, which is no
    // error.
    const QByteArray first = isFleet ? endpoint(*m_healthy).toUtf8() + '\n'
                                     : QByteArray("127.0.9.1 kassa Pa55 word\n");
    QString path = kind;
    // A kind that begins with a slash is a path to use as it is; the others name a file to build
    // here.
    if (!kind.startsWith('/')) {
        path = dir.filePath(QStringLiteral("big"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Owner only, the equivalent of 0600: a credentials file open to others would be refused
        // for its mode before its size is looked at.
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        if (kind == QLatin1String("sparse")) {
            QVERIFY(file.write(first) == first.size());
            // Growing a file by resize writes no data, so on a file system with holes the 10 GB
            // take almost no space.
            QVERIFY(file.resize(10LL * 1000 * 1000 * 1000));
        } else if (kind == QLatin1String("million")) {
            QByteArray lines;
            for (int n = 0; n < 1000000; ++n)
                lines += "tcp:127.0.0.1:" + QByteArray::number(1 + n % 65535) + " name=r"
                    + QByteArray::number(n) + '\n';
            QVERIFY(file.write(lines) == lines.size());
        } else {
            // The first line, then comment lines up to the size.
            const qint64 size = kind == QLatin1String("over") ? limit + 1 : limit;
            QByteArray bytes = first;
            // A pass adds "#", up to 99 x and a newline, 101 bytes at most. With 50 bytes left it
            // adds 48 x and ends exactly on the size. A rest of one byte could not be filled, as
            // the shortest comment line has two; the comparison after the loop would show it.
            while (bytes.size() < size)
                bytes += '#' + QByteArray(qMin<qint64>(99, size - bytes.size() - 2), 'x') + '\n';
            QCOMPARE(qint64(bytes.size()), size);
            QVERIFY(file.write(bytes) == bytes.size());
        }
        file.close();
    }
    // For credentials the fleet file is a small valid one, so the big file is the only thing that
    // can be refused.
    const QStringList arguments = isFleet
        ? QStringList {"fleet", path}
        : QStringList {"fleet", writeFleet("limit.txt", {endpoint(*m_healthy)}), "--credentials",
                       path};
    const CliRun run = runCli(arguments);
    if (error.isEmpty()) {
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        return;
    }
    QVERIFY2(run.exitCode == 64, qPrintable(run.describe()));
    QCOMPARE(run.err,
             QStringList {
                 QStringLiteral("quorvan-cli: %1 (see quorvan-cli --help)").arg(error.arg(path))});
    // No table and no header: the refusal comes before anything is printed.
    QVERIFY(run.out.isEmpty());
}

void TestCliFleet::metricsValueByValue()
{
    const QDateTime now = m_now;
    // Every line has a name, so series can be looked up by it and not by a port that changes with
    // each run. The extra keys on two lines must come back as labels.
    const QString fleet = writeFleet(
        "metrics.txt",
        {endpoint(*m_healthy) + " name=healthy shop=12 region=north",
         endpoint(*m_nearExpiry) + " name=expiry", endpoint(*m_oldUnsent) + " name=unsent",
         endpoint(*m_longShift) + " name=shift region=south", m_dead + " name=dead"});
    const QString path = m_dir.filePath("fleet.prom");
    const CliRun run = runCli({"fleet", fleet, "--timeout", "10", "--prometheus", path});
    QVERIFY2(run.exitCode == 2, qPrintable(run.describe()));
    QCOMPARE(run.out.size(), 6); // the table as well
    // Readable by all, because the collector that picks up the file commonly runs as another user.
    QCOMPARE(modeOf(path), 0644);
    const QByteArray text = readAll(path);
    QString bad;
    const QMap<QString, double> series = seriesOf(text, &bad);
    QVERIFY2(bad.isEmpty(), qPrintable("not a sample: " + bad));

    // Labels appear in the order of the fleet line, name first. The map's keys are plain text, so
    // another order would not be found.
    const QString healthy = "{name=\"healthy\",shop=\"12\",region=\"north\"}";
    const QString shift = "{name=\"shift\",region=\"south\"}";
    // One second of slack: the state holds milliseconds, the metrics may hold whole seconds. A
    // missing series reads as 0, which is the year 1970 and fails as well.
    const auto near = [](double value, const QDateTime &expected) {
        return qAbs(value - double(expected.toSecsSinceEpoch())) <= 1;
    };
    // The default of -1 tells a missing series from one whose value really is 0; the checks below
    // use it for the same reason.
    QCOMPARE(series.value("quorvan_kkt_reachable" + healthy, -1), 1.0);
    QCOMPARE(series.value("quorvan_kkt_reachable{name=\"dead\"}", -1), 0.0);
    QVERIFY(series.contains("quorvan_kkt_poll_duration_seconds{name=\"dead\"}"));
    // Nothing but reachability and the poll's duration for a register that did not answer.
    for (auto it = series.cbegin(); it != series.cend(); ++it) {
        if (it.key().contains("\"dead\""))
            QVERIFY2(it.key().startsWith("quorvan_kkt_reachable")
                         || it.key().startsWith("quorvan_kkt_poll_duration_seconds"),
                     qPrintable(it.key()));
    }
    // An info series has the constant value 1 and carries its facts as labels. Matching the whole
    // key checks all of them at once.
    QCOMPARE(series.value(QStringLiteral("quorvan_kkt_info{name=\"healthy\",shop=\"12\","
                                         "region=\"north\",connection=\"%1\",kkt_factory_number="
                                         "\"0010312345678901\",fn_factory_number="
                                         "\"9999078900012345\",kkt_firmware=\"3.5.30\","
                                         "fn_firmware=\"fn-2.1.4\"}")
                              .arg(endpoint(*m_healthy)),
                          -1),
             1.0);
    QCOMPARE(series.value("quorvan_fn_life_phase" + healthy, -1), 3.0);
    QCOMPARE(series.value("quorvan_shift_open" + healthy, -1), 0.0);
    QCOMPARE(series.value("quorvan_ofd_unsent_documents" + healthy, -1), 0.0);
    // With nothing unsent the series is left out. A value of 0 would read as a document waiting
    // since 1970 and set off any alert on its age.
    QVERIFY(!series.contains("quorvan_ofd_oldest_unsent_timestamp_seconds" + healthy));
    QCOMPARE(series.value("quorvan_last_document_number" + healthy, -1), 1.0);

    QVERIFY(near(series.value("quorvan_fn_expiry_timestamp_seconds{name=\"expiry\"}"),
                 now.addDays(10)));
    QVERIFY(near(series.value("quorvan_ofd_oldest_unsent_timestamp_seconds{name=\"unsent\"}"),
                 now.addDays(-40)));
    QCOMPARE(series.value("quorvan_ofd_unsent_documents{name=\"unsent\"}", -1), 1.0);
    // The same 40-day-old document that the table reports as "OFD answer overdue".
    QCOMPARE(series.value("quorvan_fn_warning{name=\"unsent\",flag=\"ofd_overdue\"}", -1), 1.0);
    // The FN blocks 30 days after the oldest unsent document; the OFD it is set to send to.
    QVERIFY(near(series.value("quorvan_ofd_block_timestamp_seconds{name=\"unsent\"}"),
                 now.addDays(-10)));
    QCOMPARE(series.value("quorvan_ofd_settings_info{name=\"unsent\",ofd_host=\"ofd.example.ru\","
                          "ofd_port=\"7777\",ofd_inn=\"7704358518\"}",
                          -1),
             1.0);
    QVERIFY(!text.contains("quorvan_ofd_block_timestamp_seconds" + healthy.toUtf8()));
    // Without its closing brace the label text is a prefix, so it also matches a series with more
    // labels after region. With the brace the search could not find one and would pass for
    // nothing.
    QVERIFY(!text.contains("quorvan_ofd_settings_info" + healthy.chopped(1).toUtf8()));
    QCOMPARE(series.value("quorvan_fn_warning{name=\"unsent\",flag=\"need_change\"}", -1), 0.0);
    // The flag is present with 0, not missing: an alert can then tell "no warning" from "not
    // polled".
    QCOMPARE(series.value("quorvan_fn_warning" + healthy.chopped(1) + ",flag=\"ofd_overdue\"}", -1),
             0.0);
    QCOMPARE(series.value("quorvan_shift_open" + shift, -1), 1.0);
    QCOMPARE(series.value("quorvan_last_document_number" + shift, -1), 2.0);
    QVERIFY(near(series.value("quorvan_last_document_timestamp_seconds" + shift),
                 now.addSecs(-50 * 3600)));
    QCOMPARE(series.value("quorvan_fleet_registers", -1), 5.0);
    // The time of the run itself, by which a monitor notices that the poller has stopped while its
    // last file is still there.
    QVERIFY(qAbs(series.value("quorvan_fleet_run_timestamp_seconds")
                 - QDateTime::currentSecsSinceEpoch())
            < 60);
    // Without --clock no clock series.
    QVERIFY(!text.contains("quorvan_kkt_clock_offset_seconds"));

    // One HELP and one TYPE gauge per family, and Prometheus's own checker agrees.
    QCOMPARE(text.count("# TYPE "), text.count("# HELP "));
    QCOMPARE(text.count("# TYPE "), text.count(" gauge\n"));
    const QString promtool = QStandardPaths::findExecutable("promtool");
    // A missing promtool fails the test instead of skipping it, so the format check cannot
    // silently drop out.
    QVERIFY2(!promtool.isEmpty(), "promtool is missing: scripts/test installs prometheus");
    QProcess check;
    check.start(promtool, {"check", "metrics"});
    QVERIFY(check.waitForStarted());
    check.write(text);
    // promtool reads standard input to its end. Without this it would wait for more, and so would
    // the test until its 60 seconds were over.
    check.closeWriteChannel();
    QVERIFY(check.waitForFinished(60000));
    QVERIFY2(check.exitCode() == 0, check.readAllStandardError().constData());
}

void TestCliFleet::metricsFileReplacedWhole()
{
    QTemporaryDir dir;
    // Starts from an old file with mode 0600, so both the content and the mode after the run show
    // that it was replaced and not merely written into.
    const QString path = writeFile(dir.filePath("fleet.prom"), "stale\n", 0600);
    const QString fleet = writeFleet("replace.txt", {endpoint(*m_healthy)});
    const CliRun run = runCli({"fleet", fleet, "--prometheus", path, "--quiet"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY(run.out.isEmpty());
    QCOMPARE(modeOf(path), 0644);
    QVERIFY(readAll(path).startsWith("# HELP "));
    // Hidden files are listed too, so a temporary file left beside the target would be seen.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {"fleet.prom"});

    // A bad fleet file leaves the last metrics as they were; so does a folder not writable.
    const QByteArray before = readAll(path);
    // Even with --prometheus given, an error in the fleet file must come before the target is
    // touched.
    QCOMPARE(runCli({"fleet", writeFleet("bad.txt", {"tcp:x:+1"}), "--prometheus", path}).exitCode,
             64);
    QCOMPARE(readAll(path), before);
    const CliRun missing
        = runCli({"fleet", fleet, "--prometheus", dir.filePath("no/such/dir/fleet.prom")});
    // 73 is EX_CANTCREAT of sysexits.h: the output could not be created, whatever state the
    // registers are in.
    QCOMPARE(missing.exitCode, 73);
    QVERIFY2(missing.err.size() == 1 && missing.err.first().contains("cannot write"),
             qPrintable(missing.describe()));

    // "-" prints the metrics instead of the table.
    const CliRun stdoutRun = runCli({"fleet", fleet, "--prometheus", "-"});
    // Metrics on standard output have to stand alone, since one table line among them would break
    // whoever parses them.
    QCOMPARE(stdoutRun.exitCode, 0);
    QVERIFY2(stdoutRun.out.first().startsWith("# HELP quorvan_"), qPrintable(stdoutRun.describe()));
    QVERIFY(!stdoutRun.outText.contains("CONNECTION"));
}

// On a full disk the metrics are not written: exit 73, the last metrics stay as they were.
void TestCliFleet::metricsOnAFullDisk()
{
    FullDisk disk;
    QVERIFY(disk.isValid());
    const QString path = disk.filePath(QStringLiteral("fleet.prom"));
    // Written before the disk is filled; afterwards there would be no room for the content that
    // has to survive.
    writeFile(path, "the last metrics\n", 0644);
    QVERIFY(disk.fill());
    // Two registers: more metrics than the file size limit lets through.
    const QString fleet = writeFleet("full.txt", {endpoint(*m_healthy), endpoint(*m_longShift)});
    // The CLI is started through the wrapper that FullDisk supplies, so the program to run and its
    // arguments both come from the disk object.
    const CliRun run
        = runCli(disk.wrapArguments(cliPath(), {"fleet", fleet, "--prometheus", path, "--quiet"}),
                 60000, QProcessEnvironment::systemEnvironment(), disk.wrapProgram());
    QVERIFY2(run.exitCode == 73, qPrintable(run.describe()));
    QCOMPARE(
        run.err,
        QStringList {
            QStringLiteral("quorvan-cli: cannot write %1: writing: %2").arg(path, disk.reason())});
    QCOMPARE(readAll(path), QByteArray("the last metrics\n"));
    // The filler belongs to FullDisk and is taken off the list; removeOne does nothing if there is
    // none. What remains must be the old file alone, without a half-written temporary.
    QStringList files = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);
    files.removeOne(QStringLiteral(".filler"));
    QCOMPARE(files, QStringList {"fleet.prom"});
}

void TestCliFleet::namesLabelsAndDuplicates()
{
    const QString fleet
        = writeFleet("names.txt",
                     {endpoint(*m_healthy) + " name=shop-7 region=north",
                      "tcp:127.0.0.1:" + QString::number(m_healthy->port()) + " name=again",
                      endpoint(*m_longShift)});
    const CliRun run = runCli({"fleet", fleet, "--json"});
    // The 1 comes from the long shift's alarm; the duplicate line does not change the exit code.
    QVERIFY2(run.exitCode == 1, qPrintable(run.describe()));
    QCOMPARE(run.err,
             QStringList {QStringLiteral("quorvan-cli: %1: line 2: %2 is already on line "
                                         "1; polled once")
                              .arg(fleet, endpoint(*m_healthy))});
    const QJsonArray rows = run.json().value("registers").toArray();
    QCOMPARE(rows.size(), 2);
    // Last, because it has no alarm. The name is reported on its own and not repeated among the
    // labels.
    const QJsonObject healthy = rows[1].toObject();
    QCOMPARE(healthy.value("name").toString(), QString("shop-7"));
    QCOMPARE(healthy.value("labels").toObject(), QJsonObject({{"region", "north"}}));
    // A register without name= is named by its connection.
    QCOMPARE(rows[0].toObject().value("name").toString(), endpoint(*m_longShift));

    const CliRun table = runCli({"fleet", fleet});
    // The NAME column appears once a line of the file sets a name; in alarmsSortedByUrgency, with
    // no names, the table begins with CONNECTION.
    QVERIFY(table.out[0].startsWith("NAME "));
    QVERIFY2(rowOf(table, "shop-7").contains(" " + endpoint(*m_healthy) + " "),
             qPrintable(table.describe()));
}

void TestCliFleet::credentialsFile_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");

    const QByteArray good = "# POS of shop 7\n127.0.9.1 kassa Pa55 word#1\n";
    // The three mode rows share content that is well formed and fits the POS, so only the
    // permissions can cause the refusal.
    QTest::newRow("readable by all") << 0644 << good << "may be read or changed by others";
    QTest::newRow("readable by the group") << 0640 << good << "may be read or changed by others";
    QTest::newRow("writable by the group") << 0620 << good << "may be read or changed by others";
    // From here on the mode is right and the content is at fault, so a row cannot pass on the
    // permissions message.
    QTest::newRow("bad port") << 0600 << QByteArray("127.0.9.1:+22 kassa Pa55 word#1\n")
                              << "line 1: bad port";
    QTest::newRow("no password") << 0600 << QByteArray("127.0.9.1 Pa55\n")
                                 << "line 1: expected HOST[:PORT] USER PASSWORD";
    QTest::newRow("no line for the POS") << 0600 << QByteArray("127.0.9.2 kassa Pa55 word#1\n")
                                         << "line 2: pos:127.0.9.1:22 has no line in";
}

void TestCliFleet::credentialsFile()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    const QString credentials = writeFile(m_dir.filePath("credentials"), content, mode);
    const QString fleet = writeFleet("pos.txt", {endpoint(*m_healthy), "pos:127.0.9.1"});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A password in the environment of whoever runs the tests could otherwise stand in for the
    // credentials line that a row leaves out.
    environment.remove("QUORVAN_POS_PASSWORD");
    const CliRun run = runCli({"fleet", fleet, "--credentials", credentials}, 60000, environment);
    QCOMPARE(run.exitCode, 64);
    QCOMPARE(run.err.size(), 1);
    QVERIFY2(run.err.first().contains(error), qPrintable(run.describe()));
    // No message may repeat a secret. "Pa55" begins the password in the good rows, and in the row
    // without one it is the word taken for the user, which may be a password typed in the wrong
    // place.
    QVERIFY(!run.err.first().contains("Pa55"));
}

void TestCliFleet::clockOffsetAndSync()
{
    // A register of its own, because the test sets its clock. 3600 * 1000 ms puts it one hour
    // ahead, shown as +3600 s; the state holds the number as text.
    KktSimProcess *sim = startSim(
        "clock", [](QJsonObject &state) { state["clockOffsetMs"] = QString::number(3600 * 1000); });
    QVERIFY(sim);
    const QString fleet = writeFleet(
        "clock.txt", {endpoint(*sim) + " name=late", endpoint(*m_healthy) + " name=ontime"});
    const QString metrics = m_dir.filePath("clock.prom");

    const CliRun before = runCli({"fleet", fleet, "--clock", "--prometheus", metrics});
    QVERIFY2(before.exitCode == 1, qPrintable(before.describe()));
    QVERIFY2(before.out[0].contains(" CLOCK "), qPrintable(before.describe()));
    // Two seconds of slack for whole-second rounding and the time the exchange takes.
    QVERIFY2(qAbs(offsetOf(before, "late") - 3600) <= 2, qPrintable(before.describe()));
    QVERIFY2(qAbs(offsetOf(before, "ontime")) <= 2, qPrintable(before.describe()));
    // The alarm has to state the same offset as the CLOCK column, so it is built from the number
    // just read from the row and not from 3600.
    QVERIFY(rowOf(before, "late")
                .endsWith("clock off by " + QString::number(offsetOf(before, "late")) + " s"));
    QString bad;
    const QMap<QString, double> series = seriesOf(readAll(metrics), &bad);
    QVERIFY(qAbs(series.value("quorvan_kkt_clock_offset_seconds{name=\"late\"}") - 3600) <= 2);

    // A write: refused without --yes off a terminal, nothing sent.
    const CliRun unconfirmed = runCli({"fleet", fleet, "--sync-clock", "--max-offset", "60"});
    QCOMPARE(unconfirmed.exitCode, 64);
    QVERIFY2(unconfirmed.err.first().contains("--yes"), qPrintable(unconfirmed.describe()));
    // Without --max-offset there is no threshold that says which clocks to set; with a signed one,
    // below, the number is refused as the ports are.
    QCOMPARE(runCli({"fleet", fleet, "--sync-clock"}).exitCode, 64);
    QCOMPARE(runCli({"fleet", fleet, "--sync-clock", "--max-offset", "+5", "--yes"}).exitCode, 64);

    QTemporaryDir data;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A fresh data folder, so the log searched below holds this run and nothing else.
    environment.insert("QUORVAN_DATA_DIR", data.path());
    const CliRun sync = runCli({"fleet", fleet, "--sync-clock", "--max-offset", "60", "--yes"},
                               60000, environment);
    // The exit code is 0 although the clock was wrong when polled: once set, it is no longer an
    // alarm.
    QVERIFY2(sync.exitCode == 0, qPrintable(sync.describe()));
    QVERIFY2(rowOf(sync, "late").contains(" (set)"), qPrintable(sync.describe()));
    // An offset of at most a few seconds is below the 60 allowed, so the shared healthy register
    // is not written to.
    QVERIFY2(!rowOf(sync, "ontime").contains("(set)"), qPrintable(sync.describe()));
    QString log;
    // Searched through subfolders, because logs are filed by year and month.
    QDirIterator files(data.path(), {"*.log"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        log += QString::fromUtf8(readAll(files.next()));
    QVERIFY2(log.contains(
                 QStringLiteral("late (%1): clock set to the workstation's").arg(endpoint(*sim))),
             qPrintable(log));
    QVERIFY(!log.contains("ontime (" + endpoint(*m_healthy) + "): clock set"));
    // One summary line a register, no exchange of a poll that went well.
    QVERIFY2(log.contains("ontime (" + endpoint(*m_healthy) + "): answered in "), qPrintable(log));
    QVERIFY2(!log.contains(">> Send data"), qPrintable(log));

    // A new poll reads the clock back from the register, so the check does not rest on the "(set)"
    // the sync reported itself.
    const CliRun after = runCli({"fleet", fleet, "--clock"});
    QVERIFY2(after.exitCode == 0, qPrintable(after.describe()));
    QVERIFY2(qAbs(offsetOf(after, "late")) <= 2, qPrintable(after.describe()));
}

void TestCliFleet::registersThatCannotSell()
{
    // Confirmed documents keep the OFD alarms away, so that the row of the unregistered FN ends
    // with its "cannot sell" text.
    const auto confirmAll = [](QJsonObject &state) {
        QJsonArray documents = state["documents"].toArray();
        for (int n = 0; n < documents.size(); ++n) {
            QJsonObject document = documents[n].toObject();
            document["confirmed"] = true;
            documents[n] = document;
        }
        state["documents"] = documents;
    };
    // An FN never registered, and one closed by the register's own FN close.
    KktSimProcess *fresh = startSim("fresh", [&](QJsonObject &state) {
        confirmAll(state);
        state["lifePhase"] = 1;
    });
    // Closed by the CLI below and not by an edit of the state. A closed FN cannot be opened again,
    // so none of the shared registers may be used.
    KktSimProcess *closed = startSim("closed", confirmAll);
    QVERIFY(fresh && closed);
    // Here --tcp takes HOST:PORT alone, so endpoint() with its "tcp:" in front does not fit.
    const CliRun close
        = runCli({"--tcp", QStringLiteral("%1:%2").arg(closed->host()).arg(closed->port()),
                  "fn-close", "--yes"});
    QVERIFY2(close.exitCode == 0, qPrintable(close.describe()));

    const QString fleet
        = writeFleet("cannot-sell.txt",
                     {endpoint(*m_healthy) + " name=selling", endpoint(*fresh) + " name=fresh",
                      endpoint(*closed) + " name=closed"});
    const QString metrics = m_dir.filePath("cannot-sell.prom");
    const CliRun run = runCli({"fleet", fleet, "--prometheus", metrics});
    QVERIFY2(run.exitCode == 1, qPrintable(run.describe()));
    QVERIFY2(rowOf(run, "fresh").endsWith("cannot sell: FN not registered (phase 1)"),
             qPrintable(run.describe()));
    // Looks for the text anywhere in the row, as other alarms may follow it after the close.
    QVERIFY2(rowOf(run, "closed").contains("cannot sell: FN closed (phase 7)"),
             qPrintable(run.describe()));
    QVERIFY2(!rowOf(run, "selling").contains("cannot sell"), qPrintable(run.describe()));
    QString bad;
    const QMap<QString, double> series = seriesOf(readAll(metrics), &bad);
    QCOMPARE(series.value("quorvan_fn_life_phase{name=\"fresh\"}", -1), 1.0);
    QCOMPARE(series.value("quorvan_fn_life_phase{name=\"closed\"}", -1), 7.0);
    QCOMPARE(series.value("quorvan_fn_life_phase{name=\"selling\"}", -1), 3.0);
}

void TestCliFleet::registersInTwoZones()
{
    // The register's clock is local time without a zone; both zones keep one offset all year.
    const QString local = QStringLiteral("2026-12-20T10:00:00");
    // The time 10:00 as if it were UTC: only the date is taken from the parsed value, and its
    // midnight is built in UTC. The zone of the machine that runs the test thus has no part in the
    // expected numbers.
    const qint64 asUtc
        = QDateTime::fromString(local, Qt::ISODate).date().startOfDay(Qt::UTC).toSecsSinceEpoch()
        + 10 * 3600;
    // Leaves the registration unconfirmed, as the unsent and block series compared below exist
    // only for a document that is waiting.
    const auto withTime = [&](QJsonObject &state) {
        QJsonArray documents = state["documents"].toArray();
        QJsonObject registration = documents[0].toObject();
        registration["dateTime"] = local;
        documents[0] = registration;
        state["documents"] = documents;
    };
    KktSimProcess *moscow = startSim("moscow", withTime, {"--ofd-delay", "100000000"});
    KktSimProcess *vladivostok = startSim("vladivostok", withTime, {"--ofd-delay", "100000000"});
    QVERIFY(moscow && vladivostok);
    // One zone on its line, the other the file's default.
    const QString fleet = writeFleet("zones.txt",
                                     {endpoint(*moscow) + " name=moscow tz=Europe/Moscow",
                                      endpoint(*vladivostok) + " name=vladivostok"});
    // Two zones in one run: tz= on the first line goes before --tz, which applies to the second.
    const CliRun run = runCli({"fleet", fleet, "--tz", "Asia/Vladivostok", "--prometheus", "-"});
    QVERIFY2(run.exitCode == 1, qPrintable(run.describe()));
    QString bad;
    const QMap<QString, double> series = seriesOf(run.out.join('\n').toUtf8(), &bad);
    QVERIFY2(bad.isEmpty(), qPrintable(bad));
    // Moscow is UTC+3, so 10:00 there is 07:00 UTC; Vladivostok is UTC+10, so the same reading is
    // 00:00 UTC. Both are whole seconds and are compared exactly.
    QCOMPARE(qint64(series.value("quorvan_last_document_timestamp_seconds{name=\"moscow\"}")),
             asUtc - 3 * 3600);
    QCOMPARE(qint64(series.value("quorvan_last_document_timestamp_seconds{name=\"vladivostok\"}")),
             asUtc - 10 * 3600);
    QCOMPARE(qint64(series.value("quorvan_ofd_oldest_unsent_timestamp_seconds{name=\"moscow\"}")),
             asUtc - 3 * 3600);
    // 30 days of 86400 s after the document, counted from its moment in the register's zone: 00:00
    // UTC on 20 December gives 00:00 UTC on 19 January.
    QCOMPARE(qint64(series.value("quorvan_ofd_block_timestamp_seconds{name=\"vladivostok\"}")),
             asUtc - 10 * 3600 + 30 * 86400);
    // The zone is not a label.
    QVERIFY(!run.out.join('\n').contains("tz="));

    // The clock set in the register's zone: UTC+10 against the poller's offset.
    const QString far = writeFleet("far.txt", {endpoint(*vladivostok) + " name=far"});
    const CliRun sync = runCli(
        {"fleet", far, "--tz", "Asia/Vladivostok", "--sync-clock", "--max-offset", "60", "--yes"});
    QVERIFY2(rowOf(sync, "far").contains(" (set)"), qPrintable(sync.describe()));
    const CliRun inZone = runCli({"fleet", far, "--tz", "Asia/Vladivostok", "--clock"});
    QVERIFY2(qAbs(offsetOf(inZone, "far")) <= 2, qPrintable(inZone.describe()));
    // Without --tz the clock is read as the poller's own local time, so the difference between the
    // zones shows up as an offset.
    const CliRun inPollersZone = runCli({"fleet", far, "--clock"});
    // On a poller at UTC+3 this is 36000 - 10800 = 25200 s, on one at UTC the full 36000.
    const qint64 expected = 10 * 3600 - QDateTime::currentDateTime().offsetFromUtc();
    QVERIFY2(qAbs(offsetOf(inPollersZone, "far") - expected) <= 2,
             qPrintable(inPollersZone.describe()));
}

void TestCliFleet::unknownTimeZone_data()
{
    // Put behind the healthy register's connection; it stays empty in the row where the bad zone
    // comes from the option.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    QTest::newRow("no such zone on a line") << "tz=Europe/Atlantis" << QStringList()
                                            << "line 2: \"Europe/Atlantis\" is not a time zone";
    // Qt's QTimeZone takes this form as an id, so a check by that class alone would accept it.
    QTest::newRow("an offset is not a zone name")
        << "tz=UTC+03:00" << QStringList() << "line 2: \"UTC+03:00\" is not a time zone";
    QTest::newRow("a path out of the database")
        << "tz=../../etc/passwd" << QStringList()
        << "line 2: \"../../etc/passwd\" is not a time zone";
    // An option has no line in the file, so the message names the option instead.
    QTest::newRow("no such zone in --tz") << "" << QStringList {"--tz", "Mars/Olympus"}
                                          << "--tz: \"Mars/Olympus\" is not a time zone";
}

void TestCliFleet::unknownTimeZone()
{
    QFETCH(QString, line);
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    const QString fleet
        = writeFleet("bad-zone.txt", {"# zones", endpoint(*m_healthy) + " " + line});
    const CliRun run = runCli(QStringList {"fleet", fleet} + options);
    // A zone that is not known stops the run. Falling back to another zone would shift the
    // register's times by hours without a sign of it.
    QVERIFY2(run.exitCode == 64, qPrintable(run.describe()));
    QVERIFY2(run.err.join('\n').contains(message), qPrintable(run.describe()));
    QVERIFY(run.out.isEmpty());
}

void TestCliFleet::logsSizedForAMonitor()
{
    QTemporaryDir data;
    const QString logs = data.filePath("logs");
    const QDate today = QDate::currentDate();
    // Builds a log where the CLI files its own, in a folder per year and month, and dates it by
    // its name.
    const auto logFile = [&](const QDate &date, const QString &prefix) {
        const QString folder = logs + date.toString("/yyyy/MM");
        QDir().mkpath(folder);
        return writeFile(folder + "/" + prefix + date.toString("yyyy-MM-dd") + ".log", "old\n",
                         0600);
    };
    // The days are picked around the limits: 15 is just past the 14 kept by default, 3 is inside
    // them but past the 2 set later on.
    const QString old = logFile(today.addDays(-15), "quorvan-cli-");
    const QString recent = logFile(today.addDays(-3), "quorvan-cli-");
    // The same age as the file below but without the prefix: cleaning up goes by name, and must
    // not take files that are not the CLI's own.
    const QString window = logFile(today.addDays(-400), "");
    const QString ancient = logFile(today.addDays(-400), "quorvan-cli-");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUORVAN_DATA_DIR", data.path());
    // A setting left over in the caller's environment would send the log elsewhere, and the file
    // checks would find nothing.
    environment.remove("QUORVAN_LOG");
    const QString fleet
        = writeFleet("logs.txt", {endpoint(*m_healthy) + " name=healthy", m_dead + " name=dead"});
    // The single quotes keep the prefix and suffix from being read as date letters. As readAll
    // gives nothing for a missing file, an empty result also stands for no file.
    const auto todaysLog = [&] {
        return QString::fromUtf8(
            readAll(logs + today.toString("/yyyy/MM/'quorvan-cli-'yyyy-MM-dd'.log'")));
    };

    // --quiet takes away the table but not the log or the exit code.
    const CliRun run = runCli({"fleet", fleet, "--quiet"}, 60000, environment);
    QCOMPARE(run.exitCode, 2);
    QString log = todaysLog();
    // A line per register; the exchange only of the register that failed.
    QVERIFY2(log.contains("healthy (" + endpoint(*m_healthy) + "): answered in "), qPrintable(log));
    QVERIFY2(log.contains("dead (" + m_dead + "): no answer in "), qPrintable(log));
    QVERIFY2(log.contains("[" + m_dead + "] >> Send data"), qPrintable(log));
    // Exchange lines carry the connection in square brackets, so their absence shows that a good
    // poll leaves its summary line alone.
    QVERIFY2(!log.contains("[" + endpoint(*m_healthy) + "]"), qPrintable(log));
    // Older than the 14 days kept: removed; the window's own files stay.
    QVERIFY(!QFile::exists(old));
    QVERIFY(!QFile::exists(ancient));
    QVERIFY(QFile::exists(recent));
    QVERIFY(QFile::exists(window));

    // Removed so that the checks below see the second run's lines and not those of the first.
    QVERIFY(QFile::remove(logs + today.toString("/yyyy/MM/'quorvan-cli-'yyyy-MM-dd'.log'")));
    // Two settings at once: exchanges of all registers go into the log, and with 2 days kept the
    // 3-day-old file has to go.
    QCOMPARE(runCli({"fleet", fleet, "--quiet", "--log-exchanges", "--log-retention", "2"}, 60000,
                    environment)
                 .exitCode,
             2);
    log = todaysLog();
    QVERIFY2(log.contains("[" + endpoint(*m_healthy) + "] >> Answer: "), qPrintable(log));
    QVERIFY(!QFile::exists(recent));
    // A leading zero is refused, as "014" might be meant as 14 or as octal 12. Zero days is
    // refused too.
    QCOMPARE(runCli({"fleet", fleet, "--log-retention", "014"}, 60000, environment).exitCode, 64);
    QCOMPARE(runCli({"fleet", fleet, "--log-retention", "0"}, 60000, environment).exitCode, 64);
    QCOMPARE(runCli({"fleet", fleet, "--jobs", "016"}, 60000, environment).exitCode, 64);

    // For the journal: standard error with syslog priorities, no file.
    QVERIFY(QFile::remove(logs + today.toString("/yyyy/MM/'quorvan-cli-'yyyy-MM-dd'.log'")));
    environment.insert("QUORVAN_LOG", "stderr");
    const CliRun journal = runCli({"fleet", fleet, "--quiet"}, 60000, environment);
    QCOMPARE(journal.exitCode, 2);
    const QString err = journal.err.join('\n');
    // A number in angle brackets at the start of a line is the syslog priority the journal reads:
    // 6 is information, 4 a warning. The unreachable register thus gets a higher one than the
    // register that answered.
    QVERIFY2(err.contains("<6>INFO: kkt: healthy (" + endpoint(*m_healthy) + "): answered in "),
             qPrintable(err));
    QVERIFY2(err.contains("<4>WARNING: kkt: dead (" + m_dead + "): no answer in "),
             qPrintable(err));
    // The file was removed above, so an empty result shows that this run did not create it again.
    QVERIFY(todaysLog().isEmpty());
}

void TestCliFleet::manyRegisters_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("jobs");
    QTest::addColumn<QStringList>("err");

    // Descriptors far below --jobs: the poller waits for free slots, no register suffers.
    QTest::newRow("open-file limit below --jobs")
        << "64"
        << "1024"
        << QStringList {"quorvan-cli: the open-file limit is 64 (hard limit 64), too low for "
                        "--jobs 1024; polling at most 32 registers at once"};
    // Enough at once for the poll to be shared among threads.
    QTest::newRow("shared among threads") << "unlimited"
                                          << "300" << QStringList();
}

void TestCliFleet::manyRegisters()
{
    QFETCH(QString, limit);
    QFETCH(QString, jobs);
    QFETCH(QStringList, err);
    constexpr int kRegisters = 300;
    QProcess farm;
    farm.start(QStringLiteral(KKTFARM_PATH), {QString::number(kRegisters), "50"});
    // The farm announces itself with one line when it is up. Its third word is checked as a sign
    // that the line has the expected form, and its fifth is the first port; the registers follow
    // on consecutive ports.
    QVERIFY(farm.waitForReadyRead(30000));
    const QStringList words = QString::fromUtf8(farm.readLine()).split(' ');
    QCOMPARE(words.value(2), QString("on"));
    const int first = words.value(4).toInt();
    QStringList lines;
    for (int n = 0; n < kRegisters; ++n)
        lines << QStringLiteral("tcp:127.0.0.1:%1 name=r%2").arg(first + n).arg(n);
    const QString fleet = writeFleet("farm.txt", lines);
    const QString metrics = m_dir.filePath("farm.prom");
    // With sh -c the argument after the script becomes $0 and the rest "$@", so the CLI's path and
    // its options pass through without quoting. ulimit applies to the shell and what it executes;
    // exec puts the CLI in the shell's place, so the exit code is the CLI's own.
    const QString shell = limit == QLatin1String("unlimited")
        ? QStringLiteral("exec \"$0\" \"$@\"")
        : QStringLiteral("ulimit -n %1 && exec \"$0\" \"$@\"").arg(limit);
    const CliRun run
        = runCli({"-c", shell, cliPath(), "fleet", fleet, "--jobs", jobs, "--prometheus", metrics},
                 120000, QProcessEnvironment::systemEnvironment(), "/bin/sh");
    // Ended before the checks, as a failing one returns at once and would skip this.
    farm.kill();
    farm.waitForFinished();
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY2(run.err == err, qPrintable(run.describe()));
    // Every register once, in the fleet file's order when none needs attention.
    QCOMPARE(run.out.size(), kRegisters + 1);
    // The blank after the number keeps r1 from matching r10. The sort has to be stable for this:
    // registers of equal urgency stay in the order of the file.
    for (int n = 0; n < kRegisters; ++n)
        QVERIFY2(run.out[n + 1].startsWith(QStringLiteral("r%1 ").arg(n)),
                 qPrintable(run.out[n + 1]));
    QString bad;
    const QMap<QString, double> series = seriesOf(readAll(metrics), &bad);
    int reachable = 0;
    // A set, so a number seen twice counts once. 300 different factory numbers show that no
    // register's answer was booked under another, which the count of reachable ones alone would
    // not reveal.
    QSet<QString> factoryNumbers;
    static const QRegularExpression number(QStringLiteral("kkt_factory_number=\"([0-9]+)\""));
    for (auto it = series.cbegin(); it != series.cend(); ++it) {
        if (it.key().startsWith("quorvan_kkt_reachable{") && it.value() == 1)
            ++reachable;
        if (it.key().startsWith("quorvan_kkt_info{"))
            factoryNumbers.insert(number.match(it.key()).captured(1));
    }
    // A line seriesOf cannot read leaves the map empty, so both counts would be 0 and fail here.
    QCOMPARE(reachable, kRegisters);
    QCOMPARE(factoryNumbers.size(), kRegisters);
}

// Runs on QCoreApplication, so no display is needed. The include below brings in the moc output,
// which is required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestCliFleet)
#include "tst_clifleet.moc"
