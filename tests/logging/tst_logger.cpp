/*
 * Exercises the shared Logger, directly and through LogChannel, and checks the bytes it leaves on
 * disk. Before each run init() points the logger at a fresh temporary directory, and a test then
 * writes messages and reads the file back, mostly by the path the logger itself reports. Because
 * the logger outlives the single test, any pattern or clock a test sets stays in force until
 * init() or cleanup() replaces it. The time zone is fixed once before all tests, so an injected
 * clock value gives a known local stamp and file name.
 */
#include "logger.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <vector>

#include <sys/stat.h>
#include <time.h>

namespace {

// Sets the process umask for a scope.
class UmaskGuard
{
public:
    // umask() installs the new mask and returns the old one, so this one call both applies and
    // saves. The mask belongs to the whole process: files other threads create during the scope
    // are affected too.
    explicit UmaskGuard(mode_t mask)
        : m_previous(::umask(mask))
    {
    }
    ~UmaskGuard() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

// Gives -1 when stat() fails. No masked mode can equal that, so a path that was not created fails
// the comparison instead of passing by chance.
int modeOf(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // Drops the file type bits: a regular file's 0100600 becomes 0600.
    return int(info.st_mode & 07777);
}

} // namespace

class LoggerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test runs a slot once for each row of the slot with the same name plus _data, with init()
    // and cleanup() around every row, so rows share no log file.
    void prefixAndLevelName_data();
    void prefixAndLevelName();
    void continuationLinesAlignUnderText();
    void droppedMessages_data();
    void droppedMessages();
    void byteOrderMarkOnlyOnNewFile();
    void channelEnabling_data();
    void channelEnabling();
    void pathPerMessageUsesPattern();
    void directoryWithQuoteAndFormatLetters();
    void unwritableDirectoryIsIgnored();
    void createdPathIsOwnerOnly();
    void concurrentWritersKeepLinesWhole();
    void dayAndZoneChanges_data();
    void dayAndZoneChanges();
    void fileMovedAwayIsReopened_data();
    void fileMovedAwayIsReopened();

private:
    QString logFile() const { return Logger::instance().currentFilePath(); }
    QByteArray readLog() const;
    // The file's text after its byte-order mark.
    QString readLogText() const { return QString::fromUtf8(readLog().mid(3)); }

    // Owned here: made by init() and deleted by cleanup(), which also removes the directory from
    // disk.
    QTemporaryDir *m_dir = nullptr;
};

// POSIX zone offsets count westwards, so CET-1 means UTC+1. Summer time runs from the last Sunday
// of March to the last Sunday of October, and the stamps expected in dayAndZoneChanges() are
// worked out from this rule.
void LoggerTest::initTestCase()
{
    // Central European time with its summer time rule, whatever the machine's zone.
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    ::tzset();
}

void LoggerTest::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    Logger::instance().setFilePatternAndTimeFormat(Logger::defaultFilePattern(m_dir->path()),
                                                   QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"));
}

void LoggerTest::cleanup()
{
    // A test's clock refers to a local variable that is gone by now, so it must be replaced before
    // anything is logged again.
    Logger::instance().setClock({});
    delete m_dir;
    m_dir = nullptr;
}

// A file that cannot be opened reads as empty, so callers cannot tell a missing log from an empty
// one.
QByteArray LoggerTest::readLog() const
{
    QFile file(logFile());
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void LoggerTest::prefixAndLevelName_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("printed");

    QTest::newRow("info has one leading blank") << 1 << " INFO";
    QTest::newRow("warning is not shortened") << 2 << "WARNING";
    QTest::newRow("fatal fills the width") << 3 << "FATAL";
    // Names are padded on the left to five characters, hence the blank in " INFO"; the seven of
    // "WARNING" and "UNKNOWN" are kept whole.
    QTest::newRow("fifth level prints as info") << 4 << " INFO";
    QTest::newRow("other levels print as unknown") << 9 << "UNKNOWN";
}

