// fleet --profile and settings-restore --only-drifted against kktsim: a good register's
// settings-dump as the profile, a register whose OFD proxy host and paper width differ.
#include "clirun.h"
#include "kktsimprocess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// startSim compares its host with kGoodHost to choose the register's identity, so this constant
// decides more than the proxy setting.
const QString kGoodHost = QStringLiteral("ofd.north.example");
const QString kWrongHost = QStringLiteral("ofd.wrong.example");

// The same text seeds the simulator and is the record expected after a restore in
// onlyDriftedWritesBack. That comparison is of whole strings, so element order and the empty User
// and Password elements count.
QString proxyXml(const QString &host)
{
    return QStringLiteral("<ProxySettings><Type>3</Type><HostName>%1</HostName><Port>7779</Port>"
                          "<User></User><Password></Password></ProxySettings>")
        .arg(host);
}

// Used like proxyXml, both as the starting record and as the expected one; the tests vary the
// paper width alone, 48 on the good register and 32 on a drifted one.
QString printerXml(int paperWidth)
{
    return QStringLiteral("<PrinterSettings><PaperWidth>%1</PaperWidth><CompactPrint>0"
                          "</CompactPrint><NarrowWidth>0</NarrowWidth></PrinterSettings>")
        .arg(paperWidth);
}

// A file that cannot be opened, or that holds no JSON object, gives an empty object, so the
// comparison in the caller fails rather than the read.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                          : QJsonObject();
}

// A short write counts as a failure too. The file is closed when it goes out of scope, before the
// CLI is started on it.
bool writeText(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

// "KIND FIELD expected found" for each drift of the register named in a fleet --json.
QStringList driftOf(const QJsonObject &fleet, const QString &name, bool *found)
{
    *found = false;
    // found tells a register without drift from one that was not compared: both give an empty
    // list, but just the compared one has the drift key in its row. Callers must therefore check
    // it next to the list.
    QStringList lines;
    for (const QJsonValue &row : fleet.value("registers").toArray()) {
        if (row["name"].toString() != name)
            continue;
        *found = row.toObject().contains("drift");
        for (const QJsonValue &drift : row["drift"].toArray())
            lines << QStringLiteral("%1 %2 %3 %4")
                         .arg(drift["kind"].toString(), drift["field"].toString(),
                              drift["expected"].toString(), drift["found"].toString());
    }
    return lines;
}

} // namespace

// One good register serves the whole class and is not written to, while each row that needs a
// drifted one starts its own. The good register's dump is the base of the profiles.
class TestCliFleetProfile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void driftAgainstTheProfile_data();
    void driftAgainstTheProfile();
    void onlyDriftedWritesBack_data();
    void onlyDriftedWritesBack();
    void ofdHostOfTheRegistration_data();
    void ofdHostOfTheRegistration();
    void badProfile_data();
    void badProfile();

private:
    // A registered kktsim whose proxy host and paper width are given; its state file is path.
    std::unique_ptr<KktSimProcess> startSim(const QString &path, const QString &host,
                                            int paperWidth);
    // The good dump with the profile object added (none when empty).
    QString profileWith(const QByteArray &profileObject);

    // Declared before m_good, so it is destroyed after it and the directory outlives the simulator
    // that keeps its state there.
    QTemporaryDir m_dir;
    std::unique_ptr<KktSimProcess> m_good;
    QString m_goodDump;
    // One counter numbers the profiles and the state files alike, so no row picks up a file of
    // another. From 0, a first drift row would use drifted-1.json and then profile-2.json.
    int m_files = 0;
};

// Writes a state file first and then starts the simulator on it, so the register comes up with the
// wanted settings. Returns null with a warning on failure, which each caller has to check.
std::unique_ptr<KktSimProcess> TestCliFleetProfile::startSim(const QString &path,
                                                             const QString &host, int paperWidth)
{
    QString error;
    const bool made = makeSimState(
        path,
        [&](QJsonObject &state) {
            // toObject gives a copy, so the edits below take effect only once the object is put
            // back into state at the end.
            QJsonObject settings = state["settings"].toObject();
            settings["0"] = proxyXml(host);
            settings["2"] = printerXml(paperWidth);
            // A host other than the good one also makes it a different register. The profile comes
            // from the good register, so the drift tests then show that differing identity numbers
            // are not reported as drift.
            if (host != kGoodHost) {
                // Another register: its own factory and registration numbers.
                state["kktFactoryNumber"] = QStringLiteral("0010312345670777");
                // The factory number is in the state and in this settings record as well; the two
                // are kept equal.
                settings["3"] = QStringLiteral("<KKTSettings><KKTFactoryNumber>0010312345670777"
                                               "</KKTFactoryNumber></KKTSettings>");
                settings["5"] = QStringLiteral("<KKTRegNum><KKTRegistrationNumber>"
                                               "0000000777012345</KKTRegistrationNumber>"
                                               "</KKTRegNum>");
            }
            state["settings"] = settings;
        },
        &error);
    if (!made) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    // The state file just written is the simulator's own from here on; onlyDriftedWritesBack reads
    // it back to see what was stored.
    auto sim = std::make_unique<KktSimProcess>(QStringList {"--quiet", "--state", path});
    if (!sim->start()) {
        qWarning("%s", qPrintable(sim->errorText()));
        return nullptr;
    }
    return sim;
}

