#include "echoserver.h"
#include "posfixture.h"
#include "refusedport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

struct Run
{
    // Stays -1 when the client timed out or crashed, a value that no normal exit produces.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The kernel assigns the port and the local server gives it up on return. Callers use the number
// either to listen on or as a port where a connection will be refused.
quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Socket inodes the process holds open.
QSet<QString> socketInodes(qint64 pid)
{
    QSet<QString> inodes;
    const QDir fdDir(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo &fd : fdDir.entryInfoList(QDir::Files | QDir::System)) {
        // Qt returns the link target as an absolute path, such as /proc/123/fd/socket:[4567], so
        // only the part after the last slash is kept. Dropping the eight characters of the prefix
        // and the closing bracket leaves 4567.
        const QString target = fd.symLinkTarget().section(QLatin1Char('/'), -1);
        if (target.startsWith(QLatin1String("socket:[")))
            inodes.insert(target.mid(8).chopped(1));
    }
    return inodes;
}

struct TcpEntry
{
    int localPort;
    int remotePort;
    QString inode;
    bool listening;
};

QList<TcpEntry> tcpTable()
{
    // Read in as few reads as can be: the kernel finds its place again at each read, and a
    // socket closed meanwhile (thousands linger after a benchmark) shifts it past others.
    QByteArray text;
    const int fd = ::open("/proc/net/tcp", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray chunk(8 * 1024 * 1024, Qt::Uninitialized);
    for (ssize_t got; (got = ::read(fd, chunk.data(), size_t(chunk.size()))) > 0;)
        text.append(chunk.constData(), int(got));
    ::close(fd);
    QList<TcpEntry> entries;
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 1; i < lines.size(); ++i) { // after the header
        const QStringList f = QString::fromLatin1(lines.at(i)).simplified().split(' ');
        if (f.size() < 10)
            continue;
        entries.append({f[1].section(':', 1).toInt(nullptr, 16),
                        f[2].section(':', 1).toInt(nullptr, 16), f[9],
                        f[3] == QLatin1String("0A")});
    }
    return entries;
}

// The processes on the server side of the client's SSH connection.
QList<qint64> sshdSessionPids(qint64 clientPid, int sshdPort)
{
    const QSet<QString> clientInodes = socketInodes(clientPid);
    const QList<TcpEntry> table = tcpTable();
    int clientPort = 0;
    for (const TcpEntry &e : table) {
        if (e.remotePort == sshdPort && clientInodes.contains(e.inode))
            clientPort = e.localPort;
    }
    // A closed connection of an earlier test may linger with the same ports (TIME_WAIT): it has
    // no socket, inode 0.
    QString serverInode;
    for (const TcpEntry &e : table) {
        if (clientPort && e.localPort == sshdPort && e.remotePort == clientPort
            && e.inode != QLatin1String("0"))
            serverInode = e.inode;
    }
    QList<qint64> pids;
    if (serverInode.isEmpty())
        return pids;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.toLongLong() > 0 && socketInodes(pid.toLongLong()).contains(serverInode))
            pids.append(pid.toLongLong());
    }
    return pids;
}

// The client binds its local port right after it starts; wait for that. A refused connect
// returns at once, so the wait is bounded by time, not by attempts: a loaded machine may take
// seconds to start the client.
int modeOf(const QString &path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// The client binds its local port right after it starts; wait for that. A refused connect
// returns at once, so the wait is bounded by time, not by attempts: a loaded machine may take
// seconds to start the client.
bool waitForListening(quint16 port)
{
    QDeadlineTimer deadline(20000);
    do {
        QTcpSocket socket;
        // A successful attempt is a real connection to the forward, so it also reaches the target
        // behind it.
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(1000))
            return true;
        QThread::msleep(20);
    } while (!deadline.hasExpired());
    return false;
}

// Waits until the process pid itself listens on the port, not another program that took the
// port first; false once owner (the client or the shell that started it) has ended.
bool waitForOwnListener(QProcess &owner, qint64 pid, quint16 port)
{
    QDeadlineTimer deadline(20000);
    while (owner.state() == QProcess::Running && !deadline.hasExpired()) {
        const QSet<QString> inodes = socketInodes(pid);
        for (const TcpEntry &e : tcpTable()) {
            if (e.listening && e.localPort == port && inodes.contains(e.inode))
                return true;
        }
        owner.waitForFinished(20);
    }
    return false;
}

} // namespace

