// quorvan-cli fleet with a register behind the fake POS: the pos: line is polled through the
// SSH login and port forward with the user and password of the credentials file, next to a
// register reached directly; a POS whose link is down or that refuses the login is unreachable
// and the others are still polled.
#include "clirun.h"
#include "kktsimprocess.h"
#include "posfixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The POS reports 127.0.0.2 as the KKT's PPP address; its forward ends at port 6667 there.
const QString kBehindThePos = QStringLiteral("127.0.0.2:6667");
// The two factory numbers differ, so a value read from the wrong register shows up in the
// comparisons of posLinePolled.
const QString kPosKkt = QStringLiteral("0010312345670777");
const QString kDirectKkt = QStringLiteral("0010312345670001");

// Gives an empty object when no row has the name, so a missing register fails the comparisons that
// follow instead of being read out of range.
QJsonObject rowNamed(const QJsonArray &rows, const QString &name)
{
    for (const QJsonValue &row : rows) {
        if (row.toObject().value(QStringLiteral("name")).toString() == name)
            return row.toObject();
    }
    return QJsonObject();
}

} // namespace

class TestCliFleetPos : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void posLinePolled_data();
    void posLinePolled();

private:
    QTemporaryDir m_dir;
    PosFixture m_pos;
    // Both stay null when initTestCase skips, and deleting a null pointer does nothing.
    KktSimProcess *m_behindThePos = nullptr;
    KktSimProcess *m_direct = nullptr;
};

void TestCliFleetPos::initTestCase()
{
    // A skip here skips every test function, but Qt still runs cleanupTestCase afterwards.
    if (!m_pos.load())
        QSKIP(qPrintable(m_pos.skipReason()));
    m_pos.resetControls();
    // The known hosts go under the directory that posLinePolled hands to the CLI as
    // XDG_CONFIG_HOME; the two paths must stay the same.
    QVERIFY(m_pos.writeKnownHosts(m_dir.filePath("config")));
    m_behindThePos = new KktSimProcess(
        {"--quiet", "--registered", "--factory-number", kPosKkt, "--state", m_dir.filePath("pos")},
        kBehindThePos);
    QVERIFY2(m_behindThePos->start(), qPrintable(m_behindThePos->errorText()));
    m_direct = new KktSimProcess({"--quiet", "--registered", "--factory-number", kDirectKkt,
                                  "--state", m_dir.filePath("d")});
    QVERIFY2(m_direct->start(), qPrintable(m_direct->errorText()));
}

void TestCliFleetPos::cleanupTestCase()
{
    delete m_behindThePos;
    delete m_direct;
    // Asked again because this also runs after a skipped initTestCase.
    if (m_pos.load())
        m_pos.resetControls();
}

void TestCliFleetPos::cleanup()
{
    // Runs after each data row, so the empty PPP peer of one row is not left for the next.
    m_pos.resetControls();
}

void TestCliFleetPos::posLinePolled_data()
{
    QTest::addColumn<QString>("pppPeer");
    QTest::addColumn<bool>("rightPassword");
    QTest::addColumn<bool>("posReachable");

    QTest::newRow("through the POS") << "127.0.0.2" << true << true;
    // An empty peer stands for the link being down; the password is right, so the login itself
    // succeeds and the command log must not be empty.
    QTest::newRow("the POS's PPP link down") << "" << true << false;
    QTest::newRow("the POS refuses the password") << "127.0.0.2" << false << false;
}

void TestCliFleetPos::posLinePolled()
{
    QFETCH(QString, pppPeer);
    QFETCH(bool, rightPassword);
    QFETCH(bool, posReachable);
    m_pos.setPppPeer(pppPeer);
    // The command log is checked at the end, so it must hold this row's commands and not those of
    // the row before.
    m_pos.clearRecords();

    const QString pos = m_pos.host() + ':' + m_pos.portText();
    const QString password = rightPassword ? m_pos.password() : QStringLiteral("not-the-password");
    const QString credentials = m_dir.filePath("credentials");
    QFile file(credentials);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The permissions are narrowed while the file is still empty, before the password is written
    // to it.
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    file.write(
        QStringLiteral("# the shop's POS\n%1 %2 %3\n").arg(pos, m_pos.user(), password).toUtf8());
    file.close();
    const QString fleet = m_dir.filePath("fleet.txt");
    QFile list(fleet);
    QVERIFY(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The direct register comes second, so it is polled after a POS that may have failed. The
    // later arg(port) fills %3, the lowest placeholder left.
    list.write(QStringLiteral("pos:%1 name=shop7 shop=7\ntcp:%2:%3 name=direct\n")
                   .arg(pos, m_direct->host())
                   .arg(m_direct->port())
                   .toUtf8());
    list.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
    environment.insert("QUORVAN_DATA_DIR", m_dir.filePath("data"));
    // With an inherited password variable removed, the credentials file is what supplies the
    // password.
    environment.remove("QUORVAN_POS_PASSWORD");
    const CliRun run
        = runCli({"fleet", fleet, "--credentials", credentials, "--json"}, 120000, environment);
    // One unreachable register makes the exit code 2, even though the other one answered.
    QVERIFY2(run.exitCode == (posReachable ? 0 : 2), qPrintable(run.describe()));
    QVERIFY(!run.outText.contains(m_pos.password()));
    QVERIFY(!run.err.join('\n').contains(m_pos.password()));

    const QJsonArray rows = run.json().value("registers").toArray();
    // An unreachable register keeps its row, with its connection and labels.
    QCOMPARE(rows.size(), 2);
    const QJsonObject shop = rowNamed(rows, "shop7");
    QCOMPARE(shop.value("connection").toString(), "pos:" + pos);
    QCOMPARE(shop.value("labels").toObject().value("shop").toString(), "7");
    QCOMPARE(shop.value("reachable").toBool(), posReachable);
    // An absent key reads as an empty string, so the unreachable POS passes with the number
    // missing or empty.
    QCOMPARE(shop.value("kktFactoryNumber").toString(), posReachable ? kPosKkt : QString());
    const QJsonObject direct = rowNamed(rows, "direct");
    QCOMPARE(direct.value("reachable").toBool(), true);
    QCOMPARE(direct.value("kktFactoryNumber").toString(), kDirectKkt);

    // With the login the POS was asked for its link; refused, it ran nothing.
    QCOMPARE(!m_pos.commandLog().isEmpty(), rightPassword);
}

QTEST_GUILESS_MAIN(TestCliFleetPos)
#include "tst_clifleetpos.moc"
