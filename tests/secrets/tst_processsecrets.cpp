// The POS password and the proxy password out of sight of other processes: what procfs shows
// of the real programs while they run, and what kktsim prints.
#include "commandcodes.h"
#include "csettings.h"
#include "kktsimprocess.h"
#include "zebarmrequest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Starts the real window, CLI and SSH client as user 65534 and, while each one runs, reads its
// entries in /proc for the password and for the dumpable flag. The helpers read procfs; the
// private methods prepare a folder, program copies and an environment which that user can use.
// Each test that starts such a process first waits for a sign that it is past its password
// handling or blocked reading it, and only then looks. Searches for the secret are mostly paired
// with a search for text that must be there, since an unreadable file gives an empty array. The
// last test talks to a kktsim process over TCP and checks its printed output instead.
const uid_t kNobody = 65534;
// Plain ASCII, so the same bytes are found whether the text was written as Latin-1 or UTF-8.
const QByteArray kSecret("Qv7-pos-secret");

// Runs the program as nobody when the test runs as root: the kernel then shows whether the
// program made itself non-dumpable (its /proc entries turn root's).
class OtherUserProcess : public QProcess
{
protected:
    // Runs in the child between fork and exec, so the test itself stays root and can still read
    // the files of a non-dumpable process.
    void setupChildProcess() override
    {
        if (::geteuid() != 0)
            return;
        // The order matters: groups, then gid, then uid, because after setuid() the process may no
        // longer change the other two. _exit() skips the exit handlers and buffers copied from the
        // parent.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(127);
    }
};

// Returns an empty array when the process is gone or the file can't be opened, so a missing text
// proves something only after another text was found.
QByteArray procFile(qint64 pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString executableOf(qint64 pid)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
}

// The real user id the kernel reports; -1 when the process is gone.
qint64 realUid(qint64 pid)
{
    // For "Uid:\t65534\t65534\t65534\t65534", mid(4).simplified() leaves "65534 65534 65534
    // 65534", and the first field is the real id.
    for (const QByteArray &line : procFile(pid, "status").split('\n')) {
        if (line.startsWith("Uid:"))
            return line.mid(4).simplified().split(' ').value(0).toLongLong();
    }
    return -1;
}

// A process of another user is dumpable exactly when the files of its /proc folder are that
// user's; the kernel gives a non-dumpable process's files to root.
bool isDumpable(qint64 pid)
{
    struct stat info = {};
    // A failed stat also gives false, so the answer counts only for a process known to be running.
    // The status file is examined and not the folder, because the kernel leaves the folder itself
    // to the user.
    return ::stat(QStringLiteral("/proc/%1/status").arg(pid).toLocal8Bit().constData(), &info) == 0
        && info.st_uid == kNobody;
}

// Returns the first direct child found, or 0 when there is none.
qint64 childOf(qint64 parent)
{
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        const QByteArray stat = procFile(pid, "stat");
        // The program name stands in parentheses and may hold spaces and parentheses itself, so
        // fields are counted from the last ')'. For "42 (a) b) S 17 ..." the rest is "S 17 ...":
        // field 0 is the state, field 1 the parent, 17.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.value(1).toLongLong() == parent)
            return pid;
    }
    return 0;
}

QString logText(const QString &dir)
{
    QString text;
    QDirIterator files(dir, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

} // namespace

class TestProcessSecrets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void windowEnvironmentAndDumpable_data();
    void windowEnvironmentAndDumpable();
    void cliAndClientHoldingPassword();
    void clientPasswordOnCommandLine();
    void clientUndumpableBeforeReadingPassword();
    void kktsimPrintsProxyPasswordMasked();

private:
    // A folder the program's user owns, for its temporary, configuration and data files.
    QString ownedDir(const QString &name);
    // A copy of a program in the test's folder: the build tree may lie below a folder that
    // only root can enter (a checkout in a mktemp directory).
    QString reachable(const QString &program);
    QProcessEnvironment environment(bool withPassword);
    void stop(QProcess &process);

    QScopedPointer<QTemporaryDir> m_dir;
};