// ppp_connect against a real OpenSSH server (the fake POS).
class TestPppConnect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void remoteCommand_data();
    void remoteCommand();
    void literalPassword();
    void largeOutputOnBothStreams();
    void failures_data();
    void failures();
    void unknownHostKey();
    void knownHostsFileMode_data();
    void knownHostsFileMode();
    void passwordLineTooLong();
    void endsWithItsParent();

    void forwardOneMegabyteWithHalfClose();
    void forwardParallelConnections();
    void forwardToRefusedTargetKeepsRunning();
    void forwardEndsWhenSessionDrops();

private:
    QStringList target() const
    {
        return {m_pos.user() + QLatin1Char('@') + m_pos.host(), QStringLiteral("-P"),
                m_pos.portText()};
    }
    // The order matters to callers: the first three entries are options, so index 3 is the place
    // to insert more of them ahead of the host. The "-" makes the client take the password from
    // standard input, which passwordLine() supplies.
    QStringList login() const { return QStringList {"-zm", "-pw", "-"} + target(); }
    QByteArray passwordLine() const { return m_pos.password().toUtf8() + '\n'; }
    QString knownHostsPath() const
    {
        return m_config.path() + QStringLiteral("/quorvan/known_hosts");
    }
    void seedKnownHosts() const;

    Run run(const QStringList &arguments, const QByteArray &input);
    // The local port the client forwards from, 0 if it does not.
    quint16 startForward(QProcess &process, quint16 targetPort);

    PosFixture m_pos;
    // Stands in for the user's configuration directory, so the known hosts of whoever runs the
    // tests are neither read nor changed.
    QTemporaryDir m_config;
};

void TestPppConnect::initTestCase()
{
    // A skip in initTestCase() skips all tests of the class, so a machine without the server
    // reports no failures.
    if (!m_pos.load())
        QSKIP(qPrintable(m_pos.skipReason()));
    QVERIFY(m_config.isValid());
    // The client keeps its known hosts in the per-user configuration directory.
    qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
}

void TestPppConnect::init()
{
    m_pos.resetControls();
    // A host key recorded by one test, or by one data row, would otherwise let the next one log in
    // without seeding.
    QDir(m_config.path()).removeRecursively();
    QDir().mkpath(m_config.path());
}

void TestPppConnect::seedKnownHosts() const
{
    QVERIFY(m_pos.writeKnownHosts(m_config.path()));
}

Run TestPppConnect::run(const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.start(QStringLiteral(PPP_CONNECT_PATH), arguments);
    process.write(input);
    // The client sees end of file right after the input, so a read for a missing password ends
    // instead of waiting.
    process.closeWriteChannel();
    Run result;
    // QProcess collects both streams while it waits, so a client with much output does not block
    // on a full pipe. On a timeout the result keeps its -1 and empty streams.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // exitCode() has a meaning only after a normal exit, so a crash is mapped to -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

void TestPppConnect::remoteCommand_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");

    QTest::newRow("success with output")
        << QStringList {"echo hello"} << 0 << QByteArray("hello\n") << QByteArray();
    QTest::newRow("exit status and both streams")
        << QStringList {"echo out; echo err >&2; exit 3"} << 3 << QByteArray("out\n")
        << QByteArray("err\n");
    QTest::newRow("failing command") << QStringList {"false"} << 1 << QByteArray() << QByteArray();
    // Shells use statuses above 128 for death by signal; 200 is an ordinary exit status here and
    // must arrive as it is.
    QTest::newRow("status above 127")
        << QStringList {"exit 200"} << 200 << QByteArray() << QByteArray();
    QTest::newRow("words after the host form one command")
        << QStringList {"echo", "a", "b"} << 0 << QByteArray("a b\n") << QByteArray();
    QTest::newRow("quotes and backquotes reach the remote shell unchanged")
        << QStringList {"echo `ifconfig|grep -A1 ppp | grep 'inet addr' | awk '{print $3; }' | sed "
                        "-e 's/P-t-P://'`"}
        << 0 << QByteArray("127.0.0.2\n") << QByteArray();
    QTest::newRow("remote standard input is empty")
        << QStringList {"wc -c"} << 0 << QByteArray("0\n") << QByteArray();
}

