// Hostile command lines: each is refused as bad usage (or an output that cannot be written)
// before anything reaches the register, over TCP or on a serial line, as kktsim's log shows.
#include "clirun.h"
#include "kktsimprocess.h"
#include "ptypair.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The exchanges a kktsim has printed so far.
int exchangeCount(KktSimProcess &sim)
{
    // Counts log lines with " result=" since the simulator started, so callers compare two
    // readings instead of expecting a fixed number.
    int count = 0;
    for (const QString &line : sim.outputLines())
        count += line.contains(QLatin1String(" result=")) ? 1 : 0;
    return count;
}

// The LL on the first factor makes the whole product 64-bit: it comes to 10737418240, and an int
// ends at 2147483647.
constexpr qint64 kTenGigabytes = 10LL * 1024 * 1024 * 1024;

} // namespace

// One simulator on TCP and one on a serial line live through all rows. A row runs one bad command
// line and then compares both logs with the counts taken before it, so the logs may keep growing
// from row to row.
class TestCliHostile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void refusedBeforeSending_data();
    void refusedBeforeSending();

private:
    QStringList expanded(const QStringList &arguments) const;
    // A status over each line, so that a request of the row before, if any, is in the logs.
    bool bothLinesAnswer(QString *errorText);

    // Declared first and so destroyed last: the pty pair and the simulators go before the folder
    // that their files are in.
    QTemporaryDir m_dir;
    // Shared by the rows and the status checks, so both read the same rarud-pos.ini and mean the
    // same line by COM7.
    QProcessEnvironment m_environment;
    // The CLI is given the first end and the serial simulator the second.
    PtyPair m_pty;
    // Must be started before expanded() is called, which asks it for host and port for each
    // argument, even one without a placeholder.
    QScopedPointer<KktSimProcess> m_tcpSim;
    // Created late, because its arguments include a pty path that is known once m_pty has started.
    QScopedPointer<KktSimProcess> m_serialSim;
    // Empty until initTestCase() reaches the sparse file, which tells cleanupTestCase() whether
    // there is one to remove.
    QString m_sparse;
};

