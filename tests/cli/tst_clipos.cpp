// quorvan-cli through the fake POS: SSH login, port forward to kktsim, the password from
// the environment.
#include "clirun.h"
#include "kktsimprocess.h"
#include "posfixture.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// The KKT behind the POS: the POS reports 127.0.0.2 as its PPP address.
const QString kKktAddress = QStringLiteral("127.0.0.2:6667");

QByteArray image(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + 7) & 0xff);
    return bytes;
}

bool canBind(quint16 port)
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, port);
}

} // namespace

class TestCliPos : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void statusThroughThePos();
    void wrongPasswordIsNoConnection();
    void passwordIsNeeded();
    void unknownHostKey();
    void badPosOptions_data();
    void badPosOptions();
    void signalledUpload_data();
    void signalledUpload();

private:
    QProcessEnvironment environment(const QString &password) const;
    QStringList posArguments() const;

    QTemporaryDir m_dir;
    PosFixture m_pos;
    KktSimProcess *m_sim = nullptr;
};

void TestCliPos::initTestCase()
{
    if (!m_pos.load())
        QSKIP(qPrintable(m_pos.skipReason()));
    m_pos.resetControls();
    // The POS's key as if accepted once.
    QVERIFY(m_pos.writeKnownHosts(m_dir.filePath("config")));
    // The POS reports 127.0.0.2 as the KKT's PPP address; the forward ends there.
    m_sim = new KktSimProcess({"--quiet", "--registered"}, kKktAddress);
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorText()));
}

void TestCliPos::cleanupTestCase()
{
    delete m_sim;
}

QProcessEnvironment TestCliPos::environment(const QString &password) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The SSH client's known hosts of this run.
    environment.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
    // The CLI's log and its markers.
    environment.insert("QUORVAN_DATA_DIR", m_dir.filePath("data"));
    environment.remove("QUORVAN_POS_PASSWORD");
    if (!password.isNull())
        environment.insert("QUORVAN_POS_PASSWORD", password);
    return environment;
}

void TestCliPos::statusThroughThePos()
{
    const QStringList arguments = {"--pos", m_pos.host() + ':' + m_pos.portText(), "--pos-user",
                                   m_pos.user(), "requisites"};
    const CliRun run = runCli(arguments, 60000, environment(m_pos.password()));
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY2(run.out.contains("  ККТ заводской номер: 0010312345678901"),
             qPrintable(run.describe()));
    QVERIFY(!run.outText.contains(m_pos.password()));
    QVERIFY(!run.err.join('\n').contains(m_pos.password()));
}

void TestCliPos::wrongPasswordIsNoConnection()
{
    const CliRun run = runCli(
        {"--pos", m_pos.host() + ':' + m_pos.portText(), "--pos-user", m_pos.user(), "status"},
        60000, environment("not-the-password"));
    QVERIFY2(run.exitCode == 2, qPrintable(run.describe()));
    QCOMPARE(run.err.size(), 1);
}

void TestCliPos::passwordIsNeeded()
{
    // Never an argument: without the variable and without a terminal there is none.
    const CliRun run = runCli({"--pos", m_pos.host() + ':' + m_pos.portText(), "status"}, 60000,
                              environment(QString()));
    QCOMPARE(run.exitCode, 64);
    QVERIFY2(run.err.value(0).contains("QUORVAN_POS_PASSWORD"), qPrintable(run.describe()));
}

void TestCliPos::unknownHostKey()
{
    QTemporaryDir config;
    QProcessEnvironment fresh = environment(m_pos.password());
    fresh.insert("XDG_CONFIG_HOME", config.path());
    const QStringList arguments
        = {"--pos", m_pos.host() + ':' + m_pos.portText(), "--pos-user", m_pos.user(), "status"};
    const QString fingerprint = m_pos.hostKeyFingerprint();

    // Refused, with the key to check named.
    CliRun run = runCli(arguments, 60000, fresh);
    QVERIFY2(run.exitCode == 2, qPrintable(run.describe()));
    QVERIFY2(run.err.join('\n').contains("--pos-hostkey " + fingerprint),
             qPrintable(run.describe()));
    QVERIFY(!QFileInfo::exists(config.filePath("quorvan/known_hosts")));

    // The checked fingerprint is trusted and kept.
    run = runCli(QStringList {"--pos-hostkey", fingerprint} + arguments, 60000, fresh);
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY(QFileInfo::exists(config.filePath("quorvan/known_hosts")));
}