// Without an object the dump is used as it is, which makes every field expected. With one, the
// object goes under the key profile next to the dumped settings.
QString TestCliFleetProfile::profileWith(const QByteArray &profileObject)
{
    QJsonObject dump = readJson(m_goodDump);
    if (!profileObject.isEmpty())
        dump["profile"] = QJsonDocument::fromJson(profileObject).object();
    const QString path = m_dir.filePath(QStringLiteral("profile-%1.json").arg(++m_files));
    writeText(path, QJsonDocument(dump).toJson());
    return path;
}

void TestCliFleetProfile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Set in the test's own environment, which child processes inherit by default, so the home and
    // data directories lie inside m_dir. It must come before the first CLI run.
    qputenv("HOME", QFile::encodeName(m_dir.filePath("home")));
    qputenv("QUORVAN_DATA_DIR", QFile::encodeName(m_dir.filePath("data")));
    // Good means the host kGoodHost and the width 48; the drift rows name these two as their
    // expected values.
    m_good = startSim(m_dir.filePath("good-state.json"), kGoodHost, 48);
    QVERIFY(m_good);
    m_goodDump = m_dir.filePath("good.json");
    // The dump is made by the CLI itself, so the profile has the form that settings-dump really
    // writes. Each later test depends on this file.
    const CliRun dump
        = runCli({"--tcp", QStringLiteral("%1:%2").arg(m_good->host()).arg(m_good->port()),
                  "settings-dump", m_goodDump});
    QVERIFY2(dump.exitCode == 0, qPrintable(dump.describe()));
    // The dump holds the good register's own numbers: never compared with another's.
    QVERIFY(QString::fromUtf8(QJsonDocument(readJson(m_goodDump)).toJson())
                .contains("0000000001012345"));
}

void TestCliFleetProfile::driftAgainstTheProfile_data()
{
    // The labels column is text for the end of the drifted register's fleet line; drift lists the
    // lines driftOf must return, in order.
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<QString>("labels");
    QTest::addColumn<QStringList>("drift");

    // Expected in every row, since no profile here touches the paper width: 48 in the dump, 32 in
    // the register.
    const QString printer = QStringLiteral("CS_PRINTER PaperWidth 48 32");
    QTest::newRow("a dump as it is, every field expected")
        << QByteArray() << QString()
        << QStringList {"CS_PROXY HostName " + kGoodHost + ' ' + kWrongHost, printer};
    QTest::newRow("an ignored field is not compared")
        << QByteArray(R"({"ignore": {"CS_PROXY": ["HostName"]}})") << QString()
        << QStringList {printer};
    // The label takes the place of the dump's host as the expected value. The register holds
    // ofd.wrong.example and its label says the same, so the proxy is no drift although the dump
    // differs.
    QTest::newRow("the host from the line's label, which matches")
        << QByteArray(R"({"fromLabel": {"CS_PROXY": {"HostName": "ofd_proxy"}}})")
        << "ofd_proxy=" + kWrongHost << QStringList {printer};
    // The expected value reported is the label's, not the dump's ofd.north.example.
    QTest::newRow("the host from the line's label, which differs")
        << QByteArray(R"({"fromLabel": {"CS_PROXY": {"HostName": "ofd_proxy"}}})")
        << QStringLiteral("ofd_proxy=ofd.south.example")
        << QStringList {"CS_PROXY HostName ofd.south.example " + kWrongHost, printer};
}

