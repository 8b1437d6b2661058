// The connection page's choices survive a restart of the window; the password never does.
#include "quorvanwindow.h"
#include "windowtestsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

// Checks what a QuorvanWindow remembers of its connection page by building two windows one after
// the other in one process. connectOnce() fills the form of the first window and presses its
// connect button; the ini file under XDG_CONFIG_HOME then carries the choices to the second.
// init() deletes that file before each test, so no test passes on what another one stored.
// XDG_CONFIG_HOME has to be set by whoever starts the program, because settingsPath() is built
// from it.
class TestConnectionMemory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void choicesRestoredWithoutPassword();
    void connectOptionWins();
    void unusableStoredValuesIgnored();

private:
    QString settingsPath() const
    {
        return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/quorvan/connection.ini");
    }
    QTemporaryDir m_logDir;
};

void TestConnectionMemory::initTestCase()
{
    Q_INIT_RESOURCE(quorvan);
    QVERIFY(!qEnvironmentVariable("XDG_CONFIG_HOME").isEmpty());
    // Dropped before any window exists, so a value inherited from the shell cannot take part in
    // the empty password check.
    qunsetenv("QUORVAN_POS_PASSWORD");
    LogReader::configure(m_logDir.path());
}

void TestConnectionMemory::init()
{
    QFile::remove(settingsPath());
}

namespace {

// Fills the POS fields, then connects over TCP/IP to a port where nothing listens.
void connectOnce(QuorvanWindow &window)
{
    // The POS fields are filled in their own mode first; the switch to TCP/IP comes last, so that
    // it is the mode in use when the button is pressed.
    QTest::mouseClick(formWidget<QRadioButton>(window, "kktConnectionModePPP_RadioButton"),
                      Qt::LeftButton);
    formWidget<QLineEdit>(window, "posIPAddress_LineEdit")->setText("127.0.0.9");
    formWidget<QLineEdit>(window, "posTCPport_LineEdit")->setText("2222");
    formWidget<QLineEdit>(window, "posUser_LineEdit")->setText("kassir");
    formWidget<QLineEdit>(window, "posPassword_LineEdit")->setText("pos-secret-17");
    QTest::mouseClick(formWidget<QRadioButton>(window, "kktConnectionModeTCPIP_RadioButton"),
                      Qt::LeftButton);
    formWidget<QLineEdit>(window, "kktIPAddressLineEdit")->setText("127.0.0.1");
    formWidget<QLineEdit>(window, "kktTCPport_LineEdit")->setText("9");
    QTest::mouseClick(formWidget<QPushButton>(window, "ConnectPushButton"), Qt::LeftButton);
}

} // namespace

void TestConnectionMemory::choicesRestoredWithoutPassword()
{
    MessageBoxRecorder boxes;
    {
        // The inner scope destroys this window before the file is read and the second window is
        // built.
        QuorvanWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        connectOnce(window);
        window.close();
    }

    QFile file(settingsPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The raw bytes are searched, so the plain password would be found under any key.
    QVERIFY(!file.readAll().contains("pos-secret-17"));
    // Readable by its owner only.
    const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFileInfo(file).permissions() & others, QFileDevice::Permissions());

    QuorvanWindow window;
    QVERIFY(formWidget<QRadioButton>(window, "kktConnectionModeTCPIP_RadioButton")->isChecked());
    QCOMPARE(formWidget<QLineEdit>(window, "kktIPAddressLineEdit")->text(), "127.0.0.1");
    QCOMPARE(formWidget<QLineEdit>(window, "kktTCPport_LineEdit")->text(), "9");
    QCOMPARE(formWidget<QLineEdit>(window, "posIPAddress_LineEdit")->text(), "127.0.0.9");
    QCOMPARE(formWidget<QLineEdit>(window, "posTCPport_LineEdit")->text(), "2222");
    QCOMPARE(formWidget<QLineEdit>(window, "posUser_LineEdit")->text(), "kassir");
    QCOMPARE(formWidget<QLineEdit>(window, "posPassword_LineEdit")->text(), QString());
    // The restored mode's fields are the enabled ones.
    QVERIFY(formWidget<QLineEdit>(window, "kktTCPport_LineEdit")->isEnabled());
    QVERIFY(!formWidget<QLineEdit>(window, "posTCPport_LineEdit")->isEnabled());
}

void TestConnectionMemory::connectOptionWins()
{
    MessageBoxRecorder boxes;
    {
        QuorvanWindow window;
        // Neither shown nor closed, unlike the test above: the choices have to be stored by the
        // time the window is destroyed.
        connectOnce(window);
    }
    QuorvanWindow window;
    QString error;
    QVERIFY2(window.selectConnection("pos:127.0.0.3:2022", error), qPrintable(error));
    QVERIFY(formWidget<QRadioButton>(window, "kktConnectionModePPP_RadioButton")->isChecked());
    QCOMPARE(formWidget<QLineEdit>(window, "posIPAddress_LineEdit")->text(), "127.0.0.3");
    QCOMPARE(formWidget<QLineEdit>(window, "posTCPport_LineEdit")->text(), "2022");
    // What the option does not name stays as remembered.
    QCOMPARE(formWidget<QLineEdit>(window, "posUser_LineEdit")->text(), "kassir");
}

void TestConnectionMemory::unusableStoredValuesIgnored()
{
    // init() removes the file but does not create its directory, which may not exist yet; mkpath()
    // also succeeds when it does.
    QVERIFY(QDir().mkpath(QFileInfo(settingsPath()).absolutePath()));
    QFile file(settingsPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Four values are unusable: the mode, port 70000 (above 65535), port abc and the address with
    // an underscore. kkt/address is the one good value.
    file.write("[General]\nmode=modem\n[kkt]\nport=70000\naddress=127.0.0.4\n[pos]\nport=abc\n"
               "address=kkt_1\n");
    file.close();

    LogReader log;
    // Marked before the window is built, because the warnings are written during its construction.
    log.mark();
    QuorvanWindow window;
    // Each refused value is named in the log.
    QVERIFY(log.sinceMark().contains(
        QStringLiteral("WARNING: main: \"%1\": kkt/port \"70000\" is not a port 1 to 65535")
            .arg(settingsPath())));
    QVERIFY(log.sinceMark().contains(
        QStringLiteral("pos/address \"kkt_1\" is not an IPv4 address or a host name, not used")));
    QCOMPARE(formWidget<QLineEdit>(window, "posIPAddress_LineEdit")->text(), QString());
    QVERIFY(formWidget<QRadioButton>(window, "kktConnectionModeRS232_RadioButton")->isChecked());
    QCOMPARE(formWidget<QLineEdit>(window, "kktTCPport_LineEdit")->text(), "6667");
    QCOMPARE(formWidget<QLineEdit>(window, "posTCPport_LineEdit")->text(), "22");
    // The refused port does not take the good address of the same section with it: values are
    // judged one by one.
    QCOMPARE(formWidget<QLineEdit>(window, "kktIPAddressLineEdit")->text(), "127.0.0.4");
}

QTEST_MAIN(TestConnectionMemory)
#include "tst_connectionmemory.moc"
