#include "cxmlprotocolclient.h"
#include "echoserver.h"
#include "kktsimprocess.h"
#include "logger.h"
#include "posfixture.h"
#include "sshtunnel.h"
#include "zebarmrequest.h"
#include "zebarmresponse.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// Running ppp_connect processes started by this test process.
QList<qint64> ourClientPids()
{
    QList<qint64> pids;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        // Entries that are not process numbers convert to 0 and are skipped. A process may also
        // end between the listing and the open, which then fails and is skipped too.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (entry.toLongLong() <= 0 || !stat.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(stat.readAll());
        // The second field of stat is the program name in parentheses: "812 (ppp_connect) S 77
        // ..." gives "ppp_connect" here.
        const QString name = text.section(QLatin1Char('('), 1).section(QLatin1Char(')'), 0, 0);
        // Cutting after the last parenthesis keeps the field positions right whatever the name
        // contains. In the example above rest becomes "S", "77" and so on.
        const QStringList rest
            = text.section(QLatin1Char(')'), -1).simplified().split(QLatin1Char(' '));
        // rest: state, ppid, ...; zombies are already dead.
        if (name == QLatin1String("ppp_connect") && rest.size() > 1 && rest[0] != QLatin1String("Z")
            && rest[1].toLongLong() == ::getpid())
            pids.append(entry.toLongLong());
    }
    // The order is that of the directory listing, so two results can be compared directly as long
    // as the same processes run.
    return pids;
}

// Tells whether the port is free by listening on it for a moment. The server is local, so the port
// is released again on return.
bool canBind(const QString &address, quint16 port)
{
    QTcpServer server;
    return server.listen(QHostAddress(address), port);
}

} // namespace

// The tunnel operations against the fake POS, with the real client.
class TestSshTunnel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void posHostValidation_data();
    void posHostValidation();
    void clientOutputText_data();
    void clientOutputText();
    void clientFailure_data();
    void clientFailure();
    void refusesBadPosAddressWithoutStartingClient_data();
    void refusesBadPosAddressWithoutStartingClient();
    void loggedCommandLineHidesThePassword_data();
    void loggedCommandLineHidesThePassword();
    void extractionIsPrivatePerRun();

    void startDetectsAddressAndForwards_data();
    void startDetectsAddressAndForwards();
    void kktRequestThroughTunnel();
    void startReportsClientFailure();
    void connectingTwiceLeavesOneClient();
    void hostKeys_data();
    void hostKeys();
    void clientEnvironment();
    void ping_data();
    void ping();
    void serviceCommandReachesPos();

private:
    bool requirePos();
    // What the tunnel logged since this test function (or row) began.
    QString logText() const;

    // Starts and controls the fake POS, and keeps the records of what reached it.
    PosFixture m_pos;
    // Stays false when the fixture could not be loaded, which turns the POS tests into skips
    // instead of failures.
    bool m_posLoaded = false;
    // Byte offset in the log file, not a line count; logText() reads from here to the end.
    qint64 m_logMark = 0;
    QTemporaryDir m_temp;
    // Shared by the tests, so a setting that init() does not renew has to be put back by the test
    // that changes it.
    SshTunnel m_tunnel;
};

