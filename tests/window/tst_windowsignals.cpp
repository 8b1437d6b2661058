// The program under SIGTERM, SIGINT, SIGHUP and SIGKILL while its tunnel through the fake POS runs.
#include "kktsimprocess.h"
#include "posfixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

namespace {

// Returns the stat line of a process, or an empty string when it cannot be read, as when the
// process is gone.
QString procStat(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.open(QIODevice::ReadOnly) ? QString::fromLatin1(stat.readAll()) : QString();
}

// Running (not a zombie).
bool isAlive(qint64 pid)
{
    // A stat line looks like "4242 (name) S 4000 ...". The name may itself hold blanks or
    // brackets, so the state is taken from after the last closing bracket, here 'S'.
    const QString stat = procStat(pid);
    // The empty case is tested first, because at(0) needs at least one character.
    return !stat.isEmpty()
        && stat.section(QLatin1Char(')'), -1).simplified().at(0) != QLatin1Char('Z');
}

// The forwarding client (ppp_connect ... -N) that the program started; 0 while there is none.
qint64 tunnelClientOf(qint64 parent)
{
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        // Entries that are not numbers, such as "self", convert to 0 and are skipped below.
        const qint64 pid = entry.toLongLong();
        const QString stat = procStat(pid);
        if (pid <= 0 || stat.isEmpty() || !isAlive(pid))
            continue;
        // After the last bracket come the state and the parent's pid, so "S 4000 ..." puts 4000
        // into rest[1].
        const QStringList rest = stat.section(QLatin1Char(')'), -1).simplified().split(' ');
        // The arguments in cmdline are separated by NUL bytes. Splitting them makes "-N" match as
        // a whole argument, not as part of a longer one.
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (rest.size() > 1 && rest[1].toLongLong() == parent && cmdline.open(QIODevice::ReadOnly)
            && cmdline.readAll().split('\0').contains("-N"))
            return pid;
    }
    return 0;
}

// Names of the client folders left in the given temporary directory, one for each program that has
// not cleaned up.
QStringList extractionDirs(const QString &tmp)
{
    return QDir(tmp).entryList({QStringLiteral("quorvan-ppp-*")},
                               QDir::Dirs | QDir::NoDotAndDotDot);
}

bool canBind(quint16 port)
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, port);
}

} // namespace

// Starts the real program as a child process, waits until its tunnel client runs, sends a signal
// and checks what remains. The program gets private temporary and config directories, so the
// folders and settings found there come from this test alone. Signals that can be handled must
// lead to a normal exit with everything removed. SIGKILL leaves the client folder behind, and a
// second start of the program has to clear it.
class TestWindowSignals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void signalledProgramLeavesNothing_data();
    void signalledProgramLeavesNothing();

private:
    void startProgram(QProcess &program, const QStringList &arguments);

    QTemporaryDir m_dir;
    // Serves as TMPDIR of the started programs, which lets extractionDirs() count their folders
    // without meeting others.
    QTemporaryDir m_tmp;
    PosFixture m_pos;
    KktSimProcess *m_sim = nullptr;
};

void TestWindowSignals::initTestCase()
{
    if (!m_pos.load())
        QSKIP(qPrintable(m_pos.skipReason()));
    // The program runs unattended, so the host key has to be known beforehand: no one could answer
    // a question about it.
    QVERIFY(m_pos.writeKnownHosts(m_dir.filePath(QStringLiteral("config"))));
    m_pos.resetControls();
    m_sim = new KktSimProcess({"--quiet"}, QStringLiteral("127.0.0.2:6667"));
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorText()));
}

void TestWindowSignals::cleanupTestCase()
{
    delete m_sim;
}

