// quorvan-cli's daily log: the command lines, the exchanges with their warnings, the exit
// statuses, no password; a log that cannot be written is a warning only.
#include "clirun.h"
#include "kktsimprocess.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

namespace {

// Connection options to put before a command. Host and port are asked at the call, so the
// simulator must have been started.
QStringList tcp(const KktSimProcess &sim)
{
    return {QStringLiteral("--tcp"), QStringLiteral("%1:%2").arg(sim.host()).arg(sim.port())};
}

// The same host and port in the form the log uses for a register, which is also the form written
// into the fleet file.
QString endpoint(const KktSimProcess &sim)
{
    return QStringLiteral("tcp:%1:%2").arg(sim.host()).arg(sim.port());
}

} // namespace

// The tests run the real program against a simulator and read back the log it wrote below the data
// folder. Since init() gives a new folder to each test and each data row, the helpers can expect a
// single log file there.
class TestCliLog : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void commandsAndExchangesLogged();
    void missingAnswersAreWarnings_data();
    void missingAnswersAreWarnings();
    void settlementsLogged_data();
    void settlementsLogged();
    void fleetLogsEveryRegister();
    void unwritableLogIsAWarningOnly();
    void otherUsersBuildTree_data();
    void otherUsersBuildTree();

private:
    // Points the program at "data" inside the temporary folder. That folder is not created here:
    // the program makes it, and one test puts a file in its place.
    QProcessEnvironment environment() const;
    // Every file below the data folder's logs; the lines of the CLI's one.
    QStringList logFiles() const;
    // An empty list if there is not exactly one log file or it cannot be opened, so callers check
    // for lines before relying on them.
    QStringList logLines() const;

    // Replaced by init(), which removes the folder of the test before.
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestCliLog::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

QProcessEnvironment TestCliLog::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORVAN_DATA_DIR"), m_dir->filePath(QStringLiteral("data")));
    return environment;
}