void TestPppConnect::remoteCommand()
{
    QFETCH(QStringList, command);
    seedKnownHosts();
    // The second input line must stay with the client. The "wc -c" row would count its bytes if it
    // were passed on.
    const Run r = run(login() + command, passwordLine() + "left over for the remote side\n");
    // The first mismatch ends the test, so comparing the error stream first puts the client's own
    // message into the report.
    QTEST(r.err, "err");
    QTEST(r.out, "out");
    QTEST(r.exitCode, "exitCode");
}

void TestPppConnect::literalPassword()
{
    // The older form, password on the command line, still logs in.
    seedKnownHosts();
    // Standard input is empty here, so the login can succeed only with the password from the
    // argument.
    const Run r = run(QStringList {"-zm", "-pw", m_pos.password()} + target() << "echo in", "");
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QByteArray("in\n"));
}

void TestPppConnect::largeOutputOnBothStreams()
{
    // Far more than the channel window on each stream, stderr first: a client
    // that reads one stream only stalls.
    seedKnownHosts();
    const Run r
        = run(login() << QStringLiteral("seq 1 150000 >&2; seq 1 150000; seq 150001 300000 >&2; "
                                        "exit 7"),
              passwordLine());
    // Builds the complete text expected on the error stream. Standard output gets only the numbers
    // up to 150000, which is 938895 bytes with the newlines.
    QByteArray lines;
    for (int i = 1; i <= 300000; ++i)
        lines += QByteArray::number(i) + '\n';
    // The match starts at the newline that ends 150000, and adding 1 includes it, so left(half) is
    // exactly the output of "seq 1 150000".
    const int half = lines.indexOf("\n150001\n") + 1;
    QCOMPARE(r.exitCode, 7);
    QVERIFY(r.out == lines.left(half));
    QVERIFY(r.err == lines);
}

void TestPppConnect::failures_data()
{
    // The kind selects the branch in failures(); the message is a fragment that the client's error
    // output must contain.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");

    QTest::newRow("wrong password") << "wrong password"
                                    << "Permission denied (password)";
    QTest::newRow("refused port") << "refused port"
                                  << "Connection refused";
    QTest::newRow("changed host key") << "changed host key"
                                      << "has changed, refusing to connect";
    QTest::newRow("local port in use") << "local port in use"
                                       << "Address already in use";
    QTest::newRow("no password line on standard input") << "empty stdin"
                                                        << "no password on standard input";
    QTest::newRow("forward without -N") << "no -N"
                                        << "-L needs -N";
    QTest::newRow("no password option") << "no -pw"
                                        << "no password given (-pw)";
}

void TestPppConnect::failures()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    seedKnownHosts();

    // Every case would otherwise run this command; it must not reach the POS.
    const QString marker = QStringLiteral("echo never-run-%1").arg(QTest::currentDataTag());
    QStringList arguments = login() << marker;
    QByteArray input = passwordLine();
    QTcpServer busy;
    RefusedPort refused;
    if (kind == QLatin1String("wrong password")) {
        input = "not the password\n";
    } else if (kind == QLatin1String("refused port")) {
        QVERIFY(refused.reserve());
        arguments[arguments.indexOf(QStringLiteral("-P")) + 1] = QString::number(refused.port());
    } else if (kind == QLatin1String("changed host key")) {
        QVERIFY(m_pos.writeKnownHosts(m_config.path(), true));
    } else if (kind == QLatin1String("local port in use")) {
        QVERIFY(busy.listen(QHostAddress::LocalHost, 0));
        arguments = login() << "-L" << QStringLiteral("%1:127.0.0.1:9").arg(busy.serverPort())
                            << "-N";
    } else if (kind == QLatin1String("empty stdin")) {
        input.clear();
    } else if (kind == QLatin1String("no -N")) {
        arguments = login() << "-L"
                            << "16667:127.0.0.1:9";
    } else if (kind == QLatin1String("no -pw")) {
        arguments = QStringList {"-zm"} + target() << marker;
    }

    const Run r = run(arguments, input);
    QCOMPARE(r.exitCode, 255);
    QVERIFY2(r.err.startsWith("ppp_connect: "), r.err.constData());
    QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
    QVERIFY(r.out.isEmpty());
    if (kind == QLatin1String("changed host key"))
        QVERIFY2(r.err.contains(m_pos.hostKeyFingerprint().toUtf8()), r.err.constData());
    QVERIFY(!m_pos.commandLog().contains(marker));
}