// The order matters: the pty comes before the ini file and the serial simulator, which both name
// its ends, and the TCP simulator before the dump, which is read from it. A failure here keeps the
// rows from running.
void TestCliHostile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkpath("home"));
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert("QUORVAN_DATA_DIR", m_dir.path());
    m_environment.insert("HOME", m_dir.filePath("home"));
    // A password set in the shell that starts the tests would otherwise be inherited by the CLI
    // runs.
    m_environment.remove("QUORVAN_POS_PASSWORD");

    m_tcpSim.reset(new KktSimProcess({"--registered", "--print-requests"}));
    QVERIFY2(m_tcpSim->start(), qPrintable(m_tcpSim->errorText()));
    QString error;
    // Without a pty pair there is no serial line to watch, so the whole test case is skipped, the
    // TCP rows included.
    if (!m_pty.start(m_dir.path(), &error))
        QSKIP(qPrintable(error));
    // COM7 is the line to the second kktsim, and rarud-pos.ini's own port: a device left
    // empty would reach it.
    QFile ini(m_dir.filePath("rarud-pos.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The com7 entry is filled with the pty's first end, so "--com 7" leads to the serial
    // simulator. bothLinesAnswer() depends on this mapping.
    ini.write(QStringLiteral("[comport]\nbaud=115200\ndatabits=8\nflowcontrol=0\nparity=0\nport=7\n"
                             "stopbits=1\nuseppp=n\n\n[devices]\ncom7=%1\n")
                  .arg(m_pty.firstEnd())
                  .toUtf8());
    // Closing flushes the buffered text; the CLI is another process and reads the file from disk.
    ini.close();
    m_serialSim.reset(
        new KktSimProcess({"--registered", "--print-requests", "--serial", m_pty.secondEnd()}));
    QVERIFY2(m_serialSim->start(), qPrintable(m_serialSim->errorText()));

    // The files the rows name: a real dump, the same with kinds no register has, and a
    // sparse file of 10 GB.
    const CliRun dump = runCli(expanded({"--tcp", "TCP", "settings-dump", "FILE:dump.json"}), 60000,
                               m_environment);
    QVERIFY2(dump.exitCode == 0, qPrintable(dump.describe()));
    QFile file(m_dir.filePath("dump.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    // Changes the kind number of the first entry and leaves the rest of the dump as the register
    // gave it, so the number is what the row tests. The JSON getters return copies, hence the
    // entry is put back into the array and the array into the object.
    const auto withKind = [&](const QString &name, double kind) {
        QJsonObject edited = json;
        QJsonArray kinds = edited.value("kinds").toArray();
        QJsonObject first = kinds.first().toObject();
        first["kind"] = kind;
        kinds[0] = first;
        edited["kinds"] = kinds;
        QFile out(m_dir.filePath(name));
        return out.open(QIODevice::WriteOnly) && out.write(QJsonDocument(edited).toJson()) > 0;
    };
    QVERIFY(withKind("kind-1e300.json", 1e300));
    QVERIFY(withKind("kind-minus-1e300.json", -1e300));
    // One past the largest 32-bit int, 2147483647. Like 1e300 it is a valid JSON number, but C++
    // does not define its direct conversion from double to int.
    QVERIFY(withKind("kind-2147483648.json", 2147483648.0));
    m_sparse = m_dir.filePath("sparse.bin");
    QFile sparse(m_sparse);
    QVERIFY(sparse.open(QIODevice::WriteOnly));
    // Sets the length without writing data, so a file system with sparse files reports 10 GB and
    // uses hardly any disk.
    QVERIFY2(sparse.resize(kTenGigabytes), qPrintable(sparse.errorString()));
    sparse.close();
    // Shows that both lines work before the first row, so a later failure is not a line that was
    // dead from the start.
    QVERIFY2(bothLinesAnswer(&error), qPrintable(error));
}

void TestCliHostile::cleanupTestCase()
{
    if (!m_sparse.isEmpty())
        QFile::remove(m_sparse);
    // The simulator has the pty's second end in use, so it is stopped before the pair.
    m_serialSim.reset();
    m_pty.stop();
}

QStringList TestCliHostile::expanded(const QStringList &arguments) const
{
    QStringList result;
    for (QString argument : arguments) {
        argument.replace("TCP",
                         QStringLiteral("%1:%2").arg(m_tcpSim->host()).arg(m_tcpSim->port()));
        argument.replace("PORT", QString::number(m_tcpSim->port()));
        if (argument == QLatin1String("PTY"))
            argument = m_pty.firstEnd();
        // Cuts the five characters of the prefix: "FILE:dump.json" becomes dump.json in the
        // temporary folder.
        if (argument.startsWith(QLatin1String("FILE:")))
            argument = m_dir.filePath(argument.mid(5));
        if (argument == QLatin1String("DIR"))
            argument = m_dir.path();
        if (argument == QLatin1String("SPARSE"))
            argument = m_sparse;
        result << argument;
    }
    return result;
}

// Stops at the first line that fails and describes it in errorText, which must not be null and is
// left alone on success. A successful call adds one exchange to each simulator's log.
bool TestCliHostile::bothLinesAnswer(QString *errorText)
{
    for (const QStringList &line : {QStringList {"--tcp", "TCP"}, QStringList {"--com", "7"}}) {
        const CliRun run = runCli(expanded(line + QStringList {"status"}), 60000, m_environment);
        if (run.exitCode != 0) {
            *errorText = line.join(' ') + ": " + run.describe();
            return false;
        }
    }
    return true;
}

void TestCliHostile::refusedBeforeSending_data()
{
    QTest::addColumn<QStringList>("arguments");
    // 64 is the status for bad usage, 73 the one for an output that cannot be written.
    QTest::addColumn<int>("exitCode");

    const QStringList tcp {"--tcp", "TCP"};
    const QStringList device {"--device", "PTY"};
    // Number readers such as strtol accept a leading blank or plus sign, so these ports would be
    // reached by a lenient parser.
    QTest::newRow("port with a plus sign")
        << QStringList {"--tcp", "127.0.0.1:+PORT", "status"} << 64;
    QTest::newRow("blank before the port")
        << QStringList {"--tcp", "127.0.0.1: PORT", "status"} << 64;
    QTest::newRow("blank after the port") << QStringList {"--tcp", "TCP ", "status"} << 64;
    QTest::newRow("port with a leading zero")
        << QStringList {"--tcp", "127.0.0.1:0PORT", "status"} << 64;
    // strtod reads "nan", "inf", "1e3" and "0x10" as numbers, so the option needs a stricter rule
    // than that.
    QTest::newRow("timeout not a number") << tcp + QStringList {"--timeout", "nan", "status"} << 64;
    QTest::newRow("timeout with an exponent")
        << tcp + QStringList {"--timeout", "1e3", "status"} << 64;
    QTest::newRow("timeout infinite") << tcp + QStringList {"--timeout", "inf", "status"} << 64;
    QTest::newRow("timeout with a blank") << tcp + QStringList {"--timeout", "5 ", "status"} << 64;
    QTest::newRow("timeout in hexadecimal")
        << tcp + QStringList {"--timeout", "0x10", "status"} << 64;
    QTest::newRow("sum with a blank before") << tcp + QStringList {"cash-in", " 5", "--yes"} << 64;
    QTest::newRow("sum with a tab after") << tcp + QStringList {"cash-in", "5\t", "--yes"} << 64;
    // The two bytes are U+00A0 in UTF-8. The literal is split before the 5 because a hex escape
    // takes in all hex digits that follow it.
    QTest::newRow("sum after a no-break space") << tcp
            + QStringList {"cash-out",
                           QString::fromUtf8("\xc2\xa0"
                                             "5"),
                           "--yes"} << 64;
    QTest::newRow("sum with a digit past the kopecks")
        << tcp + QStringList {"cash-in", "10.009", "--yes"} << 64;
    // The comma is a decimal separator here, so this is five with three decimals, not five
    // thousand.
    QTest::newRow("sum with a zero past the kopecks")
        << tcp + QStringList {"cash-out", "5,000", "--yes"} << 64;
    QTest::newRow("cashier empty")
        << tcp + QStringList {"shift-open", "--yes", "--cashier", ""} << 64;
    QTest::newRow("cashier blanks only")
        << tcp + QStringList {"x-report", "--yes", "--cashier", "   "} << 64;
    // A Cyrillic letter takes two bytes in UTF-8: the name is 65 characters but 130 bytes.
    QTest::newRow("cashier of 65 characters")
        << tcp + QStringList {"shift-open", "--yes", "--cashier", QString(65, QChar(0x0416))} << 64;
    QTest::newRow("cashier of 100000 characters")
        << tcp + QStringList {"cash-in", "5", "--yes", "--cashier", QString(100000, 'a')} << 64;
    QTest::newRow("cashier with a line feed")
        << tcp + QStringList {"shift-open", "--yes", "--cashier", "Иванов\nПетров"} << 64;
    // The escape sequence that clears a terminal.
    QTest::newRow("cashier with an escape")
        << tcp + QStringList {"settlement-report", "--cashier", "\x1b[2J"} << 64;
    QTest::newRow("kind with a sign")
        << tcp + QStringList {"settings-restore", "FILE:dump.json", "--yes", "--kind", "+7"} << 64;
    QTest::newRow("kind with a leading zero")
        << tcp + QStringList {"settings-restore", "FILE:dump.json", "--yes", "--kind", "07"} << 64;
    QTest::newRow("kind with a blank")
        << tcp + QStringList {"settings-restore", "FILE:dump.json", "--yes", "--kind", " 7"} << 64;
    QTest::newRow("dump file kind 1e300")
        << tcp + QStringList {"settings-restore", "FILE:kind-1e300.json", "--yes"} << 64;
    QTest::newRow("dump file kind -1e300")
        << tcp + QStringList {"settings-restore", "FILE:kind-minus-1e300.json", "--yes"} << 64;
    QTest::newRow("dump file kind past int")
        << tcp + QStringList {"settings-restore", "FILE:kind-2147483648.json", "--yes"} << 64;
    // Reading /dev/zero never reaches an end of file, so the size has to be limited while reading
    // or the file refused beforehand.
    QTest::newRow("restore from /dev/zero")
        << tcp + QStringList {"settings-restore", "/dev/zero", "--yes"} << 64;
    QTest::newRow("restore from a sparse 10 GB file")
        << tcp + QStringList {"settings-restore", "SPARSE", "--yes"} << 64;
    QTest::newRow("restore from a folder")
        << tcp + QStringList {"settings-restore", "DIR", "--yes"} << 64;
    QTest::newRow("firmware from /dev/zero")
        << tcp + QStringList {"firmware-upload", "/dev/zero", "--yes"} << 64;
    QTest::newRow("firmware from a sparse 10 GB file")
        << tcp + QStringList {"firmware-upload", "SPARSE", "--yes"} << 64;
    QTest::newRow("firmware from a folder")
        << tcp + QStringList {"firmware-upload", "DIR", "--yes"} << 64;
    QTest::newRow("dump into a folder") << tcp + QStringList {"settings-dump", "DIR"} << 64;
    QTest::newRow("dump into a folder that is not there")
        << tcp + QStringList {"settings-dump", "FILE:no-such-folder/dump.json"} << 73;
    QTest::newRow("firmware read into a folder")
        << tcp + QStringList {"firmware-download", "DIR"} << 64;

    // COM7 is a working line, so a number read leniently would show up as an exchange in the
    // serial simulator's log.
    QTest::newRow("COM number with a blank") << QStringList {"--com", " 7", "status"} << 64;
    QTest::newRow("COM number with a blank after") << QStringList {"--com", "7 ", "status"} << 64;
    QTest::newRow("COM number with a sign") << QStringList {"--com", "+7", "status"} << 64;
    QTest::newRow("COM number with a leading zero") << QStringList {"--com", "07", "status"} << 64;
    QTest::newRow("device empty: not the port of rarud-pos.ini")
        << QStringList {"--device", "", "status"} << 64;
    // Fits an int, so it passes as a number and has to be refused for its value.
    QTest::newRow("speed past every line's")
        << device + QStringList {"--baud", "2147483647", "status"} << 64;
    QTest::newRow("speed the line does not list")
        << device + QStringList {"--baud", "14400", "status"} << 64;
    QTest::newRow("speed with a blank")
        << device + QStringList {"--baud", " 115200", "status"} << 64;
    QTest::newRow("speed with a leading zero")
        << device + QStringList {"--baud", "0115200", "status"} << 64;
    QTest::newRow("timeout not a number, serial")
        << device + QStringList {"--timeout", "nan", "status"} << 64;
}

// The counts are read before the run and again after a status over each line. That status is the
// one exchange allowed.
void TestCliHostile::refusedBeforeSending()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    const int tcpBefore = exchangeCount(*m_tcpSim);
    const int serialBefore = exchangeCount(*m_serialSim);
    const CliRun run = runCli(expanded(arguments), 60000, m_environment);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.describe()));
    // The refusal is a single line on stderr, with nothing on stdout that a script could take for
    // a result.
    QVERIFY2(run.out.isEmpty(), qPrintable(run.describe()));
    QVERIFY2(run.err.size() == 1, qPrintable(run.describe()));
    // Whatever the run sent has been answered and logged once both lines have answered since.
    QString error;
    QVERIFY2(bothLinesAnswer(&error), qPrintable(error));
    const QStringList tcpLines = m_tcpSim->outputLines();
    // The one exchange is the status from bothLinesAnswer(); a request by the refused run would
    // make it two. On failure the last six log lines are shown.
    QVERIFY2(exchangeCount(*m_tcpSim) == tcpBefore + 1,
             qPrintable(tcpLines.mid(qMax(0, tcpLines.size() - 6)).join('\n')));
    const QStringList serialLines = m_serialSim->outputLines();
    QVERIFY2(exchangeCount(*m_serialSim) == serialBefore + 1,
             qPrintable(serialLines.mid(qMax(0, serialLines.size() - 6)).join('\n')));
}

QTEST_GUILESS_MAIN(TestCliHostile)
#include "tst_clihostile.moc"