// Runs once before the tests. The configuration folder is set in this process's environment, from
// which child processes take theirs, and the log goes to the temporary folder so that logText()
// sees just this run.
void TestSshTunnel::initTestCase()
{
    QVERIFY(m_temp.isValid());
    qputenv("XDG_CONFIG_HOME", m_temp.filePath(QStringLiteral("config")).toUtf8());
    Logger::instance().setFilePatternAndTimeFormat(Logger::defaultFilePattern(m_temp.path()),
                                                   QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"));
    // A fixture that fails to load is no error here: the tests without a POS still run, and
    // requirePos() reports the reason for the others.
    m_posLoaded = m_pos.load();
    // The POS's key is known, as after the operator accepted it once.
    if (m_posLoaded)
        QVERIFY(m_pos.writeKnownHosts(m_temp.filePath(QStringLiteral("config"))));
}

// Runs before each test function and each data row. It renews what tests replace on the shared
// tunnel, such as the wrong password in startReportsClientFailure() or the script in
// clientEnvironment().
void TestSshTunnel::init()
{
    // A log file that does not exist yet has size 0, so the mark then covers the whole file.
    m_logMark = QFileInfo(Logger::instance().currentFilePath()).size();
    m_tunnel.setClientPath(QStringLiteral(PPP_CONNECT_PATH));
    if (m_posLoaded) {
        m_pos.resetControls();
        m_pos.clearRecords();
        m_tunnel.setCredentials(m_pos.user(), m_pos.password());
    }
}

// QtTest calls this after a failed test too, so a client left running by an early return does not
// hold the local port in the next test.
void TestSshTunnel::cleanup()
{
    m_tunnel.stop_ppp_connection();
}

// Records the skip and returns false. qSkip() by itself does not leave the test function, so
// callers must return when this is false.
bool TestSshTunnel::requirePos()
{
    if (!m_posLoaded)
        QTest::qSkip(qPrintable(m_pos.skipReason()), __FILE__, __LINE__);
    return m_posLoaded;
}

QString TestSshTunnel::logText() const
{
    // The file is opened anew at each call, so text appended since the last call is included.
    QFile file(Logger::instance().currentFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    file.seek(m_logMark);
    return QString::fromUtf8(file.readAll());
}

void TestSshTunnel::posHostValidation_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("valid");

    QTest::newRow("IPv4 address") << "192.168.10.20" << true;
    QTest::newRow("host name") << "pos-01.shop.local" << true;
    QTest::newRow("single label") << "localhost" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("option") << "-oProxyCommand=touch /tmp/x" << false;
    QTest::newRow("blank and option") << "10.0.0.1 -p 2" << false;
    QTest::newRow("shell characters") << "pos;reboot" << false;
    QTest::newRow("octet above 255") << "999.1.1.1" << false;
    QTest::newRow("three octets") << "10.0.1" << false;
    QTest::newRow("label starting with a hyphen") << "pos.-x" << false;
    QTest::newRow("user part") << "root@pos" << false;
    QTest::newRow("IPv4 address and a line feed") << "10.0.0.1\n" << false;
    QTest::newRow("host name and a line feed") << "pos-01\n" << false;
    // The C library reads a leading zero as octal: 010 would be 8.
    QTest::newRow("octet with a leading zero") << "192.168.1.010" << false;
    QTest::newRow("octet 00") << "10.00.0.1" << false;
    QTest::newRow("zero octets") << "0.0.0.0" << true;
    QTest::newRow("octets 100 and 255") << "100.255.199.250" << true;
}

void TestSshTunnel::posHostValidation()
{
    QFETCH(QString, host);
    // QTEST compares the result with the "valid" column of the current row.
    QTEST(SshTunnel::isValidPosHost(host), "valid");
}

void TestSshTunnel::clientOutputText_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("text");

    QTest::newRow("address and line feed") << QByteArray("10.64.64.2\n") << "10.64.64.2";
    QTest::newRow("blanks and lines removed") << QByteArray(" 10.64. 64.2 \n\n") << "10.64.64.2";
    QTest::newRow("cut at the first NUL") << QByteArray("10.0.0.1\0 9.9.9.9", 18) << "10.0.0.1";
    QTest::newRow("empty") << QByteArray() << "";
    QByteArray flood(SshTunnel::maxClientOutput - 4, ' ');
    QTest::newRow("only the first 4096 bytes read") << flood + "10.1.2.3"
                                                    << "10.1";
    QTest::newRow("a flood of output")
        << QByteArray(1 << 20, 'x') << QString(SshTunnel::maxClientOutput, QLatin1Char('x'));
}

void TestSshTunnel::clientOutputText()
{
    QFETCH(QByteArray, output);
    QTEST(SshTunnel::clientOutputText(output), "text");
}