void TestPppConnect::unknownHostKey()
{
    const QString entry
        = QStringLiteral("[%1]:%2 %3").arg(m_pos.host(), m_pos.portText(), m_pos.hostKeyLine());
    const QString fingerprint = m_pos.hostKeyFingerprint();
    const QString marker = QStringLiteral("echo never-run-unknown-key");

    // No file, no directory: refused before the password is sent, the key shown, nothing stored.
    QVERIFY(!QFile::exists(knownHostsPath()));
    Run r = run(login() << marker, passwordLine());
    QCOMPARE(r.exitCode, 255);
    QVERIFY2(r.err.contains("is not known: ssh-ed25519 " + fingerprint.toUtf8()),
             r.err.constData());
    QVERIFY(!QFile::exists(knownHostsPath()));
    QVERIFY(!m_pos.commandLog().contains(marker));

    // Another fingerprint than the server's: still refused.
    QStringList wrong = login();
    wrong.insert(3, QStringLiteral("-hostkey"));
    wrong.insert(4, QStringLiteral("SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"));
    r = run(wrong << marker, passwordLine());
    QCOMPARE(r.exitCode, 255);
    QVERIFY2(r.err.contains(fingerprint.toUtf8()), r.err.constData());
    QVERIFY(!QFile::exists(knownHostsPath()));
    QVERIFY(!m_pos.commandLog().contains(marker));

    // The checked fingerprint: logged in, the key recorded, quietly in machine mode; the file
    // and its folder are the user's only, whatever the umask.
    QStringList accepted = login();
    accepted.insert(3, QStringLiteral("-hostkey"));
    accepted.insert(4, fingerprint);
    const mode_t umaskBefore = ::umask(022);
    r = run(accepted << "true", passwordLine());
    ::umask(umaskBefore);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(modeOf(knownHostsPath()), 0600);
    QCOMPARE(modeOf(QFileInfo(knownHostsPath()).path()), 0700);
    QFile file(knownHostsPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLatin1(file.readAll()).trimmed(), entry);
    file.close();

    // Known and unchanged: accepted without -hostkey, nothing added.
    r = run(login() << "true", passwordLine());
    QCOMPARE(r.exitCode, 0);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLatin1(file.readAll()).trimmed(), entry);
    file.close();

    // A file with other hosts only: ours is appended, theirs kept; outside machine mode the
    // client says what it added.
    const QString other = QStringLiteral("[127.0.0.9]:2222 ") + m_pos.hostKeyLine();
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(other.toUtf8() + '\n');
    file.close();
    r = run(QStringList {"-pw", "-", "-hostkey", fingerprint} + target() << "true", passwordLine());
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.contains("added host key"), r.err.constData());
    QVERIFY2(r.err.contains(fingerprint.toUtf8()), r.err.constData());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts),
             (QStringList {other, entry}));
}

void TestPppConnect::knownHostsFileMode_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("modeAfter");
    QTest::addColumn<QString>("message");

    QTest::newRow("owner-only file used as it is") << "file" << 0600 << 0 << 0600 << "";
    QTest::newRow("0644 of an earlier version made owner-only")
        << "file" << 0644 << 0 << 0600 << "";
    QTest::newRow("group-writable made owner-only") << "file" << 0664 << 0 << 0600 << "";
    QTest::newRow("read-only stays read-only") << "file" << 0400 << 0 << 0400 << "";
    QTest::newRow("writable by everyone refused")
        << "file" << 0666 << 255 << 0666 << "writable by every user (mode 0666)";
    QTest::newRow("another user's file refused")
        << "foreign" << 0600 << 255 << 0600 << "belongs to another user";
    QTest::newRow("a folder in its place refused")
        << "folder" << 0700 << 255 << 0700 << "is not a regular file";
    QTest::newRow("a file past the size limit refused")
        << "large" << 0600 << 255 << 0600 << "is larger than 1048576 bytes";
}

void TestPppConnect::knownHostsFileMode()
{
    QFETCH(QString, kind);
    QFETCH(int, mode);
    QFETCH(int, exitCode);
    QFETCH(int, modeAfter);
    QFETCH(QString, message);

    const QString path = knownHostsPath();
    QByteArray content;
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else {
        seedKnownHosts();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        content = file.readAll();
        file.close();
        if (kind == QLatin1String("large")) {
            // The POS's line is real; what follows is a comment that takes it past the limit.
            QVERIFY(file.open(QIODevice::Append));
            const QByteArray comment = "# " + QByteArray(1022, 'x') + '\n';
            for (int i = 0; i < 1024; ++i)
                file.write(comment);
            file.close();
        }
        if (kind == QLatin1String("foreign")) {
            if (::geteuid() != 0)
                QSKIP("needs root to give the file to another user");
            QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
        }
    }
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);

    const QString marker = QStringLiteral("echo known-hosts-%1").arg(QTest::currentDataTag());
    // Outside machine mode the client says what it changed.
    const Run r = run(QStringList {"-pw", "-"} + target() << marker, passwordLine());
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(modeOf(path), modeAfter);
    if (exitCode == 0) {
        QCOMPARE(r.out, marker.mid(5).toUtf8() + '\n');
        QCOMPARE(r.err.contains("made the known hosts file"), mode != modeAfter);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    } else {
        QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
        QVERIFY(r.out.isEmpty());
        QVERIFY(!m_pos.commandLog().contains(marker));
    }
}