void TestCliPos::badPosOptions_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("user with a blank") << QStringList {"--pos-user", "a b"};
    QTest::newRow("user that is an option") << QStringList {"--pos-user", "-oProxyCommand=x"};
    QTest::newRow("host key that is no fingerprint") << QStringList {"--pos-hostkey", "abc"};
}

void TestCliPos::badPosOptions()
{
    // Bad usage, found before any login, even with the password at hand.
    QFETCH(QStringList, options);
    const CliRun run = runCli(QStringList {"--pos", m_pos.host() + ':' + m_pos.portText()} + options
                                  + QStringList {"status"},
                              60000, environment(m_pos.password()));
    QVERIFY2(run.exitCode == 64, qPrintable(run.describe()));
    QCOMPARE(run.err.size(), 1);
}

QStringList TestCliPos::posArguments() const
{
    return {"--pos", m_pos.host() + ':' + m_pos.portText(), "--pos-user", m_pos.user()};
}

void TestCliPos::signalledUpload_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGKILL: the next connection starts it") << int(SIGKILL);
}

void TestCliPos::signalledUpload()
{
    QFETCH(int, signalNumber);
    // Part 2 is never answered: the upload waits there with the cash program stopped.
    delete m_sim;
    m_sim = new KktSimProcess({"--registered", "--fault", "upload-silent:2"}, kKktAddress);
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorText()));
    m_pos.clearRecords();
    const QString marker = m_dir.filePath(
        QStringLiteral("data/pos-service-stopped-%1-%2").arg(m_pos.host(), m_pos.portText()));
    QVERIFY(!QFileInfo::exists(marker));
    const QString firmware = m_dir.filePath("fw.bin");
    QFile file(firmware);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(image(2500)) == 2500);
    file.close();

    QProcess cli;
    cli.setProcessEnvironment(environment(m_pos.password()));
    cli.setStandardInputFile(QProcess::nullDevice());
    cli.start(cliPath(), posArguments()
                             + QStringList {"firmware-upload", firmware, "--yes", "--timeout", "120"});
    QVERIFY(m_sim->waitForLine(QStringLiteral("no answer to part 2 [fault upload-silent]"), 30000));
    QCOMPARE(m_pos.serviceLog(), QStringList {"zebclient stop"});
    QVERIFY(QFileInfo::exists(marker));

    ::kill(pid_t(cli.processId()), signalNumber);
    QVERIFY(cli.waitForFinished(60000));
    if (signalNumber != SIGKILL) {
        // Started again before the CLI ended, and the marker gone with the stop it marked.
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 128 + signalNumber);
        QCOMPARE(m_pos.serviceLog(), QStringList({"zebclient stop", "zebclient start"}));
        QVERIFY(!QFileInfo::exists(marker));
        return;
    }

    // Nothing could catch it: the cash program stays stopped, the marker says so.
    QCOMPARE(cli.exitStatus(), QProcess::CrashExit);
    QCOMPARE(m_pos.serviceLog(), QStringList {"zebclient stop"});
    QVERIFY(QFileInfo::exists(marker));
    // Its tunnel ends with it; then the next connection to this POS starts the cash program.
    QTRY_VERIFY_WITH_TIMEOUT(canBind(6667), 20000);
    CliRun run = runCli(posArguments() + QStringList {"status"}, 60000,
                        environment(m_pos.password()));
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QCOMPARE(run.err,
             QStringList {QStringLiteral("quorvan-cli: pos:%1:%2: the POS cash program, left "
                                         "stopped by an interrupted firmware upload, is started "
                                         "again")
                              .arg(m_pos.host(), m_pos.portText())});
    QCOMPARE(m_pos.serviceLog(), QStringList({"zebclient stop", "zebclient start"}));
    QVERIFY(!QFileInfo::exists(marker));
    // Once.
    run = runCli(posArguments() + QStringList {"status"}, 60000, environment(m_pos.password()));
    QVERIFY2(run.exitCode == 0 && run.err.isEmpty(), qPrintable(run.describe()));
    QCOMPARE(m_pos.serviceLog().size(), 2);
}

QTEST_GUILESS_MAIN(TestCliPos)
#include "tst_clipos.moc"