void LoggerTest::prefixAndLevelName()
{
    QFETCH(int, level);
    QFETCH(QString, printed);

    Logger::instance().write(level, QStringLiteral("main"),
                             QStringLiteral("--- QuorvanWindow::kktConnect() begin"));

    // Checked on the raw bytes because readLogText() cuts off three bytes without looking at them.
    QVERIFY(readLog().startsWith("\xEF\xBB\xBF"));
    const QString text = readLogText();
    // Anchored at both ends, so the file must hold this one line and nothing more.
    const QRegularExpression line(
        QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}: 0x[0-9a-f]{8,}: ")
        + QRegularExpression::escape(printed)
        + QStringLiteral(": main: --- QuorvanWindow::kktConnect\\(\\) begin\\r\\n$"));
    QVERIFY2(line.match(text).hasMatch(), qPrintable(text));
    QVERIFY(logFile().startsWith(m_dir->path() + QStringLiteral("/logs/")));
}

void LoggerTest::continuationLinesAlignUnderText()
{
    // The blank line in the middle and the final line break must both vanish: four pieces come in,
    // two lines go out.
    Logger::instance().write(Logger::Info, QStringLiteral("hw"),
                             QStringLiteral("first line\n\nsecond line\n"));

    const QStringList lines = readLogText().split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 3); // two lines and the empty rest after the last CRLF
    QCOMPARE(lines.at(2), QString());
    // Measured from the first line rather than fixed, since the hexadecimal field has no fixed
    // width.
    const int prefixLength = lines.at(0).indexOf(QStringLiteral("first line"));
    QVERIFY(lines.at(0).endsWith(QStringLiteral(":  INFO: hw: first line")));
    QCOMPARE(lines.at(1), QString(prefixLength, QLatin1Char(' ')) + QStringLiteral("second line"));
}

void LoggerTest::droppedMessages_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("text");

    QTest::newRow("debug level") << 0 << "byte trace";
    QTest::newRow("negative level") << -1 << "below everything";
    QTest::newRow("empty text") << 1 << "";
    QTest::newRow("only line breaks") << 1 << "\n\n\n";
}

void LoggerTest::droppedMessages()
{
    QFETCH(int, level);
    QFETCH(QString, text);

    Logger::instance().write(level, QStringLiteral("main"), text);
    // Holds whether the logger created no file or an empty one; a lone byte-order mark would fail
    // it.
    QVERIFY(readLog().isEmpty());
}

void LoggerTest::byteOrderMarkOnlyOnNewFile()
{
    LogChannel channel(QStringLiteral("main"));
    channel.info(QStringLiteral("one"));
    channel.warning(QStringLiteral("two"));

    const QByteArray bytes = readLog();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    // The second message is appended to the file the first one started, so the mark must not be
    // written again.
    QCOMPARE(bytes.count("\xEF\xBB\xBF"), 1);
    QCOMPARE(bytes.count("\r\n"), 2);
    QVERIFY(bytes.contains("WARNING: main: two\r\n"));
}

void LoggerTest::channelEnabling_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("window channel") << "main" << true;
    QTest::newRow("start-up channel") << "Global" << true;
    QTest::newRow("os-call channel") << "ERROR" << true;
    QTest::newRow("suffix after hash") << "hw#COM3" << true;
    QTest::newRow("unknown channel") << "nosuchchannel" << false;
    QTest::newRow("names are case-sensitive") << "MAIN" << false;
    // Only the part before the hash counts, and it must match as a whole: "hwx" begins with the
    // known "hw" but is another name.
    QTest::newRow("hash without known prefix") << "hwx#1" << false;
}

void LoggerTest::channelEnabling()
{
    QFETCH(QString, name);
    QFETCH(bool, enabled);

    LogChannel channel(name);
    QCOMPARE(channel.isEnabled(), enabled);
    channel.fatal(QStringLiteral("visible when enabled"));
    // The name is looked for in full, so "hw#COM3" must be printed with its suffix although only
    // "hw" decides whether it is enabled.
    QCOMPARE(readLog().contains(": " + name.toUtf8() + ": visible when enabled"), enabled);
}

