// The serial lock (FHS/UUCP LCK..name holding a PID) as kktsim and the COM port meet it: a lock
// of an ended process goes, whoever owns it; a running holder keeps its line; a stale lock the
// user may not remove is named in the error; the line's own lock goes when kktsim is ended.
#include "cserialporttest.h"
#include "kktsimprocess.h"
#include "ptypair.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where QSerialPort locks a device given by a path outside /dev (Debian: /var/lock).
QString lockPathOf(QString device)
{
    return QStringLiteral("/var/lock/LCK..") + device.replace(QLatin1Char('/'), QLatin1Char('_'));
}

// The PID of a process that has just ended.
qint64 endedPid()
{
    QProcess done;
    done.start(QStringLiteral("true"), QStringList());
    done.waitForFinished(10000);
    return done.processId() > 0 ? done.processId() : 0x3ffffff0;
}

class NobodyProcess : public QProcess
{
public:
    uid_t uid = 65534;
    gid_t gid = 65534;

protected:
    void setupChildProcess() override
    {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(127);
    }
};

} // namespace

class TestSerialLock : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void kktsimAndTheLock_data();
    void kktsimAndTheLock();
    void portRefusesARunningHolder();
    void staleLockOfAnotherUserNamed();

private:
    void writeLock(const QByteArray &content, bool nobodyOwns);

    QScopedPointer<QTemporaryDir> m_dir;
    PtyPair m_pty;
    QString m_lock;
};

void TestSerialLock::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    QString error;
    if (!m_pty.start(m_dir->path(), &error))
        QSKIP(qPrintable(error));
    m_lock = lockPathOf(m_pty.secondEnd());
    if (!QFileInfo(QStringLiteral("/var/lock")).isWritable())
        QSKIP("/var/lock is not writable here");
}

void TestSerialLock::cleanup()
{
    m_pty.stop();
    if (!m_lock.isEmpty())
        QFile::remove(m_lock);
}

void TestSerialLock::writeLock(const QByteArray &content, bool nobodyOwns)
{
    QFile file(m_lock);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), qint64(content.size()));
    file.close();
    if (nobodyOwns) {
        const passwd *nobody = ::getpwnam("nobody");
        QVERIFY(nobody != nullptr);
        QCOMPARE(::chown(QFile::encodeName(m_lock).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    }
}

void TestSerialLock::kktsimAndTheLock_data()
{
    QTest::addColumn<QByteArray>("lock");
    QTest::addColumn<bool>("nobodyOwns");
    QTest::addColumn<bool>("served");

    const QByteArray ended = QByteArray::number(endedPid());
    const QByteArray host = QSysInfo::machineHostName().toLocal8Bit();
    QTest::newRow("no lock") << QByteArray() << false << true;
    QTest::newRow("stale lock of another user, QLockFile form")
        << QByteArray(ended + "\nkktsim\n" + host + "\n") << true << true;
    QTest::newRow("stale lock, UUCP form")
        << QByteArray(ended.rightJustified(10, ' ') + "\n") << true << true;
    QTest::newRow("held by a running program, UUCP form")
        << QByteArray::number(QCoreApplication::applicationPid())
               .rightJustified(10, ' ')
               .append('\n')
        << false << false;
}

void TestSerialLock::kktsimAndTheLock()
{
    QFETCH(QByteArray, lock);
    QFETCH(bool, nobodyOwns);
    QFETCH(bool, served);
    if (nobodyOwns && ::geteuid() != 0)
        QSKIP("giving the lock to another user needs root");
    if (!lock.isEmpty())
        writeLock(lock, nobodyOwns);

    KktSimProcess sim({"--quiet", "--serial", m_pty.secondEnd()});
    const bool started = sim.start();
    QVERIFY2(started == served, qPrintable(sim.errorText() + sim.errorOutput()));
    if (!served) {
        QVERIFY2(sim.errorOutput().contains(QStringLiteral("is locked by the running process %1")
                                                .arg(QCoreApplication::applicationPid())),
                 qPrintable(sim.errorOutput()));
        QFile file(m_lock);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), lock);
        return;
    }
    // Now kktsim's own lock; ended by a signal, kktsim removes it.
    QVERIFY2(QFileInfo::exists(m_lock), qPrintable(m_lock));
    sim.stop();
    QVERIFY2(!QFileInfo::exists(m_lock), qPrintable(m_lock));
}

void TestSerialLock::portRefusesARunningHolder()
{
    // The COM port's own open: a running holder keeps the line; once it has ended, its lock is
    // stale and the port takes the line, and gives the lock back at close.
    QProcess holder;
    holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(holder.waitForStarted());
    m_lock = lockPathOf(m_pty.firstEnd());
    const QByteArray lock = QByteArray::number(holder.processId()).rightJustified(10, ' ') + '\n';
    writeLock(lock, false);

    CSerialPortTest port;
    port.setDevicePath(m_pty.firstEnd());
    QVERIFY(!port.open(QIODevice::ReadWrite));
    QVERIFY2(port.errorString().contains(
                 QStringLiteral("is locked by the running process %1").arg(holder.processId())),
             qPrintable(port.errorString()));
    QFile file(m_lock);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), lock);
    file.close();

    holder.kill();
    QVERIFY(holder.waitForFinished());
    QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
    QVERIFY(QFileInfo::exists(m_lock));
    port.portClose();
    QVERIFY(!QFileInfo::exists(m_lock));
}

void TestSerialLock::staleLockOfAnotherUserNamed()
{
    // A plain user meets root's lock of an ended kktsim in the sticky lock directory.
    if (::geteuid() != 0)
        QSKIP("needs root: kktsim runs as nobody against a lock of root");
    const passwd *nobody = ::getpwnam("nobody");
    QVERIFY(nobody != nullptr);
    const QByteArray lock = QByteArray::number(endedPid()) + "\nkktsim\n"
        + QSysInfo::machineHostName().toLocal8Bit() + "\n";
    writeLock(lock, false);

    // nobody reaches the program, the line and a state folder of its own.
    const QString program = m_dir->filePath(QStringLiteral("kktsim"));
    QVERIFY(QFile::copy(KktSimProcess::programPath(), program));
    const QString state = m_dir->filePath(QStringLiteral("state"));
    QVERIFY(QDir().mkdir(state));
    QCOMPARE(::chown(QFile::encodeName(state).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
    const QString device = QFileInfo(m_pty.secondEnd()).symLinkTarget();
    QCOMPARE(::chmod(QFile::encodeName(device).constData(), 0666), 0);

    NobodyProcess sim;
    sim.uid = nobody->pw_uid;
    sim.gid = nobody->pw_gid;
    sim.setProcessChannelMode(QProcess::MergedChannels);
    sim.start(program,
              {"--quiet", "--state", state + QStringLiteral("/state.json"), "--listen",
               "127.0.0.1:0", "--serial", m_pty.secondEnd()});
    QVERIFY(sim.waitForStarted());
    if (!sim.waitForFinished(20000)) {
        sim.kill();
        sim.waitForFinished();
        QFAIL("kktsim opened a line that a stale lock of root blocks");
    }
    const QString output = QString::fromLocal8Bit(sim.readAll());
    QVERIFY2(sim.exitCode() != 0, qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("the stale lock %1 of the ended process").arg(m_lock))
                 && output.contains(QStringLiteral("belongs to root")),
             qPrintable(output));
}

QTEST_GUILESS_MAIN(TestSerialLock)
#include "tst_seriallock.moc"