void TestSshTunnel::clientFailure_data()
{
    QTest::addColumn<QByteArray>("errorOutput");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("unknownHostKey");

    const QByteArray refusal
        = "ppp_connect: host key for [127.0.0.1]:2222 is not known: ssh-ed25519 "
          "SHA256:0Vb1m4rDqg0T9yc3Uz5bRbw3f2XwqkXbfJm8Y2Qm1Zs; check it and pass -hostkey with "
          "its fingerprint to trust it\n";
    QTest::newRow("the client's refusal of an unknown key")
        << refusal << QString::fromLatin1(refusal.trimmed())
        << "SHA256:0Vb1m4rDqg0T9yc3Uz5bRbw3f2XwqkXbfJm8Y2Qm1Zs";
    QTest::newRow("last non-blank line, ends of CRLF trimmed")
        << QByteArray("first\r\nppp_connect: refused\r\n \t \n\n") << "ppp_connect: refused"
        << "";
    QTest::newRow("a remote line that looks like a refusal")
        << QByteArray("host key for x is not known: ssh-rsa SHA256:AAAA; so trust it\n")
        << "host key for x is not known: ssh-rsa SHA256:AAAA; so trust it"
        << "";
    QTest::newRow("an older refusal above the last line")
        << refusal + "ppp_connect: connection lost\n"
        << "ppp_connect: connection lost"
        << "";
    QTest::newRow("terminal escapes and controls replaced")
        << QByteArray("bad \x1b[2J\x07 pos\tline\x7f\n")
        << QStringLiteral("bad \uFFFD[2J\uFFFD pos line\uFFFD") << "";
    QTest::newRow("a line separator replaced")
        << QByteArray("one\xe2\x80\xa8two") << QStringLiteral("one\uFFFDtwo") << "";
    QTest::newRow("a NUL of the remote output before the client's line")
        << QByteArray("remote\0output\n", 14) + refusal << QString::fromLatin1(refusal.trimmed())
        << "SHA256:0Vb1m4rDqg0T9yc3Uz5bRbw3f2XwqkXbfJm8Y2Qm1Zs";
    QTest::newRow("nothing") << QByteArray() << ""
                             << "";
    QTest::newRow("only the last 4096 bytes read")
        << refusal + "tail " + QByteArray(SshTunnel::maxClientOutput - 5, 'y')
        << QString(SshTunnel::maxClientOutput, QLatin1Char('y')).replace(0, 5, "tail ").trimmed()
        << "";
}

void TestSshTunnel::clientFailure()
{
    QFETCH(QByteArray, errorOutput);
    const SshTunnel::ClientFailure failure = SshTunnel::clientFailure(errorOutput);
    QTEST(failure.reason, "reason");
    QTEST(failure.unknownHostKey, "unknownHostKey");
}

// Each row spoils one of the three values and keeps the other two valid, so a refusal can be
// traced to that value.
void TestSshTunnel::refusesBadPosAddressWithoutStartingClient_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("user");

    QTest::newRow("option as address") << "-oProxyCommand=x"
                                       << "22"
                                       << "root";
    QTest::newRow("port 0") << "127.0.0.1"
                            << "0"
                            << "root";
    // One above the largest 16-bit port; cut down to 16 bits it would turn into 0.
    QTest::newRow("port 65536") << "127.0.0.1"
                                << "65536"
                                << "root";
    QTest::newRow("port with a command") << "127.0.0.1"
                                         << "22 ls"
                                         << "root";
    QTest::newRow("empty port") << "127.0.0.1"
                                << ""
                                << "root";
    QTest::newRow("user that is an option") << "127.0.0.1"
                                            << "22"
                                            << "-L1:h:1";
    QTest::newRow("port and a line feed") << "127.0.0.1"
                                          << "22\n"
                                          << "root";
    QTest::newRow("user and a line feed") << "127.0.0.1"
                                          << "22"
                                          << "root\n";
    QTest::newRow("empty user") << "127.0.0.1"
                                << "22"
                                << "";
}

