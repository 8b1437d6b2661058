// WholeFile under faults the system really gives: each failed call is reported by the call that
// failed, and the old file stays as it was with no temporary file left beside it.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The bytes wholefileprobe writes: the digits over and over.
QByteArray digits(int size)
{
    QByteArray bytes;
    for (int n = 0; n < size; ++n)
        bytes.append("0123456789"[n % 10]);
    return bytes;
}

} // namespace

class TestWholeFile : public QObject
{
    Q_OBJECT

private slots:
    void faults_data();
    void faults();
    void folderSyncedAfterTheRename();
};

void TestWholeFile::faults_data()
{
    QTest::addColumn<int>("bytes");
    // The file size limit in 512-byte blocks, or -1 for none.
    QTest::addColumn<int>("blocks");
    QTest::addColumn<bool>("syncFails");
    QTest::addColumn<bool>("targetBecomesFolder");
    QTest::addColumn<QString>("report");

    // More than QFile buffers (16 KiB): it goes to the system at once.
    QTest::newRow("room enough: the file replaced") << 40000 << -1 << false << false << QString();
    QTest::newRow("write refused by the file size limit")
        << 40000 << 0 << false << false << "write: " + systemText(EFBIG);
    QTest::newRow("short write at the file size limit, the rest refused")
        << 40000 << 4 << false << false << "write: " + systemText(EFBIG);
    // Few bytes stay in QFile's buffer until commit.
    QTest::newRow("buffered bytes refused at commit's flush")
        << 1000 << 0 << false << false << "commit: " + systemText(EFBIG);
    QTest::newRow("sync refused at commit")
        << 1000 << -1 << true << false << "commit: " + systemText(EIO);
    QTest::newRow("rename refused at commit: a folder took the target's place")
        << 1000 << -1 << false << true << "commit: " + systemText(EISDIR);
}

void TestWholeFile::faults()
{
    QFETCH(int, bytes);
    QFETCH(int, blocks);
    QFETCH(bool, syncFails);
    QFETCH(bool, targetBecomesFolder);
    QFETCH(QString, report);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("target"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("the old file\n");
    old.close();

    QString program = QStringLiteral(WHOLEFILEPROBE_PATH);
    QStringList arguments {path, QString::number(bytes)};
    if (targetBecomesFolder)
        arguments << QStringLiteral("--target-becomes-folder");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (syncFails) {
        // The kernel's answer to every fsync and fdatasync of the probe is EIO.
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        QVERIFY2(!strace.isEmpty(), "strace is missing: scripts/test installs it");
        QProcess probe;
        probe.start(strace, {"-qq", "-o", "/dev/null", "true"});
        QVERIFY(probe.waitForFinished(60000));
        if (probe.exitCode() != 0)
            QSKIP(qPrintable("strace cannot trace here: " + probe.readAllStandardError()));
        arguments = QStringList {"-f", "-qq",
                                 "-o", "/dev/null",
                                 "-e", "trace=fsync,fdatasync",
                                 "-e", "inject=fsync,fdatasync:error=EIO",
                                 "--", program}
            + arguments;
        program = strace;
        // LeakSanitizer cannot stop a traced process's threads.
        environment.insert("ASAN_OPTIONS",
                           environment.value("ASAN_OPTIONS") + QStringLiteral(":detect_leaks=0"));
    }
    if (blocks >= 0) {
        // The shell's limit counts 512-byte blocks; an ignored SIGXFSZ stays ignored in exec.
        arguments = QStringList {"-c",
                                 QStringLiteral("trap '' XFSZ; ulimit -f %1; exec \"$0\" \"$@\"")
                                     .arg(blocks),
                                 program}
            + arguments;
        program = QStringLiteral("sh");
    }

    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(program, arguments);
    QVERIFY(probe.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed();
    const QString err = QString::fromLocal8Bit(probe.readAllStandardError());
    const QString described
        = QStringLiteral("exit %1, out \"%2\", err \"%3\"").arg(probe.exitCode()).arg(out, err);
    QVERIFY2(probe.exitStatus() == QProcess::NormalExit, qPrintable(described));
    QCOMPARE(out, report);
    QCOMPARE(probe.exitCode(), report.isEmpty() ? 0 : 1);

    // Only the target in the folder: no temporary file stays.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {"target"});
    if (targetBecomesFolder) {
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(QDir(path).entryList(QDir::Files), QStringList {"inside"});
        return;
    }
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), report.isEmpty() ? digits(bytes) : QByteArray("the old file\n"));
}

void TestWholeFile::folderSyncedAfterTheRename()
{
    // A crash after the new file is linked in (or renamed) must not bring the old one back: the
    // folder is synced after it.
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    QVERIFY2(!strace.isEmpty(), "strace is missing: scripts/test installs it");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString trace = dir.filePath(QStringLiteral("trace"));
    const QString folder = dir.filePath(QStringLiteral("files"));
    QVERIFY(QDir().mkdir(folder));
    QProcess probe;
    // LeakSanitizer cannot stop a traced process's threads.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ASAN_OPTIONS",
                       environment.value("ASAN_OPTIONS") + QStringLiteral(":detect_leaks=0"));
    probe.setProcessEnvironment(environment);
    probe.start(strace,
                {"-f", "-qq", "-o", trace, "-e",
                 "trace=openat,linkat,rename,renameat,renameat2,fsync", "--",
                 QStringLiteral(WHOLEFILEPROBE_PATH), folder + "/target", "100"});
    QVERIFY(probe.waitForFinished(60000));
    if (probe.exitCode() != 0)
        QSKIP(qPrintable("strace cannot trace here: " + probe.readAllStandardError()));

    QFile log(trace);
    QVERIFY(log.open(QIODevice::ReadOnly | QIODevice::Text));
    bool renamed = false;
    QString folderHandle;
    bool synced = false;
    const QRegularExpression opened(
        QStringLiteral("openat\\(AT_FDCWD, \"%1\", O_RDONLY[^,]*O_DIRECTORY[^)]*\\) += (\\d+)$")
            .arg(QRegularExpression::escape(folder)));
    for (const QByteArray &raw : log.readAll().split('\n')) {
        const QString line = QString::fromLocal8Bit(raw);
        if ((line.contains(QStringLiteral("rename")) || line.contains(QStringLiteral("linkat(")))
            && line.contains(QStringLiteral("/target\""))
            && line.trimmed().endsWith(QStringLiteral("= 0")))
            renamed = true;
        const QRegularExpressionMatch match = opened.match(line);
        if (renamed && match.hasMatch())
            folderHandle = match.captured(1);
        if (!folderHandle.isEmpty()
            && QRegularExpression(QStringLiteral("fsync\\(%1\\) += 0$").arg(folderHandle))
                   .match(line)
                   .hasMatch())
            synced = true;
    }
    QVERIFY2(renamed, "the probe renamed nothing");
    QVERIFY2(synced, "the folder was not synced after the rename");
}

QTEST_GUILESS_MAIN(TestWholeFile)
#include "tst_wholefile.moc"