void TestProcessSecrets::initTestCase()
{
    // A skip in initTestCase() leaves out all the test functions of the class.
    if (::geteuid() != 0)
        QSKIP("needs root: the programs run as nobody so that their dumpable flag shows");
}

void TestProcessSecrets::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // QTemporaryDir creates its folder with mode 0700, which nobody could not enter to run the
    // copies.
    QVERIFY(::chmod(m_dir->path().toLocal8Bit().constData(), 0755) == 0);
}

void TestProcessSecrets::cleanup()
{
    m_dir.reset();
}

QString TestProcessSecrets::reachable(const QString &program)
{
    // A second call in the same test finds the copy and returns the same path, so the tests can
    // call this again to compare it with /proc/PID/exe.
    const QString copy = m_dir->filePath(QFileInfo(program).fileName());
    if (!QFile::exists(copy) && !QFile::copy(program, copy))
        return QString();
    // Others need read permission as well as execute: the kernel makes a process non-dumpable when
    // its user can't read the executable, and isDumpable() would then say nothing about the
    // program's own doing.
    QFile::setPermissions(copy,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                              | QFileDevice::ReadOther | QFileDevice::ExeOther);
    return copy;
}

QString TestProcessSecrets::ownedDir(const QString &name)
{
    const QString path = m_dir->filePath(name);
    QDir().mkpath(path);
    const QByteArray native = path.toLocal8Bit();
    // Giving the folder away needs root. On failure the empty string ends up in the environment
    // variable.
    if (::chown(native.constData(), kNobody, kNobody) != 0
        || ::chmod(native.constData(), 0700) != 0)
        return QString();
    return path;
}

QProcessEnvironment TestProcessSecrets::environment(bool withPassword)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), ownedDir(QStringLiteral("home")));
    environment.insert(QStringLiteral("TMPDIR"), ownedDir(QStringLiteral("tmp")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), ownedDir(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), ownedDir(QStringLiteral("config")));
    environment.insert(QStringLiteral("QUORVAN_DATA_DIR"), ownedDir(QStringLiteral("data")));
    environment.insert(QStringLiteral("QUORVAN_TEST_MARKER"), QStringLiteral("kept"));
    // The else branch matters too: a variable inherited from the test's own environment would
    // otherwise reach the program that should run without a password.
    if (withPassword)
        environment.insert(QStringLiteral("QUORVAN_POS_PASSWORD"), QString::fromLatin1(kSecret));
    else
        environment.remove(QStringLiteral("QUORVAN_POS_PASSWORD"));
    return environment;
}

void TestProcessSecrets::stop(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(30000))
        process.kill();
    // Collects the process after kill(); when it has already ended, this returns at once.
    process.waitForFinished(10000);
}

void TestProcessSecrets::windowEnvironmentAndDumpable_data()
{
    QTest::addColumn<bool>("withPassword");
    QTest::newRow("password from the environment") << true;
    QTest::newRow("no password") << false;
}

void TestProcessSecrets::windowEnvironmentAndDumpable()
{
    QFETCH(bool, withPassword);
    OtherUserProcess window;
    window.setProcessEnvironment(environment(withPassword));
    window.setProcessChannelMode(QProcess::ForwardedChannels);
    window.start(reachable(QStringLiteral(QUORVAN_PROGRAM)), QStringList());
    QVERIFY(window.waitForStarted());
    const qint64 pid = window.processId();

    // The window's constructor reads rarud-pos.ini after it took the password.
    const QString data = m_dir->filePath(QStringLiteral("data"));
    // The log line shows that the password has been dealt with; looking earlier would race with
    // the program's start. Until the log exists logText() gives an empty string and the check is
    // repeated.
    QTRY_VERIFY_WITH_TIMEOUT(logText(data).contains(QStringLiteral("LoadParam() end")), 60000);
    QCOMPARE(executableOf(pid),
             QFileInfo(reachable(QStringLiteral(QUORVAN_PROGRAM))).canonicalFilePath());
    QCOMPARE(realUid(pid), qint64(kNobody));

    // This file shows the memory the process was given at exec. Unsetting the variable changes
    // only the list of pointers, so the secret disappears from here only if those bytes are
    // overwritten.
    const QByteArray environ = procFile(pid, "environ");
    QVERIFY(environ.contains("QUORVAN_TEST_MARKER=kept"));
    QVERIFY(!environ.contains("QUORVAN_POS_PASSWORD"));
    QVERIFY(!environ.contains(kSecret));
    // Only the row with a password expects a non-dumpable process. The other row expects true,
    // which also shows that isDumpable() can tell the two apart.
    QCOMPARE(isDumpable(pid), !withPassword);
    stop(window);
}