QStringList TestCliLog::logFiles() const
{
    QStringList files;
    // A folder that does not exist yields no files, so a run without a log gives an empty list.
    QDirIterator it(m_dir->filePath(QStringLiteral("data/logs")), QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(m_dir->filePath(QStringLiteral("data"))).relativeFilePath(it.next());
    return files;
}

QStringList TestCliLog::logLines() const
{
    const QStringList files = logFiles();
    if (files.size() != 1)
        return QStringList();
    QFile file(m_dir->filePath(QStringLiteral("data/") + files.first()));
    if (!file.open(QIODevice::ReadOnly))
        return QStringList();
    QByteArray bytes = file.readAll();
    // A missing byte-order mark comes back as a single marker line, so the format check fails with
    // a text that says why.
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return QStringList {QStringLiteral("(no byte-order mark)")};
    bytes.remove(0, 3);
    // Lines end with CR LF, so the text after the last one is an empty string and is dropped
    // below. An empty log also splits into one empty string, which makes last() valid and the
    // result an empty list.
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Five runs, four that succeed and one refused, share a log. The checks then go through its place,
// its permissions, the format of its lines, and what it shows and hides.
void TestCliLog::commandsAndExchangesLogged()
{
    KktSimProcess sim({"--quiet", "--registered"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    const QProcessEnvironment env = environment();

    CliRun run = runCli(tcp(sim) + QStringList {"shift-open", "--yes", "--cashier", "Иванов И."},
                        60000, env);
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    run = runCli(tcp(sim) + QStringList {"cash-in", "10", "--yes"}, 60000, env);
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    // A proxy password written to the register, and one typed as an option.
    const QString dump = m_dir->filePath(QStringLiteral("settings.json"));
    // The dump is a valid document for settings-restore; the password is put into it below.
    QCOMPARE(runCli(tcp(sim) + QStringList {"settings-dump", dump}, 60000, env).exitCode, 0);
    QFile file(dump);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonArray kinds = json.value("kinds").toArray();
    for (int i = 0; i < kinds.size(); ++i) {
        QJsonObject kind = kinds[i].toObject();
        if (kind.value("kind").toInt() == 0)
            kind["fields"] = QJsonObject {{"Type", "3"},
                                          {"HostName", "proxy.local"},
                                          {"Port", "3128"},
                                          {"User", "kkt"},
                                          {"Password", "s3cret-pw"}};
        // Elements are copied out of the array, so the edited entry has to be stored back.
        kinds[i] = kind;
    }
    json["kinds"] = kinds;
    // Truncate matters: if the new text is shorter, the end of the old one would otherwise remain
    // after it.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(json).toJson());
    file.close();
    // Limits the write to the kind that was edited.
    run = runCli(tcp(sim) + QStringList {"settings-restore", dump, "--kind", "0", "--yes"}, 60000,
                 env);
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    run = runCli(tcp(sim) + QStringList {"status", "--pos-password=hunter22"}, 60000, env);
    // The command line is refused, but it is still logged, and the password in it has to be masked
    // there too.
    QCOMPARE(run.exitCode, 64);

    // The CLI's own file in the window's folder: no window log beside it.
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy/MM/"));
    const QStringList files = logFiles();
    QCOMPARE(files.size(), 1);
    QVERIFY2(
        files.first().startsWith(QStringLiteral("logs/") + day + QStringLiteral("quorvan-cli-"))
            && files.first().endsWith(QStringLiteral(".log")),
        qPrintable(files.first()));
    const QString path = m_dir->filePath(QStringLiteral("data/") + files.first());
    // Qt keeps owner, user, group and others in one hex digit each. The mask drops the owner
    // digit, which repeats the user's on Unix, so the comparison shows that group and others have
    // no rights.
    QCOMPARE(QFileInfo(path).permissions() & 0x0777,
             QFileDevice::ReadUser | QFileDevice::WriteUser);
    QCOMPARE(QFileInfo(QFileInfo(path).absolutePath()).permissions() & 0x0777,
             QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);

    const QStringList lines = logLines();
    QVERIFY(!lines.isEmpty());
    const QString all = lines.join(QLatin1Char('\n'));
    QVERIFY(!all.contains(QStringLiteral("s3cret-pw")));
    QVERIFY(!all.contains(QStringLiteral("hunter22")));
    // Every line in the log's format, one per message.
    static const QRegularExpression format(
        QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}: 0x[0-9a-f]{8,}: "
                       "( INFO|WARNING): (cli|main): \\S"));
    for (const QString &line : lines)
        QVERIFY2(format.match(line).hasMatch(), qPrintable(line));

    const QString tag = QStringLiteral("[%1] ").arg(endpoint(sim));
    const QString connection = tcp(sim).join(QLatin1Char(' '));
    // True if a single line contains all the parts, in any order; parts spread over two lines do
    // not count.
    auto lineWith = [&lines](const QStringList &parts) {
        for (const QString &line : lines) {
            bool all = true;
            for (const QString &part : parts)
                all = all && line.contains(part);
            if (all)
                return true;
        }
        return false;
    };
    // The cashier's name contains a blank, so it is logged in quotes, as it would be typed.
    QVERIFY(lineWith({QStringLiteral(" INFO: cli: --- quorvan-cli begin: quorvan-cli %1 "
                                     "shift-open --yes --cashier \"Иванов И.\"")
                          .arg(connection)}));
    // The answer's command number is one above the request's: 4 and 5 here, 38 and 39 below.
    QVERIFY(lineWith({tag + ">> Send data: ", "<Command>4</Command>"}));
    QVERIFY(lineWith({tag + ">> Answer: ", "<Command>5</Command>"}));
    QVERIFY(lineWith({tag + ">> Send data: ", "<Command>38</Command>"}));
    QVERIFY(lineWith({tag + ">> Answer: ", "<Command>39</Command>"}));
    // The host name proves that the write itself was logged, so the missing password is not due to
    // a missing exchange.
    QVERIFY(lineWith({tag + ">> Send data: ", "<Command>34</Command>", "proxy.local"}));
    QVERIFY(lineWith({QStringLiteral("--- quorvan-cli begin: quorvan-cli %1 status "
                                     "--pos-password=********")
                          .arg(connection)}));
    // One begin and one end line for each of the five runs: four with status 0 and the refused one
    // with 64.
    QCOMPARE(lines.filter(QStringLiteral("--- quorvan-cli begin: ")).size(), 5);
    QCOMPARE(lines.filter(QStringLiteral("--- quorvan-cli end: exit status 0")).size(), 4);
    QCOMPARE(lines.filter(QStringLiteral("--- quorvan-cli end: exit status 64")).size(), 1);
    QVERIFY(lines.last().endsWith(QStringLiteral("--- quorvan-cli end: exit status 64")));
}

// The number in the fault is the command it hits, the same 2 that the expected warning shows as
// 0x2.
void TestCliLog::missingAnswersAreWarnings_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");

    QTest::newRow("no answer in time") << "silent:2"
                                       << "no answer within 1 s";
    QTest::newRow("connection closed") << "close:2"
                                       << "Соединение закрыто ККТ до ответа";
}

void TestCliLog::missingAnswersAreWarnings()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);

    KktSimProcess sim({"--quiet", "--registered", "--fault", fault});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    // The short timeout keeps the rows quick and is the "1 s" that the first row's text names.
    const CliRun run
        = runCli(tcp(sim) + QStringList {"status", "--timeout", "1"}, 60000, environment());
    QCOMPARE(run.exitCode, 2);
    const QStringList lines = logLines();
    const QStringList warnings = lines.filter(QStringLiteral("WARNING: cli: "));
    // One warning for the one request that got no answer.
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(
        warnings.first().contains(QStringLiteral("[%1] No answer to EXTCMD_POS_GETSTATUS(0x2): %2")
                                      .arg(endpoint(sim), reason)),
        qPrintable(warnings.first()));
    QVERIFY(lines.last().endsWith(QStringLiteral("--- quorvan-cli end: exit status 2")));
}