// Starts the program with a controlled environment and waits until it runs. The caller owns the
// process object.
void TestWindowSignals::startProgram(QProcess &program, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Lets the windowed program run without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TMPDIR"), m_tmp.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("QUORVAN_DATA_DIR"), m_dir.filePath(QStringLiteral("data")));
    // Handed over through the environment, which is why the test later checks that the tunnel
    // client did not inherit it.
    environment.insert(QStringLiteral("QUORVAN_POS_PASSWORD"), m_pos.password());
    environment.insert(QStringLiteral("QUORVAN_TEST_TIMING_SCALE"), QStringLiteral("0.03"));
    program.setProcessEnvironment(environment);
    // Error output of the program appears in the test's own output, which helps when a start
    // fails.
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(QUORVAN_PROGRAM), arguments);
    QVERIFY(program.waitForStarted());
}

void TestWindowSignals::signalledProgramLeavesNothing_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("closes");
    QTest::newRow("SIGTERM") << int(SIGTERM) << true;
    QTest::newRow("SIGINT") << int(SIGINT) << true;
    QTest::newRow("SIGHUP") << int(SIGHUP) << true;
    // SIGKILL cannot be caught, so no cleanup code of the program runs in this row.
    QTest::newRow("SIGKILL") << int(SIGKILL) << false;
}

void TestWindowSignals::signalledProgramLeavesNothing()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, closes);
    // Each row must begin with an empty directory, or the folder counts below would include
    // leftovers of the row before.
    QVERIFY(extractionDirs(m_tmp.path()).isEmpty());

    QProcess program;
    startProgram(program,
                 {QStringLiteral("--pos-user"), m_pos.user(), QStringLiteral("--connect"),
                  QStringLiteral("pos:%1:%2").arg(m_pos.host(), m_pos.portText())});
    const qint64 pid = program.processId();
    qint64 client = 0;
    // The assignment is repeated on each try, so the variable holds the client's pid once the
    // condition is met.
    QTRY_VERIFY_WITH_TIMEOUT((client = tunnelClientOf(pid)) != 0, 20000);
    QCOMPARE(extractionDirs(m_tmp.path()).size(), 1);
    // The client got no password from its environment.
    QFile environ(QStringLiteral("/proc/%1/environ").arg(client));
    // /proc shows the environment the client was started with, so the variable must have been
    // removed before that.
    QVERIFY(environ.open(QIODevice::ReadOnly));
    QVERIFY(!environ.readAll().contains("QUORVAN_POS_PASSWORD="));

    ::kill(pid_t(pid), signalNumber);
    // Also collects the exit status, which is needed for the checks below.
    QVERIFY(program.waitForFinished(20000));
    // Whatever ended the program, its tunnel ended with it and freed the forwarded port.
    QTRY_VERIFY_WITH_TIMEOUT(!isAlive(client), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(canBind(6667), 10000);
    if (closes) {
        // The signal must be turned into an ordinary close: a process ended by the signal itself
        // would report CrashExit.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(extractionDirs(m_tmp.path()), QStringList());
        return;
    }

    // Killed outright: its client folder stays until the next start removes it.
    const QStringList stale = extractionDirs(m_tmp.path());
    QCOMPARE(stale.size(), 1);
    QProcess next;
    // No connection is requested, so starting up is enough to trigger the removal.
    startProgram(next, {});
    // The closing hyphen keeps pid 51 from matching a folder of pid 512.
    const QString own = QStringLiteral("quorvan-ppp-%1-").arg(next.processId());
    // Both conditions are needed: a count of one alone would also hold while just the stale folder
    // exists.
    QTRY_VERIFY_WITH_TIMEOUT(extractionDirs(m_tmp.path()).size() == 1
                                 && extractionDirs(m_tmp.path()).first().startsWith(own),
                             10000);
    ::kill(pid_t(next.processId()), SIGTERM);
    // The second program ends by SIGTERM and has to remove its own folder, which leaves the
    // directory empty.
    QVERIFY(next.waitForFinished(20000));
    QCOMPARE(extractionDirs(m_tmp.path()), QStringList());
}

// The test itself shows no window, so it runs without a GUI application object.
QTEST_GUILESS_MAIN(TestWindowSignals)
#include "tst_windowsignals.moc"
