/*
 * Checks how CComTransport creates, reads and rewrites rarud-pos.ini and how a port number becomes
 * a device name. init() points QUORVAN_DATA_DIR at a fresh temporary directory, and a test that
 * needs a prepared file or path sets it up before it creates its transport. Results are compared
 * in up to three places: the file text, the values from getParams() and the log. No test here
 * starts a connection, so no serial device is needed.
 */
#include "ccomtransport.h"
#include "logger.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

using ofdfnarm::CComTransport;

// rarud-pos.ini: defaults, reading, the rewrite by init and the device override.
class CComTransportParamsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newFileHoldsDefaults();
    void newFileIsOwnerOnly();
    void usePPP_data();
    void usePPP();
    void initStoresChoice_data();
    void initStoresChoice();
    void unwritableFileFailsLoad();
    void unreadableFileFailsLoad();
    void deviceName_data();
    void deviceName();

private:
    QString iniPath() const { return m_dir->filePath(QStringLiteral("rarud-pos.ini")); }
    void writeIni(const QByteArray &text) const;
    QByteArray readIni() const;
    QString readLog() const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

void CComTransportParamsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Set again before each row, because unwritableFileFailsLoad() points the variable elsewhere.
    qputenv("QUORVAN_DATA_DIR", QFile::encodeName(m_dir->path()));
    Logger::instance().setFilePatternAndTimeFormat(Logger::defaultFilePattern(m_dir->path()),
                                                   QStringLiteral("hh:mm:ss"));
}

void CComTransportParamsTest::cleanup()
{
    m_dir.reset();
}

// The file is closed when the function returns, so a transport created afterwards reads the full
// text.
void CComTransportParamsTest::writeIni(const QByteArray &text) const
{
    QFile file(iniPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Line ends are reduced to a line feed, so expected texts can be written with it alone. A file
// that cannot be opened gives an empty array, which then fails the comparison.
QByteArray CComTransportParamsTest::readIni() const
{
    QFile file(iniPath());
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll().replace("\r\n", "\n");
}

QString CComTransportParamsTest::readLog() const
{
    QFile file(Logger::instance().currentFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void CComTransportParamsTest::newFileHoldsDefaults()
{
    CComTransport transport;
    QCOMPARE(transport.iniFilePath(), iniPath());
    QVERIFY(transport.LoadParam());

    // The keys come out in alphabetical order, so the whole text can be compared.
    QCOMPARE(readIni(),
             QByteArray("[comport]\n"
                        "baud=115200\n"
                        "databits=8\n"
                        "flowcontrol=0\n"
                        "parity=0\n"
                        "port=1\n"
                        "stopbits=1\n"
                        "useppp=n\n"));
    // The load that creates the file must also deliver its values, not only write them.
    const ofdfnarm::CComParams params = transport.getParams();
    QCOMPARE(int(params.m_port_num), 1);
    QCOMPARE(params.m_Baudrate, 115200);
    QCOMPARE(params.m_Databits, 8);
    QCOMPARE(params.m_Parity, 0);
    QCOMPARE(params.m_Stopbits, 1);
    QCOMPARE(params.m_Flowcontrol, 0);
    QCOMPARE(params.m_usePPP, false);
    QVERIFY(readLog().contains(
        QStringLiteral("WARNING: hw: CComTransport::LoadParam() \"%1\" - file not found. "
                       "Creating new file with default values")
            .arg(iniPath())));
}

void CComTransportParamsTest::newFileIsOwnerOnly()
{
    // With a mask of 0 the system removes no permission bits, so 0600 can only come from the
    // transport. The old mask is put back before the first QVERIFY, because a failed one would
    // leave the function early.
    const mode_t previous = ::umask(0);
    CComTransport transport;
    const bool loaded = transport.LoadParam();
    // Port 5 differs from the default 1, so init() writes the file again and the mode is checked
    // after a rewrite as well.
    const bool rewritten = transport.init(5, -1);
    ::umask(previous);
    QVERIFY(loaded && rewritten);
    QVERIFY(readIni().contains("port=5\n"));

    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(iniPath()).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 07777), 0600);
}

// Accepted are y, 1 and true, the last also in capitals. The value has to match as a whole, so yes
// counts as no, and so does a missing key.
void CComTransportParamsTest::usePPP_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("set");

    QTest::newRow("y") << QByteArray("useppp=y\n") << true;
    QTest::newRow("1") << QByteArray("useppp=1\n") << true;
    QTest::newRow("TRUE in capitals") << QByteArray("useppp=TRUE\n") << true;
    QTest::newRow("yes is not y") << QByteArray("useppp=yes\n") << false;
    QTest::newRow("n") << QByteArray("useppp=n\n") << false;
    QTest::newRow("missing key") << QByteArray() << false;
}

void CComTransportParamsTest::usePPP()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, set);

    // Port 2 and baud 9600 differ from the defaults 1 and 115200, which proves that the values
    // come from this file.
    writeIni("[comport]\nport=2\nbaud=9600\n" + line);
    CComTransport transport;
    QVERIFY(transport.LoadParam());
    QCOMPARE(transport.getParams().m_usePPP, set);
    QCOMPARE(int(transport.getParams().m_port_num), 2);
    QCOMPARE(transport.getParams().m_Baudrate, 9600);
    // Keys missing from an existing file read as 0.
    QCOMPARE(transport.getParams().m_Databits, 0);
}