void TestPppConnect::passwordLineTooLong()
{
    seedKnownHosts();
    // Not the password with more after it: refused before anything reaches the POS.
    const QByteArray line = m_pos.password().toUtf8() + QByteArray(2000, 'p') + '\n';
    const Run r = run(login() << "echo never-run-long-password", line);
    QCOMPARE(r.exitCode, 255);
    QVERIFY2(r.err.contains("longer than 1024 bytes"), r.err.constData());
    QVERIFY(!m_pos.commandLog().contains(QStringLiteral("echo never-run-long-password")));
}

void TestPppConnect::endsWithItsParent()
{
    seedKnownHosts();
    // A shell starts the client with a forward and is then killed outright. Another program
    // may take the port found free before the client binds it: the client then ends saying so,
    // and is started again on another port.
    QProcess shell;
    qint64 client = 0;
    quint16 localPort = 0;
    for (int attempt = 0; attempt < 5 && !localPort; ++attempt) {
        const quint16 port = freePort();
        shell.start(QStringLiteral("/bin/sh"),
                    QStringList {"-c", "\"$0\" \"$@\" & echo $!; wait", PPP_CONNECT_PATH, "-zm",
                                 "-pw", m_pos.password()}
                            + target()
                        << "-L" << QStringLiteral("%1:127.0.0.1:9").arg(port) << "-N");
        QVERIFY(shell.waitForReadyRead(5000));
        client = shell.readLine().trimmed().toLongLong();
        QVERIFY(client > 0);
        if (waitForOwnListener(shell, client, port)) {
            localPort = port;
        } else {
            const QByteArray error = shell.readAllStandardError();
            QVERIFY2(error.contains("Address already in use"), error.constData());
            QVERIFY(shell.state() == QProcess::NotRunning || shell.waitForFinished(5000));
        }
    }
    QVERIFY(localPort);
    QVERIFY(waitForListening(localPort));
    QVERIFY(QFileInfo::exists(QStringLiteral("/proc/%1").arg(client)));

    ::kill(pid_t(shell.processId()), SIGKILL);
    QVERIFY(shell.waitForFinished(5000));
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/%1/cmdline").arg(client))
                                 || QFile(QStringLiteral("/proc/%1/cmdline").arg(client)).size()
                                     == 0,
                             10000);

    // A parent that had already gone when the client started: the client does not run.
    QProcess late;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORVAN_PARENT_PID"), QStringLiteral("1"));
    late.setProcessEnvironment(environment);
    late.start(QStringLiteral(PPP_CONNECT_PATH), login() << "echo never-run-orphan");
    late.write(passwordLine());
    late.closeWriteChannel();
    QVERIFY(late.waitForFinished(10000));
    QCOMPARE(late.exitCode(), 255);
    QVERIFY(late.readAllStandardError().contains("the parent process has ended"));
    QVERIFY(!m_pos.commandLog().contains(QStringLiteral("echo never-run-orphan")));
}

quint16 TestPppConnect::startForward(QProcess &process, quint16 targetPort)
{
    seedKnownHosts();
    // Another program may take the port found free before the client binds it: the client
    // then ends saying so, and is started again on another port.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const quint16 localPort = freePort();
        process.start(QStringLiteral(PPP_CONNECT_PATH),
                      login() << "-L"
                              << QStringLiteral("%1:127.0.0.1:%2").arg(localPort).arg(targetPort)
                              << "-N");
        process.write(passwordLine());
        process.closeWriteChannel();
        if (!process.waitForStarted() || !process.waitForBytesWritten())
            return 0;
        if (waitForOwnListener(process, process.processId(), localPort))
            return waitForListening(localPort) ? localPort : 0;
        const QByteArray error = process.readAllStandardError();
        if (!error.contains("Address already in use")) {
            qWarning("the client does not listen: %s", error.constData());
            return 0;
        }
        process.waitForFinished();
    }
    return 0;
}

