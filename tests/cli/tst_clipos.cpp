// quorvan-cli through the fake POS: SSH login, port forward to kktsim, the password from
// the environment.
#include "clirun.h"
#include "kktsimprocess.h"
#include "posfixture.h"

#include <QTemporaryDir>
#include <QtTest>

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

private:
    QProcessEnvironment environment(const QString &password) const;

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
    m_sim = new KktSimProcess({"--quiet", "--registered"}, QStringLiteral("127.0.0.2:6667"));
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

QTEST_GUILESS_MAIN(TestCliPos)
#include "tst_clipos.moc"