void TestCliFleetProfile::driftAgainstTheProfile()
{
    QFETCH(QByteArray, profile);
    QFETCH(QString, labels);
    QFETCH(QStringList, drift);

    // A new state file for each row; both the host and the width differ from the good register.
    const auto drifted = startSim(m_dir.filePath(QStringLiteral("drifted-%1.json").arg(++m_files)),
                                  kWrongHost, 32);
    QVERIFY(drifted);
    const QString fleet = m_dir.filePath("fleet.txt");
    // The good register's label is its own host, which it holds.
    const QString good = QStringLiteral("ofd_proxy=") + kGoodHost;
    // Each arg fills the lowest placeholders left: host and port take %1 and %2, the pair takes %3
    // and %4, then port %5 and labels %6. Changing the order of the calls would mix up the two
    // lines.
    QVERIFY(writeText(fleet,
                      QStringLiteral("tcp:%1:%2 name=good %3\ntcp:%4:%5 name=drifted %6\n")
                          .arg(m_good->host())
                          .arg(m_good->port())
                          .arg(good, drifted->host())
                          .arg(drifted->port())
                          .arg(labels)
                          .toUtf8()));
    const QString profileFile = profileWith(profile);

    const CliRun json = runCli({"fleet", fleet, "--profile", profileFile, "--json"});
    // Drift is reported by exit code 1, with both registers reached.
    QCOMPARE(json.exitCode, 1);
    bool read = false;
    QCOMPARE(driftOf(json.json(), "drifted", &read), drift);
    QVERIFY(read);
    // An empty list together with read being true means the good register was compared and
    // matched.
    QCOMPARE(driftOf(json.json(), "good", &read), QStringList());
    QVERIFY(read);

    const CliRun table = runCli({"fleet", fleet, "--profile", profileFile});
    QCOMPARE(table.exitCode, 1);
    const int header
        = table.out.indexOf(QRegularExpression("^NAME +KIND +FIELD +EXPECTED +FOUND$"));
    // The drift table follows an empty line. Testing header > 0 first keeps a missing header (-1),
    // or one in the first line, from indexing out of range.
    QVERIFY2(header > 0 && table.out[header - 1].isEmpty(), qPrintable(table.describe()));
    QStringList shown;
    // Everything after the header has to be a drift row, so a line added below the table breaks
    // this test. The quotes are taken off to compare with the same strings as the JSON.
    for (const QString &line : table.out.mid(header + 1)) {
        const QStringList words = line.split(' ', Qt::SkipEmptyParts);
        QCOMPARE(words.size(), 5);
        QCOMPARE(words[0], QStringLiteral("drifted"));
        shown << QStringList(words.mid(1)).join(' ').remove('"');
    }
    QCOMPARE(shown, drift);

    const CliRun metrics = runCli({"fleet", fleet, "--profile", profileFile, "--prometheus", "-"});
    QCOMPARE(metrics.exitCode, 1);
    QMap<QString, int> series; // register and kind: fields differing
    // The name and the kind are captured, with other labels allowed between them; the value must
    // be a whole number.
    const QRegularExpression sample(
        QStringLiteral("^quorvan_settings_drift\\{name=\"(\\w+)\",.*kind=\"(\\w+)\"\\} (\\d+)$"));
    for (const QString &line : metrics.out) {
        const QRegularExpressionMatch match = sample.match(line);
        if (match.hasMatch())
            series[match.captured(1) + ' ' + match.captured(2)] = match.captured(3).toInt();
    }
    // Every kind but the factory and registration numbers, for both registers.
    QCOMPARE(series.size(), 2 * 11);
    // These kinds hold a register's own numbers and must have no series at all, not even one with
    // the value 0.
    QVERIFY(!series.contains("drifted CS_KKT") && !series.contains("drifted CS_KKT_REG_NUM"));
    // Counts the fields for each kind. The first row gives 1 for drifted CS_PROXY and 1 for
    // drifted CS_PRINTER; with the host ignored, just the second is left.
    QMap<QString, int> expected;
    for (const QString &line : drift)
        ++expected["drifted " + line.section(' ', 0, 0)];
    // value() gives 0 for a key not in expected, so every other series, and each one of the good
    // register, must be present with 0.
    for (auto it = series.begin(); it != series.end(); ++it)
        QVERIFY2(it.value() == expected.value(it.key()), qPrintable(it.key()));

    // No alarm without drift: the good register alone.
    QVERIFY(writeText(fleet,
                      QStringLiteral("tcp:%1:%2 name=good %3\n")
                          .arg(m_good->host())
                          .arg(m_good->port())
                          .arg(good)
                          .toUtf8()));
    // The same profile and the same good line as before: the alarm came from the drifted register
    // alone.
    const CliRun calm = runCli({"fleet", fleet, "--profile", profileFile});
    QVERIFY2(calm.exitCode == 0, qPrintable(calm.describe()));
}