void TestSshTunnel::refusesBadPosAddressWithoutStartingClient()
{
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, user);

    // A client that leaves a mark when it is started at all.
    const QString mark = m_temp.filePath(QStringLiteral("started"));
    // The script and the mark lie in the folder shared by all rows; the script is written again
    // for each of them.
    const QString fake = m_temp.filePath(QStringLiteral("marking-client"));
    QFile script(fake);
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(mark).toUtf8());
    // Closing writes out the buffer and must come before a start, as Linux refuses to execute a
    // file that is still open for writing.
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Removes a mark from an earlier row, which would otherwise fail this one.
    QFile::remove(mark);

    // A tunnel of its own, so the bad user name never reaches the shared one.
    SshTunnel tunnel;
    tunnel.setClientPath(fake);
    tunnel.setCredentials(user, QStringLiteral("secret"));
    QVERIFY(!tunnel.start_ppp_connection(host, port));
    // The status begins with the same Russian word for "invalid" whether the address, the port or
    // the user is at fault.
    QVERIFY2(tunnel.statusText().startsWith(QStringLiteral("Недопустимый")),
             qPrintable(tunnel.statusText()));
    QVERIFY(!tunnel.pingKKTthroughPOS(host, port));
    QVERIFY(!tunnel.controlPosService(host, port, true));
    QVERIFY(!tunnel.isTunnelActive());
    QVERIFY(!QFile::exists(mark));
}

// Passwords shorter than, as long as and longer than the mask of eight asterisks. A mask that
// followed the length would show 1 or 20 of them and fail the match.
void TestSshTunnel::loggedCommandLineHidesThePassword_data()
{
    QTest::addColumn<QString>("password");

    // A character that the rest of the log is not expected to hold, so that finding it means the
    // password leaked.
    QTest::newRow("one character") << "§";
    QTest::newRow("eight characters") << "s3cret!!";
    QTest::newRow("twenty characters") << "s3cret-s3cret-s3cret";
}

void TestSshTunnel::loggedCommandLineHidesThePassword()
{
    QFETCH(QString, password);

    // A client that fails at once: only the logged command line matters here.
    SshTunnel tunnel;
    // Exits at once with a failure code and ignores its arguments, so start_ppp_connection()
    // returns false without a POS.
    tunnel.setClientPath(QStringLiteral("/bin/false"));
    tunnel.setCredentials(QStringLiteral("root"), password);
    QVERIFY(!tunnel.start_ppp_connection(QStringLiteral("127.0.0.1"), QStringLiteral("22")));
    const QString log = logText();
    // Neither the password nor its length shows.
    QVERIFY2(log.contains(QStringLiteral("/bin/false -zm -pw ******** root@127.0.0.1 -P 22 \"")),
             qPrintable(log));
    QVERIFY(!log.contains(password));
}

// Checks the whole life of an extracted client: a separate path for each instance, owner-only
// permissions, a file that runs, and removal of both file and folder.
void TestSshTunnel::extractionIsPrivatePerRun()
{
    SshTunnel first;
    SshTunnel second;
    QVERIFY(first.extractClient());
    QVERIFY(second.extractClient());
    // Kept as a copy, because clientPath() is empty after removeClient() and the path is still
    // needed to look for leftovers.
    const QString path = first.clientPath();
    const QFileInfo file(path);
    const QFileInfo dir(file.path());

    // Two instances never share a client, and nobody else can touch either.
    QVERIFY(path != second.clientPath());
    QCOMPARE(file.fileName(), QStringLiteral("ppp_connect.exe"));
    QVERIFY(dir.path() == QDir::tempPath() || dir.absolutePath().startsWith(QDir::tempPath()));
    // The six permission bits outside the owner's. Masking with them must leave 0 for the folder
    // as well as for the file.
    const auto groupOrOther = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
        | QFileDevice::ExeOther;
    QCOMPARE(int(dir.permissions() & groupOrOther), 0);
    QCOMPARE(int(file.permissions() & groupOrOther), 0);
    QVERIFY(file.permissions().testFlag(QFileDevice::ExeOwner));

    QProcess process;
    // Running the file proves that its contents and execute bit survived the extraction; the
    // embedded test client repeats its argument.
    process.start(path, {QStringLiteral("-zm")});
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.readAllStandardOutput(), QByteArray("fake client -zm\n"));

    first.removeClient();
    QVERIFY(!QFile::exists(path));
    // The folder was made for this one client, so it has to go with it, while the second
    // instance's client stays in place.
    QVERIFY(!QFileInfo::exists(file.path()));
    QVERIFY(first.clientPath().isEmpty());
    QVERIFY(QFile::exists(second.clientPath()));
    second.removeClient();

    // A resource that does not exist must make the extraction fail and leave no path that a later
    // start could use.
    SshTunnel missing;
    QVERIFY(!missing.extractClient(QStringLiteral(":/ppp/no-such-client")));
    QVERIFY(missing.clientPath().isEmpty());
}