void LoggerTest::pathPerMessageUsesPattern()
{
    // Quoted parts are literal and the rest is a date format: for March 2030 the path ends in
    // /x/2030-03.txt.
    Logger::instance().setFilePatternAndTimeFormat(
        QStringLiteral("'%1/x'/yyyy'-'MM'.txt'").arg(m_dir->path()), QStringLiteral("HH:mm"));
    Logger::instance().write(Logger::Info, QStringLiteral("Global"), QStringLiteral("banner"));

    const QString expected = m_dir->path() + QStringLiteral("/x/")
        + QDate::currentDate().toString(QStringLiteral("yyyy-MM")) + QStringLiteral(".txt");
    QFile file(expected);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(QRegularExpression(
                QStringLiteral("^\\d\\d:\\d\\d: 0x[0-9a-f]+:  INFO: Global: banner\\r\\n$"))
                .match(QString::fromUtf8(file.readAll().mid(3)))
                .hasMatch());
}

void LoggerTest::directoryWithQuoteAndFormatLetters()
{
    // "yy", "MM" and a quote in a folder name must stay literal.
    const QString directory = m_dir->filePath(QStringLiteral("O'Brien yy MM"));
    Logger::instance().setFilePatternAndTimeFormat(Logger::defaultFilePattern(directory),
                                                   QStringLiteral("HH:mm"));
    Logger::instance().write(Logger::Info, QStringLiteral("main"), QStringLiteral("kept"));

    const QString expected = directory + QStringLiteral("/logs/")
        + QDate::currentDate().toString(QStringLiteral("yyyy/MM/yyyy-MM-dd"))
        + QStringLiteral(".log");
    QCOMPARE(logFile(), expected);
    QVERIFY(QFile::exists(expected));
}

void LoggerTest::unwritableDirectoryIsIgnored()
{
    // A regular file stands where the log directory would be.
    QFile blocker(m_dir->filePath(QStringLiteral("blocked")));
    // Creating a directory below a regular file fails even for root, whom permission bits would
    // not stop.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Logger::instance().setFilePatternAndTimeFormat(Logger::defaultFilePattern(blocker.fileName()),
                                                   QStringLiteral("HH:mm"));

    // Repeated so that failures after the first are covered too; each call has to return normally
    // with its line lost.
    for (int i = 0; i < 100; ++i)
        Logger::instance().write(Logger::Fatal, QStringLiteral("main"), QStringLiteral("lost"));
    QVERIFY(!QFileInfo::exists(blocker.fileName() + QStringLiteral("/logs")));
}

void LoggerTest::createdPathIsOwnerOnly()
{
    // The program's directory exists and keeps its mode; what the logger creates below it is
    // the owner's only, even with an empty umask.
    const QString program = m_dir->filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkdir(program));
    // Set explicitly because the mode mkdir() gives depends on the umask the test was started
    // with.
    QCOMPARE(::chmod(QFile::encodeName(program).constData(), 0755), 0);
    Logger::instance().setFilePatternAndTimeFormat(Logger::defaultFilePattern(program),
                                                   QStringLiteral("HH:mm"));
    {
        // With nothing masked, 0700 and 0600 can come only from the modes the logger itself asks
        // for.
        const UmaskGuard noUmask(0);
        Logger::instance().write(Logger::Info, QStringLiteral("main"), QStringLiteral("first"));
        Logger::instance().write(Logger::Info, QStringLiteral("main"), QStringLiteral("second"));
    }

    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy/MM/yyyy-MM-dd"));
    QCOMPARE(logFile(), program + QStringLiteral("/logs/") + day + QStringLiteral(".log"));
    QVERIFY(readLogText().contains(QStringLiteral("main: second")));
    QCOMPARE(modeOf(program), 0755);
    QCOMPARE(modeOf(program + QStringLiteral("/logs")), 0700);
    // For a day of "2030/03/2030-03-20", left(4) is the year folder "2030" and left(7) the month
    // folder "2030/03".
    QCOMPARE(modeOf(program + QStringLiteral("/logs/") + day.left(4)), 0700);
    QCOMPARE(modeOf(program + QStringLiteral("/logs/") + day.left(7)), 0700);
    QCOMPARE(modeOf(logFile()), 0600);
}