void TestProcessSecrets::cliAndClientHoldingPassword()
{
    // A "POS" that takes the connection and never says a word: the client waits in its login.
    QTcpServer pos;
    QVERIFY(pos.listen(QHostAddress::LocalHost));
    QSignalSpy connected(&pos, &QTcpServer::newConnection);

    OtherUserProcess cli;
    cli.setProcessEnvironment(environment(true));
    cli.setProcessChannelMode(QProcess::ForwardedChannels);
    cli.start(reachable(QStringLiteral(QUORVAN_CLI_PATH)),
              {QStringLiteral("--pos"), QStringLiteral("127.0.0.1:%1").arg(pos.serverPort()),
               QStringLiteral("status")});
    QVERIFY(cli.waitForStarted());
    const qint64 pid = cli.processId();
    // The signal comes from the event loop, which runs inside wait(), so a connection made before
    // this line is not missed.
    QVERIFY(connected.wait(60000));

    QCOMPARE(executableOf(pid),
             QFileInfo(reachable(QStringLiteral(QUORVAN_CLI_PATH))).canonicalFilePath());
    QCOMPARE(realUid(pid), qint64(kNobody));
    const QByteArray environ = procFile(pid, "environ");
    QVERIFY(environ.contains("QUORVAN_TEST_MARKER=kept"));
    QVERIFY(!environ.contains("QUORVAN_POS_PASSWORD"));
    QVERIFY(!environ.contains(kSecret));
    QVERIFY(!isDumpable(pid));

    // The SSH client got the password on its standard input and has read it by now.
    const qint64 client = childOf(pid);
    QVERIFY(client != 0);
    QVERIFY2(QFileInfo(executableOf(client)).fileName().startsWith(QLatin1String("ppp_connect")),
             qPrintable(executableOf(client)));
    QVERIFY(!procFile(client, "cmdline").contains(kSecret));
    QVERIFY(!procFile(client, "environ").contains(kSecret));
    QVERIFY(!isDumpable(client));
    stop(cli);
}

void TestProcessSecrets::clientPasswordOnCommandLine()
{
    QTcpServer pos;
    QVERIFY(pos.listen(QHostAddress::LocalHost));
    QSignalSpy connected(&pos, &QTcpServer::newConnection);

    OtherUserProcess client;
    client.setProcessEnvironment(environment(false));
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(reachable(QStringLiteral(PPP_CONNECT_PATH)),
                 {QStringLiteral("-zm"), QStringLiteral("-pw"), QString::fromLatin1(kSecret),
                  QStringLiteral("root@127.0.0.1"), QStringLiteral("-P"),
                  QString::number(pos.serverPort()), QStringLiteral("true")});
    QVERIFY(client.waitForStarted());
    // The connection shows that the client has finished with its arguments, so the command line
    // read below is the one it leaves visible while it runs.
    QVERIFY(connected.wait(60000));
    const qint64 pid = client.processId();
    QCOMPARE(realUid(pid), qint64(kNobody));
    const QByteArray commandLine = procFile(pid, "cmdline");
    // The host is still there, so the file was readable and the missing secret isn't due to an
    // empty result.
    QVERIFY(commandLine.contains("root@127.0.0.1"));
    QVERIFY(!commandLine.contains(kSecret));
    QVERIFY(!isDumpable(pid));
    stop(client);
}