void TestSshTunnel::startDetectsAddressAndForwards_data()
{
    QTest::addColumn<QString>("pppPeer");
    QTest::addColumn<bool>("started");

    QTest::newRow("KKT at 127.0.0.2") << "127.0.0.2" << true;
    QTest::newRow("KKT at 127.0.0.3") << "127.0.0.3" << true;
    QTest::newRow("ppp interface down") << "" << false;
    QTest::newRow("peer that is not an address") << "kkt.local" << false;
    QTest::newRow("peer with a port") << "127.0.0.2:22" << false;
    QTest::newRow("peer with a leading zero") << "127.0.0.02" << false;
}

// Follows a start from the address query to data passing through the forward. For the unusable
// peers it checks that the start fails, the reason is logged and no client remains.
void TestSshTunnel::startDetectsAddressAndForwards()
{
    if (!requirePos())
        return;
    QFETCH(QString, pppPeer);
    QFETCH(bool, started);
    m_pos.setPppPeer(pppPeer);
    // The KKT's protocol port on the address the POS reports.
    EchoServer kkt;
    // Only the good rows have an address to listen on. The server has to be up before the round
    // trips below go through the tunnel.
    if (started)
        QVERIFY(kkt.listen(pppPeer, SshTunnel::kktPort));

    QCOMPARE(m_tunnel.start_ppp_connection(m_pos.host(), m_pos.portText()), started);
    QVERIFY(m_pos.commandLog().contains(SshTunnel::addressQueryCommand()));
    const QString log = logText();
    // The reported text is logged as received, so rows with an unusable peer must show it too.
    QVERIFY(log.contains(QStringLiteral("KKT PPP IP Address - detected: \"%1\"").arg(pppPeer)));
    // The logged command line shows the mask only.
    QVERIFY(log.contains(QStringLiteral("-pw ******** ")));
    QVERIFY(!log.contains(m_pos.password()));
    if (!started) {
        QVERIFY(log.contains(QStringLiteral("KKT PPP IP Address - is empty")));
        QVERIFY(!m_tunnel.isTunnelActive());
        QVERIFY(ourClientPids().isEmpty());
        return;
    }

    // Neither the password nor anything but "-" follows -pw in the process list.
    const QList<qint64> pids = ourClientPids();
    QCOMPARE(pids.size(), 1);
    // The kernel separates the arguments in this file with NUL bytes, hence the split into a list
    // that can be searched for whole arguments.
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pids.first()));
    QVERIFY(cmdline.open(QIODevice::ReadOnly));
    const QList<QByteArray> argv = cmdline.readAll().split('\0');
    QVERIFY(!argv.contains(m_pos.password().toUtf8()));
    QVERIFY(argv.contains(QStringLiteral("6667:%1:6667").arg(pppPeer).toUtf8()));

    // The forward needs the login first; give it the time the window waits too.
    // A refused connect returns at once: bounded by time, as a loaded machine starts it late.
    QByteArray back;
    const QDeadlineTimer deadline(20000);
    for (;;) {
        back = EchoServer::roundTrip(QStringLiteral("127.0.0.1"), SshTunnel::kktPort, "hello KKT");
        if (back == "hello KKT" || deadline.hasExpired())
            break;
        QTest::qWait(100);
    }
    // After the deadline this fails with whatever the last attempt returned, which helps more than
    // a bare timeout.
    QCOMPARE(back, QByteArray("hello KKT"));
}

// Sends a real protocol request through the forward to a simulated KKT and reads the answer.
void TestSshTunnel::kktRequestThroughTunnel()
{
    if (!requirePos())
        return;
    KktSimProcess sim(QStringList(), QStringLiteral("127.0.0.2:%1").arg(SshTunnel::kktPort));
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    QVERIFY(m_tunnel.start_ppp_connection(m_pos.host(), m_pos.portText()));
    QVERIFY(m_tunnel.pingKKTthroughPOS(m_pos.host(), m_pos.portText()));

    // As the window sends in this mode: to the local end of the forward.
    CXMLProtocolClient client;
    client.setPeerLocalDefault();
    client.setResponseRootName(ofdfnarm::ZebArmResponse().rootName());
    // Connected before the request is sent, so that the answer cannot arrive unseen.
    QSignalSpy answers(&client, &CXMLProtocolClient::answerReady);
    ofdfnarm::ZebArmRequest request;
    request.setCommandCode(2);
    QVERIFY2(client.sendRequest(request.toByteArray()), qPrintable(client.statusText()));
    QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 1, 10000);

    ofdfnarm::ZebArmResponse response;
    response.fromString(QString::fromUtf8(answers.first().first().toByteArray()));
    // An answer carries the request's code plus one: 2 is answered by 3.
    QCOMPARE(response.commandCode(), 3u);
    QCOMPARE(response.m_result, 0);
    client.disconnectFromHost();
}