void TestPppConnect::forwardOneMegabyteWithHalfClose()
{
    EchoServer echo;
    QVERIFY(echo.listen(QStringLiteral("127.0.0.1")));
    QProcess client;
    const quint16 localPort = startForward(client, echo.port());
    QVERIFY(localPort);

    QByteArray data(1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char((quint32(i) * 7919u) >> 3); // unsigned: 1 MB times 7919 passes INT_MAX
    // The echo server answers everything and closes only after our EOF has
    // reached it; we see its EOF only after all of its data.
    const QByteArray back = EchoServer::roundTrip(QStringLiteral("127.0.0.1"), localPort, data);
    QCOMPARE(back.size(), data.size());
    QVERIFY(back == data);

    // Loopback only: another local address does not reach the listener.
    QVERIFY(EchoServer::roundTrip(QStringLiteral("127.0.0.2"), localPort, "x").isNull());
    QCOMPARE(client.state(), QProcess::Running);
    client.kill();
    client.waitForFinished();
}

void TestPppConnect::forwardParallelConnections()
{
    EchoServer echo;
    QVERIFY(echo.listen(QStringLiteral("127.0.0.1")));
    QProcess client;
    const quint16 localPort = startForward(client, echo.port());
    QVERIFY(localPort);

    const int count = 8;
    QVector<QByteArray> sent(count);
    QVector<QByteArray> received(count);
    std::vector<std::thread> threads;
    for (int c = 0; c < count; ++c) {
        sent[c] = QByteArray(200 * 1024 + c, char('a' + c));
        threads.emplace_back([&, c] {
            received[c] = EchoServer::roundTrip(QStringLiteral("127.0.0.1"), localPort, sent[c]);
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (int c = 0; c < count; ++c)
        QVERIFY2(received[c] == sent[c], qPrintable(QStringLiteral("connection %1").arg(c)));
    // Plus the probe of startForward.
    QCOMPARE(echo.acceptedCount(), count + 1);
    client.kill();
    client.waitForFinished();
}

void TestPppConnect::forwardToRefusedTargetKeepsRunning()
{
    // Nothing listens on the target's port, nor can while the test runs.
    RefusedPort refused;
    QVERIFY(refused.reserve());
    QProcess client;
    const quint16 localPort = startForward(client, refused.port());
    QVERIFY(localPort);

    // The POS cannot reach the target: that one connection closes, the forward stays.
    const QByteArray back = EchoServer::roundTrip(QStringLiteral("127.0.0.1"), localPort, "ping");
    QVERIFY(back.isEmpty());
    QVERIFY(!client.waitForFinished(300));
    QCOMPARE(client.state(), QProcess::Running);
    QVERIFY2(client.readAllStandardError().contains("refused"), "the refusal is not reported");
    client.kill();
    client.waitForFinished();
}

void TestPppConnect::forwardEndsWhenSessionDrops()
{
    EchoServer echo;
    QVERIFY(echo.listen(QStringLiteral("127.0.0.1")));
    QProcess client;
    const quint16 localPort = startForward(client, echo.port());
    QVERIFY(localPort);
    // Logged in and forwarding once one connection goes through.
    QCOMPARE(EchoServer::roundTrip(QStringLiteral("127.0.0.1"), localPort, "up"), QByteArray("up"));

    // /proc/net/tcp is read in pieces: while other tests open and close sockets, a line can be
    // missed, so the search is repeated for a while.
    QList<qint64> sessionPids;
    const QDeadlineTimer searching(10000);
    while (sessionPids.isEmpty() && !searching.hasExpired()) {
        sessionPids = sshdSessionPids(client.processId(), m_pos.port());
        if (sessionPids.isEmpty())
            QThread::msleep(50);
    }
    QVERIFY(!sessionPids.isEmpty());
    for (qint64 pid : sessionPids)
        ::kill(pid_t(pid), SIGKILL);

    QVERIFY(client.waitForFinished(10000));
    QCOMPARE(client.exitCode(), 255);
    QVERIFY2(client.readAllStandardError().contains("closed"), "no reason given");
}

// Creates a main() with a QCoreApplication, so the tests need no display. The moc include that
// follows is required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestPppConnect)
#include "tst_pppconnect.moc"