void LoggerTest::concurrentWritersKeepLinesWhole()
{
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<QThread *> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, because the loop changes it while earlier threads are still
        // running.
        threads.push_back(QThread::create([t] {
            for (int i = 0; i < kLines; ++i)
                Logger::instance().write(Logger::Info, QStringLiteral("main"),
                                         QStringLiteral("thread %1 line %2").arg(t).arg(i));
        }));
        threads.back()->start();
    }
    for (QThread *thread : threads) {
        // The wait must succeed before the delete: destroying a QThread that is still running
        // aborts the program.
        QVERIFY(thread->wait(30000));
        delete thread;
    }

    const QStringList lines = readLogText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // 4 threads of 200 lines make 800. Two messages run together could still match the pattern
    // below, but would lower this count.
    QCOMPARE(lines.size(), kThreads * kLines);
    const QRegularExpression whole(
        QStringLiteral("^[^\\r\\n]+:  INFO: main: thread \\d line \\d+$"));
    for (const QString &line : lines)
        QVERIFY2(whole.match(line).hasMatch(), qPrintable(line));
}

void LoggerTest::dayAndZoneChanges_data()
{
    QTest::addColumn<QString>("firstUtc");
    QTest::addColumn<int>("laterMs");
    QTest::addColumn<QString>("firstStamp");
    QTest::addColumn<QString>("secondStamp");
    QTest::addColumn<QString>("firstFile");
    QTest::addColumn<QString>("secondFile");

    // 22:59:59.900 UTC is 23:59:59.900 at UTC+1; 200 ms later it is 00:00:00.100 of the next day.
    QTest::newRow("midnight starts the next day's file")
        << "2030-03-20T22:59:59.900Z" << 200 << "2030/03/20 23:59:59.900"
        << "2030/03/21 00:00:00.100" << "2030/03/2030-03-20.log" << "2030/03/2030-03-21.log";
    QTest::newRow("new year: new year and month folders")
        << "2030-12-31T22:59:59.999Z" << 1 << "2030/12/31 23:59:59.999"
        << "2031/01/01 00:00:00.000" << "2030/12/2030-12-31.log" << "2031/01/2031-01-01.log";
    // One second later it is 01:00:00.500 UTC, when the offset has become two hours: 03:00:00.500.
    QTest::newRow("summer time starts: same file, clock jumps an hour")
        << "2030-03-31T00:59:59.500Z" << 1000 << "2030/03/31 01:59:59.500"
        << "2030/03/31 03:00:00.500" << "2030/03/2030-03-31.log" << "2030/03/2030-03-31.log";
    // 00:59:59 UTC is still at UTC+2, 02:59:59; two seconds later, at 01:00:01 UTC, the offset is
    // one hour again: 02:00:01.
    QTest::newRow("summer time ends: the hour again")
        << "2030-10-27T00:59:59.000Z" << 2000 << "2030/10/27 02:59:59.000"
        << "2030/10/27 02:00:01.000" << "2030/10/2030-10-27.log" << "2030/10/2030-10-27.log";
}