void TestProcessSecrets::clientUndumpableBeforeReadingPassword()
{
    // Nothing listens: the client never gets past the password, which never comes.
    OtherUserProcess client;
    // The output channels are not forwarded here, because the test reads standard error at the
    // end. Standard input is a pipe that stays open and empty, which keeps the client in its read.
    client.setProcessEnvironment(environment(false));
    client.start(reachable(QStringLiteral(PPP_CONNECT_PATH)),
                 {QStringLiteral("-zm"), QStringLiteral("-pw"), QStringLiteral("-"),
                  QStringLiteral("root@127.0.0.1"), QStringLiteral("-P"), QStringLiteral("9"),
                  QStringLiteral("true")});
    QVERIFY(client.waitForStarted());
    const qint64 pid = client.processId();
    // Blocked in read(0, ...): the first two fields of /proc/PID/syscall are the call's number
    // (0 on x86-64) and its first argument.
    QTRY_VERIFY_WITH_TIMEOUT(procFile(pid, "syscall").startsWith("0 0x0 "), 30000);
    QCOMPARE(realUid(pid), qint64(kNobody));
    QVERIFY(!isDumpable(pid));

    // The password arrives; the client goes on to the refused connection and ends.
    client.write(kSecret + '\n');
    client.closeWriteChannel();
    QVERIFY(client.waitForFinished(30000));
    // 255 is the status ssh uses for its own errors; the remote command "true" would have given 0.
    QCOMPARE(client.exitCode(), 255);
    QVERIFY2(client.readAllStandardError().contains("Connection refused"),
             "the client did not go on after the password");
}

void TestProcessSecrets::kktsimPrintsProxyPasswordMasked()
{
    KktSimProcess sim({QStringLiteral("--print-requests")});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));

    ofdfnarm::CSettings settings(ofdfnarm::CS_PROXY);
    auto proxy = settings.record<ofdfnarm::CProxySettings>();
    proxy->m_type = 3;
    proxy->m_hostName = QStringLiteral("proxy.local");
    proxy->m_port = 3128;
    proxy->m_user = QStringLiteral("ivan");
    proxy->m_password = QString::fromLatin1(kSecret);
    ofdfnarm::ZebArmRequest request;
    request.setCommandCode(ofdfnarm::EXTCMD_POS_SET_SETTINGS);
    request.setBody(settings.toByteArray());

    QTcpSocket socket;
    socket.connectToHost(sim.host(), sim.port());
    QVERIFY(socket.waitForConnected(10000));
    socket.write(request.toByteArray());
    QByteArray answer;
    // The answer may come in pieces, so each try appends what has arrived and searches the whole.
    // Evaluating the expression once more does no harm, as the earlier text is kept.
    QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll()).contains("</ArmResponse>"), 10000);

    // The printed lines come by another way than the socket answer and can arrive after it, so
    // they are waited for separately.
    QVERIFY(sim.waitForLine(QStringLiteral("result="), 10000));
    const QString printed = sim.outputLines().join(QLatin1Char('\n'));
    QVERIFY2(printed.contains(QStringLiteral("request: ")), qPrintable(printed));
    // The user name shows that the settings were really printed, so the missing password is not
    // just a missing body.
    QVERIFY2(printed.contains(QStringLiteral("ivan")), qPrintable(printed));
    // The mask has 8 characters and the secret 14, so the length is not shown either.
    QVERIFY2(printed.contains(QStringLiteral("<Password>********</Password>")),
             qPrintable(printed));
    QVERIFY2(!printed.contains(QString::fromLatin1(kSecret)), qPrintable(printed));
}

// Runs with a QCoreApplication: sockets, signals and processes get their event loop, and the test
// itself needs no display.
QTEST_GUILESS_MAIN(TestProcessSecrets)
#include "tst_processsecrets.moc"