void TestCliLog::settlementsLogged_data()
{
    // Each entry becomes a --fault option of its own.
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QStringList>("commands"); // run one after the other
    QTest::addColumn<QString>("logged");
    // The registration made document 1: the shift opening makes document 2.
    QTest::newRow("its own operation, from the status after it")
        << QStringList {"lost:4"} << QStringList {"shift-open"}
        << QStringLiteral("\"shift-open\": document made: FD 2");
    // The status after it not answered either: the next run settles it from the journal.
    QTest::newRow("an operation the journal kept, by the next run")
        << QStringList {"lost:4", "silent:2@2"} << QStringList {"shift-open", "settlement-report"}
        << QStringLiteral("earlier \"shift-open\"");
}

// Runs the commands against one simulator and one data folder, so what the first run could not
// settle is still there for the second.
void TestCliLog::settlementsLogged()
{
    QFETCH(QStringList, faults);
    QFETCH(QStringList, commands);
    QFETCH(QString, logged);
    QStringList arguments {"--quiet", "--registered"};
    for (const QString &fault : faults)
        arguments << "--fault" << fault;
    KktSimProcess sim(arguments);
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    for (const QString &command : commands) {
        const CliRun run = runCli(tcp(sim) + QStringList {"--timeout", "1", command, "--yes"},
                                  60000, environment());
        // The last of several runs settles the operation and ends with 0; others end with 2. So
        // the lone shift-open expects 2, and in the second row shift-open expects 2 and
        // settlement-report 0.
        QVERIFY2(run.exitCode == (command == commands.last() && commands.size() > 1 ? 0 : 2),
                 qPrintable(run.describe()));
    }
    // What the register did, as the stderr line says it, is in the log with the register's name.
    const QStringList lines = logLines();
    // Narrowed first to this register's warnings, then to the row's text; the outcome has to be
    // reported once, not by both runs.
    const QStringList settled
        = lines.filter(QStringLiteral("WARNING: cli: [%1] ").arg(endpoint(sim))).filter(logged);
    QVERIFY2(settled.size() == 1, qPrintable(lines.join('\n')));
    QVERIFY2(settled.first().endsWith(QStringLiteral("document made: FD 2")),
             qPrintable(settled.first()));
}

// Polls two registers twice, first with the default log and then with --log-exchanges.
void TestCliLog::fleetLogsEveryRegister()
{
    KktSimProcess first({"--quiet", "--registered"});
    KktSimProcess second({"--quiet", "--registered"});
    QVERIFY2(first.start() && second.start(), qPrintable(first.errorText() + second.errorText()));
    const QString fleet = m_dir->filePath(QStringLiteral("fleet.txt"));
    QFile file(fleet);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // One register per line.
    file.write((endpoint(first) + '\n' + endpoint(second) + '\n').toUtf8());
    file.close();

    // One line a register; no exchange of a poll that went well.
    const CliRun run = runCli({"fleet", fleet}, 60000, environment());
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QStringList lines = logLines();
    for (const KktSimProcess *sim : {&first, &second}) {
        QCOMPARE(
            lines.filter(QStringLiteral(" INFO: kkt: %1: answered in ").arg(endpoint(*sim))).size(),
            1);
        // Exchanges carry the register's name in brackets, so no such line means that none was
        // logged.
        QVERIFY2(lines.filter(QStringLiteral("[%1] ").arg(endpoint(*sim))).isEmpty(),
                 qPrintable(lines.join('\n')));
    }
    QVERIFY(lines.last().endsWith(QStringLiteral("--- quorvan-cli end: exit status 0")));

    // Every exchange when asked.
    QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("data/") + logFiles().first())));
    const CliRun all = runCli({"fleet", fleet, "--log-exchanges"}, 60000, environment());
    QVERIFY2(all.exitCode == 0, qPrintable(all.describe()));
    lines = logLines();
    for (const KktSimProcess *sim : {&first, &second}) {
        const QString tag = QStringLiteral("[%1] ").arg(endpoint(*sim));
        // At least two requests and two answers are expected from each register.
        QVERIFY2(lines.filter(tag + QStringLiteral(">> Send data: ")).size() >= 2,
                 qPrintable(lines.join('\n')));
        QVERIFY(lines.filter(tag + QStringLiteral(">> Answer: ")).size() >= 2);
    }
}