// The file starts with port 3 and flow control 0, and -1 means that the stored flow control stays.
// The first row changes only the port, the second only the flow control, and the third neither.
// Both rewritten texts have sorted keys.
void CComTransportParamsTest::initStoresChoice_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("flowControl");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray head = "[comport]\nbaud=115200\ndatabits=8\n";
    const QByteArray tail = "\nstopbits=1\nuseppp=n\n";
    QTest::newRow("new port rewrites the file")
        << 5 << -1 << head + "flowcontrol=0\nparity=0\nport=5" + tail;
    QTest::newRow("new flow control rewrites the file")
        << 3 << 2 << head + "flowcontrol=2\nparity=0\nport=3" + tail;
    // Expects the hand-written key order back, so even a rewrite with equal values would show.
    QTest::newRow("same values leave the file alone") << 3 << 0
                                                      << QByteArray("[comport]\nport=3\n")
            + "baud=115200\n"
              "databits=8\nparity=0\nstopbits=1\n"
              "flowcontrol=0\nuseppp=n\n";
}

void CComTransportParamsTest::initStoresChoice()
{
    QFETCH(int, port);
    QFETCH(int, flowControl);
    QFETCH(QByteArray, expected);

    // Keys in a hand-written order: a rewrite sorts them.
    writeIni("[comport]\nport=3\nbaud=115200\ndatabits=8\nparity=0\nstopbits=1\nflowcontrol="
             "0\nuseppp=n\n");
    CComTransport transport;
    QVERIFY(transport.init(quint8(port), flowControl));
    QCOMPARE(int(transport.getParams().m_port_num), port);
    // For -1 the expected value is 0, the one already in the file.
    QCOMPARE(transport.getParams().m_Flowcontrol, flowControl == -1 ? 0 : flowControl);
    QCOMPARE(readIni(), expected);
}

void CComTransportParamsTest::unwritableFileFailsLoad()
{
    // The data directory is a regular file, so the INI cannot be created (even as root).
    QFile blocker(m_dir->filePath(QStringLiteral("blocked")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Overrides the directory chosen in init(), and must come before the transport is created.
    qputenv("QUORVAN_DATA_DIR", QFile::encodeName(blocker.fileName()));

    CComTransport transport;
    QVERIFY(!transport.LoadParam());
    // init() has to pass the failed load on to its caller instead of going on with port 4.
    QVERIFY(!transport.init(4, -1));
    QVERIFY(readLog().contains(
        QStringLiteral("FATAL: hw: CComTransport::LoadParam() failed: "
                       "CComTransport::LoadParam() - failed to execute SaveParamDefaults()")));
}

void CComTransportParamsTest::unreadableFileFailsLoad()
{
    // A directory in the INI's place cannot be read (even as root).
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("rarud-pos.ini")));

    CComTransport transport;
    // Taken before the load, to show that a failed read leaves the parameters as they were.
    const ofdfnarm::CComParams before = transport.getParams();
    QVERIFY(!transport.LoadParam());
    QCOMPARE(transport.getParams().m_Baudrate, before.m_Baudrate);
    QCOMPARE(int(transport.getParams().m_port_num), int(before.m_port_num));
    const QString log = readLog();
    QVERIFY2(log.contains(QStringLiteral("FATAL: hw: CComTransport::LoadParam() failed: "
                                         "CComTransport::LoadParam() \"%1\" - file cannot be "
                                         "read (access error)")
                              .arg(iniPath())),
             qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("CComTransport::LoadParam() end result=0")));
    // The values may be logged as loaded only after a successful read.
    QVERIFY(!log.contains(QStringLiteral("CComTransport::LoadParam() loaded params:")));
}

// Without an override COM n maps to ttyS with n - 1, so 12 gives ttyS11. An override counts only
// for the port in its key: com3 is set, yet port 4 still gives ttyS3. An empty value acts like a
// missing one.
void CComTransportParamsTest::deviceName_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("device");

    const QByteArray comport = "[comport]\nport=1\n";
    QTest::newRow("COM1 is the first serial device") << comport << 1 << "/dev/ttyS0";
    QTest::newRow("COM12") << comport << 12 << "/dev/ttyS11";
    QTest::newRow("override names another device") << comport + "[devices]\ncom3=/dev/ttyUSB0\n"
                                                   << 3 << "/dev/ttyUSB0";
    QTest::newRow("override of another port does not apply") << comport
            + "[devices]\ncom3=/dev/ttyUSB0\n" << 4 << "/dev/ttyS3";
    QTest::newRow("empty override is ignored") << comport + "[devices]\ncom2=\n"
                                               << 2 << "/dev/ttyS1";
}

void CComTransportParamsTest::deviceName()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, port);
    QFETCH(QString, device);

    writeIni(ini);
    CComTransport transport;
    // Asked before init(), so the override has to be found without the parameters being loaded
    // first.
    QCOMPARE(transport.deviceName(quint8(port)), device);

    // Saving the parameters keeps the device group.
    QVERIFY(transport.init(quint8(port), 2));
    // The rows have no flowcontrol key, which reads as 0, so init() with 2 changes a value in each
    // of them and the file is rewritten. The override must survive that.
    QCOMPARE(transport.deviceName(quint8(port)), device);
    QVERIFY(readIni().contains("[comport]\n"));
}

QTEST_GUILESS_MAIN(CComTransportParamsTest)
#include "tst_ccomtransportparams.moc"