void LoggerTest::dayAndZoneChanges()
{
    QFETCH(QString, firstUtc);
    QFETCH(int, laterMs);
    QFETCH(QString, firstStamp);
    QFETCH(QString, secondStamp);
    QFETCH(QString, firstFile);
    QFETCH(QString, secondFile);

    qint64 now = QDateTime::fromString(firstUtc, Qt::ISODateWithMs).toMSecsSinceEpoch();
    // The clock reads now by reference, so adding to it below moves the logger's time without any
    // waiting.
    Logger::instance().setClock([&now] { return now; });
    Logger::instance().write(Logger::Info, QStringLiteral("main"), QStringLiteral("before"));
    now += laterMs;
    Logger::instance().write(Logger::Info, QStringLiteral("main"), QStringLiteral("after"));

    // Opens files by name, since logFile() gives just one path and a row may expect two. A missing
    // file reads as empty and fails the mark check.
    const auto read = [this](const QString &relative) {
        QFile file(m_dir->path() + QStringLiteral("/logs/") + relative);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray bom("\xEF\xBB\xBF");
    const QString stamped = QStringLiteral("%1: 0x[0-9a-f]{8,}:  INFO: main: %2\\r\\n");
    const QRegularExpression beforeLine(stamped.arg(QRegularExpression::escape(firstStamp),
                                                    QStringLiteral("before")));
    const QRegularExpression afterLine(stamped.arg(QRegularExpression::escape(secondStamp),
                                                   QStringLiteral("after")));
    const QByteArray first = read(firstFile);
    const QByteArray second = read(secondFile);
    QVERIFY(first.startsWith(bom));
    QVERIFY(second.startsWith(bom));
    QVERIFY2(beforeLine.match(QString::fromUtf8(first)).hasMatch(), first.constData());
    QVERIFY2(afterLine.match(QString::fromUtf8(second)).hasMatch(), second.constData());
    if (firstFile != secondFile) {
        QVERIFY(!first.contains("after"));
        QVERIFY(!second.contains("before"));
    } else {
        // Both messages share one file here, so it has one mark and two lines.
        QCOMPARE(first.count(bom), 1);
        QCOMPARE(first.count("\r\n"), 2);
    }
}

void LoggerTest::fileMovedAwayIsReopened_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("moved away") << "move";
    QTest::newRow("removed") << "remove";
    QTest::newRow("replaced by another file") << "replace";
}

void LoggerTest::fileMovedAwayIsReopened()
{
    QFETCH(QString, change);

    // A removed file is seen at once; the path is looked at once in kNameCheckMs, so a line
    // that soon after a move still goes to the moved file, the next to the path's.
    qint64 now = QDateTime::currentMSecsSinceEpoch();
    Logger::instance().setClock([&now] { return now; });
    const LogChannel channel(QStringLiteral("main"));
    channel.info(QStringLiteral("one"));
    const QString path = logFile();
    const QString moved = path + QStringLiteral(".1");
    if (change == QLatin1String("move")) {
        QVERIFY(QFile::rename(path, moved));
    } else {
        QVERIFY(QFile::remove(path));
        if (change == QLatin1String("replace")) {
            // Closed, and so flushed, at the end of this block, before the logger writes its next
            // line.
            QFile other(path);
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write("other\r\n");
        }
    }
    // One millisecond short of the next look at the path; the added 1 below reaches it.
    now += Logger::kNameCheckMs - 1;
    channel.info(QStringLiteral("soon"));
    now += 1;
    channel.info(QStringLiteral("two"));
    channel.info(QStringLiteral("three"));

    const QByteArray current = readLog();
    QVERIFY(!current.contains("one"));
    // After a move the open file still has a name, so "soon" goes there; after a removal or
    // replacement it must already be in the file at the path.
    QCOMPARE(current.contains(": main: soon\r\n"), change != QLatin1String("move"));
    QVERIFY(current.contains(": main: two\r\n"));
    QVERIFY(current.contains(": main: three\r\n"));
    if (change == QLatin1String("replace")) {
        QVERIFY(current.startsWith("other\r\n"));
        // The replacing file already has content, so the logger appends to it without a mark.
        QVERIFY(!current.contains("\xEF\xBB\xBF"));
    } else {
        QVERIFY(current.startsWith("\xEF\xBB\xBF"));
    }
    if (change == QLatin1String("move")) {
        QFile old(moved);
        QVERIFY(old.open(QIODevice::ReadOnly));
        const QByteArray before = old.readAll();
        QVERIFY(before.contains(": main: one\r\n"));
        QVERIFY(before.contains(": main: soon\r\n"));
        QVERIFY(!before.contains("two"));
    }
}

QTEST_GUILESS_MAIN(LoggerTest)
#include "tst_logger.moc"