void TestCliFleetProfile::onlyDriftedWritesBack_data()
{
    QTest::addColumn<QByteArray>("profile");
    // Here the labels are command line arguments, since settings-restore has no fleet line to take
    // them from.
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QString>("host"); // the proxy host afterwards

    QTest::newRow("the dump's host") << QByteArray() << QStringList() << kGoodHost;
    QTest::newRow("the host of the register's label")
        << QByteArray(R"({"fromLabel": {"CS_PROXY": {"HostName": "ofd_proxy"}}})")
        << QStringList {"--label", "ofd_proxy=ofd.south.example"}
        << QStringLiteral("ofd.south.example");
}

void TestCliFleetProfile::onlyDriftedWritesBack()
{
    QFETCH(QByteArray, profile);
    QFETCH(QStringList, labels);
    QFETCH(QString, host);

    const QString state = m_dir.filePath(QStringLiteral("restored-%1.json").arg(++m_files));
    const auto drifted = startSim(state, kWrongHost, 32);
    QVERIFY(drifted);
    // Taken from the running simulator's file before the first command, as the base for both the
    // unchanged and the restored state.
    const QJsonObject before = readJson(state)["settings"].toObject();
    const QString profileFile = profileWith(profile);
    const QStringList command
        = QStringList {"--tcp",
                       QStringLiteral("%1:%2").arg(drifted->host()).arg(drifted->port()),
                       "settings-restore",
                       "--only-drifted",
                       "--profile",
                       profileFile}
        + labels;

    // Without a terminal to ask on, nothing is written.
    const CliRun unasked = runCli(command);
    // Exit code 64 with the settings equal to before: the refusal comes ahead of any write.
    QCOMPARE(unasked.exitCode, 64);
    QCOMPARE(readJson(state)["settings"].toObject(), before);

    const CliRun run = runCli(command + QStringList {"--yes"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    // Each change is listed with the old and the new value; in the label row the new host is the
    // label's.
    QVERIFY2(run.out.contains(QStringLiteral("  HostName: \"%1\" -> \"%2\"").arg(kWrongHost, host)),
             qPrintable(run.describe()));
    QVERIFY2(run.out.contains(QStringLiteral("  PaperWidth: \"32\" -> \"48\"")),
             qPrintable(run.describe()));

    // The state file: the two records as they should be, every other one as it was.
    QJsonObject expected = before;
    // Starting from before makes the comparison cover the records that must not change, including
    // the register's own numbers in records 3 and 5.
    expected["0"] = proxyXml(host);
    expected["2"] = printerXml(48);
    QCOMPARE(readJson(state)["settings"].toObject(), expected);
    QCOMPARE(readJson(state)["kktFactoryNumber"].toString(), QStringLiteral("0010312345670777"));

    // Written once: a second run finds nothing to change.
    const CliRun again = runCli(command + QStringList {"--yes"});
    // The output must be this one line and nothing else. It shows that the first run wrote what
    // the profile expects, label included.
    QVERIFY2(again.exitCode == 0 && again.out == QStringList {"nothing to change"},
             qPrintable(again.describe()));
}

void TestCliFleetProfile::ofdHostOfTheRegistration_data()
{
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<QStringList>("ofdAlarms");

    // kktsim's registration sends to ofd.example.ru, the OFD with taxpayer number 7704358518.
    QTest::newRow("the OFD's usual host")
        << QByteArray(R"({"ofdHosts": {"7704358518": "ofd.example.ru"}})") << QStringList();
    // The taxpayer number is found in ofdHosts with another host, so the alarm names the
    // registration's host first and the profile's second.
    QTest::newRow("another host than the OFD's usual one")
        << QByteArray(R"({"ofdHosts": {"7704358518": "ofd.other.example"}})")
        << QStringList {"OFD host ofd.example.ru, expected ofd.other.example"};
    // A taxpayer number that ofdHosts does not list gives no alarm, rather than one for an unknown
    // OFD.
    QTest::newRow("an OFD the profile does not know")
        << QByteArray(R"({"ofdHosts": {"7700000000": "ofd.other.example"}})") << QStringList();
}

void TestCliFleetProfile::ofdHostOfTheRegistration()
{
    QFETCH(QByteArray, profile);
    QFETCH(QStringList, ofdAlarms);

    // Its registration report waits for the OFD: the fleet check reads the registration.
    KktSimProcess sim({"--quiet", "--registered", "--ofd-delay", "100000000"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    const QString fleet = m_dir.filePath("fleet-ofd.txt");
    QVERIFY(writeText(
        fleet,
        QStringLiteral("tcp:%1:%2 name=waiting\n").arg(sim.host()).arg(sim.port()).toUtf8()));
    const CliRun run = runCli({"fleet", fleet, "--profile", profileWith(profile), "--json"});
    QCOMPARE(run.exitCode, 1); // the unsent document and the settings drift are alarms anyway
    const QJsonArray registers = run.json().value("registers").toArray();
    // Checked before registers[0] is used below.
    QCOMPARE(registers.size(), 1);
    QStringList alarms;
    // The other alarms of this register are expected and skipped, so the comparison is about the
    // OFD host alone.
    for (const QJsonValue &alarm : registers[0]["alarms"].toArray()) {
        if (alarm.toString().startsWith(QLatin1String("OFD host")))
            alarms << alarm.toString();
    }
    QCOMPARE(alarms, ofdAlarms);
    // The host comes from the registration in every row, whatever the profile lists.
    QCOMPARE(registers[0]["ofdHost"].toString(), QStringLiteral("ofd.example.ru"));
}

void TestCliFleetProfile::badProfile_data()
{
    QTest::addColumn<QByteArray>("profile"); // the profile object, or a whole file after "file:"
    QTest::addColumn<QString>("command");
    // A part of the error text is enough, looked for in the joined stderr lines.
    QTest::addColumn<QString>("error");

    // A registration number identifies one register, so a label may not supply it to a profile.
    QTest::newRow("the registration number from a label")
        << QByteArray(R"({"fromLabel": {"CS_KKT_REG_NUM": {"KKTRegistrationNumber": "reg"}}})")
        << "fleet"
        << "CS_KKT_REG_NUM belongs to one register";
    // Field names are matched by case: the field is HostName, and Hostname is refused instead of
    // being ignored without a word.
    QTest::newRow("a field the kind does not have")
        << QByteArray(R"({"ignore": {"CS_PROXY": ["Hostname"]}})") << "fleet"
        << "CS_PROXY has no field Hostname";
    // A misspelt ignore is an error; otherwise the fields meant to be left out would be compared
    // after all.
    QTest::newRow("an unknown key of the profile object")
        << QByteArray(R"({"ignored": {}})") << "fleet"
        << "profile has ignored";
    QTest::newRow("not a dump") << QByteArray("file:{}") << "fleet"
                                << "not a settings file";
    // The fleet file has a single line without labels, and lines are counted from 1.
    QTest::newRow("a fleet line without the label")
        << QByteArray(R"({"fromLabel": {"CS_PROXY": {"HostName": "ofd_proxy"}}})") << "fleet"
        << "line 1: no ofd_proxy= label";
    // The same profile as in the row above, but the message names the option that a restore takes
    // the label from.
    QTest::newRow("a restore without the label")
        << QByteArray(R"({"fromLabel": {"CS_PROXY": {"HostName": "ofd_proxy"}}})")
        << "settings-restore"
        << "--label ofd_proxy=VALUE";
}

void TestCliFleetProfile::badProfile()
{
    QFETCH(QByteArray, profile);
    QFETCH(QString, command);
    QFETCH(QString, error);

    QString profileFile;
    if (profile.startsWith("file:")) {
        profileFile = m_dir.filePath("whole.json");
        // mid(5) drops the marker file: from the front, so file:{} writes a file holding just {}.
        QVERIFY(writeText(profileFile, profile.mid(5)));
    } else {
        profileFile = profileWith(profile);
    }
    const QString fleet = m_dir.filePath("bad-fleet.txt");
    QVERIFY(writeText(
        fleet,
        QStringLiteral("tcp:%1:%2 name=good\n").arg(m_good->host()).arg(m_good->port()).toUtf8()));
    // --yes is given to the restore, so the exit code 64 cannot come from a missing confirmation.
    const CliRun run = command == QLatin1String("fleet")
        ? runCli({"fleet", fleet, "--profile", profileFile})
        : runCli({"--tcp", QStringLiteral("%1:%2").arg(m_good->host()).arg(m_good->port()),
                  "settings-restore", "--only-drifted", "--profile", profileFile, "--yes"});
    QCOMPARE(run.exitCode, 64);
    QVERIFY2(run.err.join('\n').contains(error), qPrintable(run.describe()));
    // The profile is refused before any output about a register appears.
    QVERIFY(run.out.isEmpty());
}

QTEST_GUILESS_MAIN(TestCliFleetProfile)
#include "tst_clifleetprofile.moc"