// A wrong password must give a false result, a status the operator can read, and no client left
// behind.
void TestSshTunnel::startReportsClientFailure()
{
    if (!requirePos())
        return;
    // Only this test uses the wrong password; init() sets the right one again before the next.
    m_tunnel.setCredentials(m_pos.user(), QStringLiteral("not the password"));
    QVERIFY(!m_tunnel.start_ppp_connection(m_pos.host(), m_pos.portText()));
    // The client's own reason, for the connection page.
    QVERIFY2(m_tunnel.statusText().contains(QStringLiteral("Permission denied")),
             qPrintable(m_tunnel.statusText()));
    QVERIFY(logText().contains(QStringLiteral("KKT PPP IP Address - is empty")));
    QVERIFY(!m_tunnel.isTunnelActive());
    QVERIFY(ourClientPids().isEmpty());
}

void TestSshTunnel::connectingTwiceLeavesOneClient()
{
    if (!requirePos())
        return;
    QVERIFY(m_tunnel.start_ppp_connection(m_pos.host(), m_pos.portText()));
    const QList<qint64> first = ourClientPids();
    QCOMPARE(first.size(), 1);

    // A second start while the tunnel runs is refused and starts nothing.
    QVERIFY(!m_tunnel.start_ppp_connection(m_pos.host(), m_pos.portText()));
    // The same process number shows that the running client was neither replaced nor joined by
    // another.
    QCOMPARE(ourClientPids(), first);

    // As the window connects: stop, then start.
    m_tunnel.stop_ppp_connection();
    QVERIFY(!m_tunnel.isTunnelActive());
    QVERIFY(ourClientPids().isEmpty());
    QVERIFY(m_tunnel.start_ppp_connection(m_pos.host(), m_pos.portText()));
    const QList<qint64> second = ourClientPids();
    QCOMPARE(second.size(), 1);
    // A different process number proves a new client, not the old one still running.
    QVERIFY(second != first);

    // Stopping kills the client and frees the local port.
    m_tunnel.stop_ppp_connection();
    QVERIFY(ourClientPids().isEmpty());
    // Retried, because the port may become free slightly after the process is gone.
    QTRY_VERIFY(canBind(QStringLiteral("127.0.0.1"), SshTunnel::kktPort));
}

// Without known hosts the key is new to the client; with changedKey the file holds a different key
// for this POS.
void TestSshTunnel::hostKeys_data()
{
    QTest::addColumn<bool>("knownHosts");
    QTest::addColumn<bool>("changedKey");
    QTest::newRow("unknown key") << false << false;
    QTest::newRow("changed key") << true << true;
}