// Failing to log must not change the outcome: the status is still printed and the exit status is
// 0, with one warning on stderr.
void TestCliLog::unwritableLogIsAWarningOnly()
{
    KktSimProcess sim({"--quiet", "--registered"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    // The data folder is a file: no log folder can be made in it.
    QFile blocker(m_dir->filePath(QStringLiteral("data")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const CliRun run = runCli(tcp(sim) + QStringList {"status"}, 60000, environment());
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY(!run.out.isEmpty());
    QCOMPARE(run.err.size(), 1);
    QVERIFY2(
        run.err.first().startsWith(QStringLiteral("quorvan-cli: warning: no log is written: ")),
        qPrintable(run.describe()));
}

// The rows differ in what belongs to the other user: the program's own folder, with no logs folder
// in it, or a logs folder already standing in a program folder that is the caller's.
void TestCliLog::otherUsersBuildTree_data()
{
    QTest::addColumn<bool>("programFolderTheirs");

    QTest::newRow("program folder of another user") << true;
    QTest::newRow("own program folder, its logs another user's") << false;
}

// Runs a copy of the program from a prepared folder and checks that its log went to the user's
// configuration folder instead of beside the program.
void TestCliLog::otherUsersBuildTree()
{
    // Root's run must not leave files in the tree that its owner cannot write; the owner's run
    // must not lose its log to a folder root made.
    QFETCH(bool, programFolderTheirs);
    // chown to another user needs root, so both rows are skipped for anyone else.
    if (::geteuid() != 0)
        QSKIP("giving a folder to another user needs root");
    // Null if the system has no such user. The result points to static storage that a later lookup
    // may overwrite.
    const passwd *nobody = ::getpwnam("nobody");
    QVERIFY(nobody != nullptr);

    const QString program = m_dir->filePath(QStringLiteral("build/cli"));
    QVERIFY(QDir().mkpath(program));
    const QString cli = program + QStringLiteral("/quorvan-cli");
    // A copy is used because the folder around it changes hands. QFile::copy() carries the
    // permissions over, so the copy can be executed.
    QVERIFY(QFile::copy(cliPath(), cli));
    const QString logs = program + QStringLiteral("/logs");
    if (programFolderTheirs) {
        QCOMPARE(::chown(QFile::encodeName(program).constData(), nobody->pw_uid, nobody->pw_gid),
                 0);
    } else {
        QVERIFY(QDir().mkdir(logs));
        QCOMPARE(::chown(QFile::encodeName(logs).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With the variable set the program would log there and not choose a folder itself. HOME and
    // the configuration folder lead into the temporary folder, so the user's own are left out of
    // the test.
    env.remove(QStringLiteral("QUORVAN_DATA_DIR"));
    env.insert(QStringLiteral("HOME"), m_dir->filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("config")));
    KktSimProcess sim({"--quiet", "--registered"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    // The last argument makes runCli() start the copy in place of the built program.
    const CliRun status = runCli(tcp(sim) + QStringList {"status"}, 60000, env, cli);
    QVERIFY2(status.exitCode == 0, qPrintable(status.describe()));
    QVERIFY2(status.err.isEmpty(), qPrintable(status.describe()));

    // Iterating over a logs folder that was not created finds nothing, so this holds for both
    // rows.
    QDirIterator beside(logs, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY2(!beside.hasNext(), qPrintable(beside.hasNext() ? beside.next() : QString()));
    QStringList own;
    QDirIterator it(m_dir->filePath(QStringLiteral("config")), {"quorvan-cli-*.log"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        own << it.next();
    // One log in the expected place shows that the log was moved and not just dropped.
    QCOMPARE(own.size(), 1);
    QVERIFY2(own.first().startsWith(m_dir->filePath(QStringLiteral("config/quorvan/logs/"))),
             qPrintable(own.first()));
}

QTEST_GUILESS_MAIN(TestCliLog)
#include "tst_clilog.moc"