// Each row tries twice, first without consent and then with the offered fingerprint accepted.
// Consent helps only where no key was known before.
void TestSshTunnel::hostKeys()
{
    if (!requirePos())
        return;
    QFETCH(bool, knownHosts);
    QFETCH(bool, changedKey);
    // A fresh folder, so the key stored by initTestCase() is not found.
    QTemporaryDir config;
    if (knownHosts)
        QVERIFY(m_pos.writeKnownHosts(config.path(), changedKey));
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const QString fingerprint = m_pos.hostKeyFingerprint();

    // Refused before any command reaches the POS, the offered key named.
    QVERIFY(!m_tunnel.start_ppp_connection(m_pos.host(), m_pos.portText()));
    QVERIFY2(m_tunnel.statusText().contains(fingerprint), qPrintable(m_tunnel.statusText()));
    // The fingerprint is offered for acceptance only when the key is unknown; for a changed key
    // this stays empty.
    QCOMPARE(m_tunnel.unknownHostKey(), changedKey ? QString() : fingerprint);
    QVERIFY(m_pos.commandLog().isEmpty());

    // The key the operator accepted opens a new POS; a changed key stays refused.
    m_tunnel.setAcceptedHostKey(fingerprint);
    QCOMPARE(m_tunnel.start_ppp_connection(m_pos.host(), m_pos.portText()), !changedKey);
    QCOMPARE(m_pos.commandLog().contains(SshTunnel::addressQueryCommand()), !changedKey);
    if (changedKey)
        QVERIFY2(m_tunnel.statusText().contains(QStringLiteral("has changed")),
                 qPrintable(m_tunnel.statusText()));
    m_tunnel.stop_ppp_connection();
    // init() does not clear the accepted key, so it is withdrawn here before other tests use the
    // tunnel.
    m_tunnel.setAcceptedHostKey(QString());
    qputenv("XDG_CONFIG_HOME", savedConfig);
}

// Checks that the client does not inherit a password variable from this process and does receive
// this process's number.
void TestSshTunnel::clientEnvironment()
{
    // A stand-in client that shows what it was given.
    const QString client = m_temp.filePath(QStringLiteral("envclient.sh"));
    QFile script(client);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // In the shell "${NAME-unset}" gives "unset" only if the variable does not exist, so an empty
    // value would be told apart from a missing one.
    script.write("#!/bin/sh\necho \"password=${QUORVAN_POS_PASSWORD-unset} "
                 "parent=$QUORVAN_PARENT_PID\"\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Set in the parent on purpose: the client would see "secret" if the environment were passed
    // on unchanged.
    qputenv("QUORVAN_POS_PASSWORD", "secret");
    m_tunnel.setClientPath(client);

    QString output;
    QVERIFY(m_tunnel.processRunAndGetOutput({QStringLiteral("-zm")}, 5000, output));
    qunsetenv("QUORVAN_POS_PASSWORD");
    // The script prints a blank between the two parts and a line feed at the end; the expected
    // text has neither, as the output comes back without white space.
    QCOMPARE(output,
             QStringLiteral("password=unsetparent=%1").arg(QCoreApplication::applicationPid()));
}

// The last row succeeds on the POS, but its delay of 3 s is longer than the wait of 1500 ms set in
// ping(), so the result is false.
void TestSshTunnel::ping_data()
{
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("delaySeconds");
    QTest::addColumn<bool>("result");

    QTest::newRow("KKT answers") << 0 << 0 << true;
    QTest::newRow("KKT does not answer") << 1 << 0 << false;
    QTest::newRow("answer later than the ping wait") << 0 << 3 << false;
}

void TestSshTunnel::ping()
{
    if (!requirePos())
        return;
    QFETCH(int, exitCode);
    QFETCH(int, delaySeconds);
    m_pos.setPing(exitCode, delaySeconds);
    m_tunnel.setPingWaitMs(1500);

    QTEST(m_tunnel.pingKKTthroughPOS(m_pos.host(), m_pos.portText()), "result");
    // The POS pinged the KKT's PPP address three times.
    QCOMPARE(m_pos.pingLog(), QStringList {QStringLiteral("-c 3 127.0.0.2")});
    // Holds for the late answer too: the client must be gone once the wait is over.
    QVERIFY(ourClientPids().isEmpty());
}

// Runs stop before start, and the service log must show them in that order; false stands for stop
// and true for start.
void TestSshTunnel::serviceCommandReachesPos()
{
    if (!requirePos())
        return;
    QVERIFY(m_tunnel.controlPosService(m_pos.host(), m_pos.portText(), false));
    QVERIFY(m_tunnel.controlPosService(m_pos.host(), m_pos.portText(), true));
    QCOMPARE(m_pos.serviceLog(),
             (QStringList {QStringLiteral("zebclient stop"), QStringLiteral("zebclient start")}));
    const QStringList commands = m_pos.commandLog();
    QVERIFY(commands.contains(SshTunnel::serviceCommand(false)));
    QVERIFY(commands.contains(SshTunnel::serviceCommand(true)));
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSshTunnel)
#include "tst_sshtunnel.moc"
