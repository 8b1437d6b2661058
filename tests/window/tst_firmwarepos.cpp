// Firmware upload through the fake POS: the cash service stopped before the first part and
// started once on every way out, a hung init script given up, the link checked only once.
#include "kktsimprocess.h"
#include "posfixture.h"
#include "quorvanwindow.h"
#include "windowtestsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Drives a real main window against a fake POS and a simulated KKT, and checks what a firmware
// upload does to the POS cash service. Each test connects through connectThroughPos, then uploads
// a small generated image, either to its end with upload or only up to an unanswered part with
// startStuckUpload. The verdict comes from the result lines on the page, the service and command
// logs of the POS, and a marker file that exists while the service is stopped. The window,
// simulator and POS controls are shared members, so cleanup has to reset them between tests and
// data rows.
const QString kPosWarning
    = QStringLiteral("ВНИМАНИЕ!\nНа время обновления встроенного ПО ККТ кассовая программа будет "
                     "принудительно остановлена.\nДля продолжения нажмите \"Ok\"");
// Expected as the last line, so anything the window reports about starting the service must come
// before it.
const QString kDoneLine = QStringLiteral("Запись ПО в ККТ ... Обновление встроенного ПО ККТ "
                                         "завершено");

// Fills the image with a fixed pattern, so every run uploads the same bytes: index 0 gives 3,
// index 1 gives 32, and index 9 gives 264, which the mask cuts to 8.
QByteArray image(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 29 + 3) & 0xff);
    return bytes;
}

// The index of the only command-log line containing text; -1 when none or several.
int onlyLine(const QStringList &lines, const QString &text)
{
    // The starting -1 doubles as the "not found yet" state, so a first match at index 0 is still
    // told apart from no match.
    int found = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines[i].contains(text))
            continue;
        // A second match makes the position ambiguous, and the -1 then fails the caller's order
        // check just as a missing line does.
        if (found >= 0)
            return -1;
        found = i;
    }
    return found;
}

} // namespace

class TestFirmwarePos : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void serviceStoppedAndStartedOnce_data();
    void serviceStoppedAndStartedOnce();
    void hungServiceScriptGivenUp();
    void closedWindowStartsTheService();
    void serviceLeftStoppedIsStartedAtConnect();

private:
    bool connectThroughPos(const QStringList &simArguments);
    bool connectWindow();
    void upload();
    // Starts an upload whose part 2 kktsim never answers; returns once that part was sent.
    void startStuckUpload();
    QString markerPath() const;

    QTemporaryDir m_dir;
    PosFixture m_pos;
    // Owned here and freed in cleanup. connectThroughPos overwrites the pointer, so it may be
    // called once per test.
    KktSimProcess *m_sim = nullptr;
    // Owned here. connectWindow overwrites the pointer without freeing the old window, so a test
    // that connects twice has to delete the first one itself.
    QuorvanWindow *m_window = nullptr;
    MessageBoxRecorder m_boxes;
};

void TestFirmwarePos::initTestCase()
{
    Q_INIT_RESOURCE(quorvan);
    // The directories are set up before any window exists, so that no window works with the user's
    // own settings or data.
    LogReader::configure(m_dir.path());
    // The markers of a stopped cash service go here.
    qputenv("QUORVAN_DATA_DIR", m_dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
    // A skip in initTestCase skips the whole class, so a machine that cannot provide the fake POS
    // reports a skip with its reason, not failures.
    if (!m_pos.load())
        QSKIP(qPrintable(m_pos.skipReason()));
    // Set once for the whole run: no test here sets a reply again, and the uploads count on the
    // answer being Yes.
    m_boxes.setReply(QMessageBox::Question, QMessageBox::Yes);
}

void TestFirmwarePos::init()
{
    m_pos.resetControls();
    m_boxes.clear();
    // A marker left by a test that failed midway would make the next connection start the service,
    // which is just what serviceLeftStoppedIsStartedAtConnect provokes on purpose.
    QFile::remove(markerPath());
}

QString TestFirmwarePos::markerPath() const
{
    // Has to match the name the window gives its marker, built from host and port. The directory
    // is the one passed in QUORVAN_DATA_DIR.
    return m_dir.filePath(
        QStringLiteral("pos-service-stopped-%1-%2").arg(m_pos.host(), m_pos.portText()));
}

void TestFirmwarePos::cleanup()
{
    // Runs after failed tests too, when either pointer may still be null. The window goes first,
    // while the simulator it talks to still exists.
    delete m_window;
    delete m_sim;
    // Without the reset, a following test that fails before creating its own objects would have
    // these deleted a second time.
    m_window = nullptr;
    m_sim = nullptr;
    // Takes back the service delay of hungServiceScriptGivenUp, among the other controls.
    m_pos.resetControls();
}

bool TestFirmwarePos::connectThroughPos(const QStringList &simArguments)
{
    // The POS reports 127.0.0.2 as the KKT's PPP address; the forward ends there.
    m_sim = new KktSimProcess(simArguments, QStringLiteral("127.0.0.2:6667"));
    // The simulator has to be listening before the window connects, since the forwarded link ends
    // at its address.
    if (!m_sim->start()) {
        qWarning("%s", qPrintable(m_sim->errorText()));
        return false;
    }
    if (!connectWindow())
        return false;
    // Drops what connecting itself put in the logs, so the tests can compare the service log as a
    // whole and expect a single ping.
    m_pos.clearRecords();
    return true;
}

// Kept apart from connectThroughPos because it leaves the POS records and the simulator alone: a
// second window can connect to the same pair while the earlier log entries stay comparable.
bool TestFirmwarePos::connectWindow()
{
    m_window = new QuorvanWindow;
    formWidget<QLineEdit>(*m_window, "posUser_LineEdit")->setText(m_pos.user());
    formWidget<QLineEdit>(*m_window, "posPassword_LineEdit")->setText(m_pos.password());
    QString error;
    if (!m_window->selectConnection(QStringLiteral("pos:%1:%2").arg(m_pos.host(), m_pos.portText()),
                                    error))
        return false;
    QTest::mouseClick(formWidget<QPushButton>(*m_window, "ConnectPushButton"), Qt::LeftButton);
    // The wait keeps the event loop turning, which the connection needs to make progress. On
    // failure the page's own lines are printed, as they tell where it stopped.
    if (!QTest::qWaitFor([this] { return m_window->isKktConnected(); }, 20000)) {
        const auto *lines = formWidget<QPlainTextEdit>(*m_window, "ConnectResultPlainTextEdit");
        qWarning("not connected:\n%s", qPrintable(lines->toPlainText()));
        return false;
    }
    return true;
}

void TestFirmwarePos::upload()
{
    const QString source = m_dir.filePath(QStringLiteral("fw.bin"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(image(2500)) == 2500);
    // Closed before the click so that all 2500 bytes are on disk when the window reads the file.
    file.close();
    formWidget<QLineEdit>(*m_window, "FWFileLE")->setText(source);
    QTest::mouseClick(formWidget<QPushButton>(*m_window, "FWRunUPB"), Qt::LeftButton);
    // Waits for the upload to end in any way, success or not; the caller tells the outcome from
    // the last result line.
    QVERIFY(QTest::qWaitFor([this] { return !m_window->isFirmwareUploadRunning(); }, 60000));
    // Whatever the outcome, the page must be usable again and the answer timer back from the
    // longer or shorter upload setting, or later requests would run on the wrong timeout.
    QVERIFY(formWidget<QGroupBox>(*m_window, "FWInputGB")->isEnabled());
    QVERIFY(formWidget<QGroupBox>(*m_window, "groupBox")->isEnabled());
    QVERIFY(!m_window->isAnswerTimerOnUploadTimeout());
}

void TestFirmwarePos::serviceStoppedAndStartedOnce_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QString>("lastLine");

    // The only row without faults, and so the one for which the test also checks the received
    // file.
    QTest::newRow("upload completed") << QStringList() << kDoneLine;
    QTest::newRow("checksum error answer")
        << QStringList({"--fault", "upload-checksum:1"})
        << "(70 - KKT) Неверная контрольная сумма части 1 файла ПО";
    QTest::newRow("answer body that does not parse")
        << QStringList({"--fault", "badbody:500"})
        << "Запись ПО в ККТ: в процессе обновления возникла критическая ошибка.";
    // Only this text has a %1, which the test fills with the window's timeout in seconds. Code
    // 0x1f4 is the 500 used in the badbody fault above.
    QTest::newRow("answer dropped") << QStringList({"--fault", "upload-silent:2"})
                                    << "Нет ответа на EXTCMD_POS_FIRMWARE_UPLOAD(0x1f4) за %1 с";
}

void TestFirmwarePos::serviceStoppedAndStartedOnce()
{
    QFETCH(QStringList, faults);
    QFETCH(QString, lastLine);

    const QString received = m_dir.filePath(QStringLiteral("received.bin"));
    // The rows share one directory, so a file from an earlier row could otherwise pass the size
    // check.
    QFile::remove(received);
    QVERIFY(connectThroughPos(QStringList({"--firmware-out", received}) + faults));
    upload();

    // A timeout of 2500 ms becomes "2.5" and one of 3000 ms becomes "3". The rows without a
    // placeholder stay as they are.
    lastLine.replace(QStringLiteral("%1"), QString::number(m_window->answerTimeout() / 1000.0));
    QCOMPARE(plainLines(formWidget<QPlainTextEdit>(*m_window, "FWResultLE")).last(), lastLine);
    QVERIFY(m_boxes.texts().contains(kPosWarning));
    // Comparing the whole list also rules out a second stop or start, not just a missing one.
    QCOMPARE(m_pos.serviceLog(), QStringList({"zebclient stop", "zebclient start"}));
    // Stopped before the first part, whose link check is the only ping; started after.
    const QStringList commands = m_pos.commandLog();
    const int stop = onlyLine(commands, QStringLiteral("zebclient stop"));
    const int ping = onlyLine(commands, QStringLiteral("ping -c 3"));
    const int start = onlyLine(commands, QStringLiteral("zebclient start"));
    // A -1 from onlyLine fails here whichever line it stands for: with stop at 0 and two pings
    // logged, ping is -1 and not above stop.
    QVERIFY2(stop >= 0 && ping > stop && start > ping, qPrintable(commands.join('\n')));
    if (faults.isEmpty())
        QCOMPARE(QFile(received).size(), qint64(2500));
}

void TestFirmwarePos::hungServiceScriptGivenUp()
{
    // The init script takes longer than the service wait (3 s in this test) to start and again.
    QVERIFY(connectThroughPos({}));
    // Set only after connecting, so that the connection is not affected by the slow script.
    m_pos.setServiceDelay(8);
    upload();

    const QStringList lines = plainLines(formWidget<QPlainTextEdit>(*m_window, "FWResultLE"));
    const QString given = QStringLiteral("Запись ПО в ККТ ... Команда %1 кассовой программы не "
                                         "завершилась за 3000 мс, прервана");
    // Exactly one line for each command: a hung script is given up once and not tried again.
    QCOMPARE(lines.filter(given.arg(QStringLiteral("stop"))).size(), 1);
    QCOMPARE(lines.filter(given.arg(QStringLiteral("start"))).size(), 1);
    // Failing to stop or start the service must not turn a completed upload into a failed one.
    QCOMPARE(lines.last(), kDoneLine);
    // The upload went on after the stop command was given up.
    QVERIFY(lines.contains(QStringLiteral("Запись ПО в ККТ ... (отправлено 4 из 4 частей)")));
}

// Needs a simulator started with the fault upload-silent:2. The image must be big enough for a
// second part; 2500 bytes make four.
void TestFirmwarePos::startStuckUpload()
{
    const QString source = m_dir.filePath(QStringLiteral("fw.bin"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(image(2500)) == 2500);
    file.close();
    formWidget<QLineEdit>(*m_window, "FWFileLE")->setText(source);
    QTest::mouseClick(formWidget<QPushButton>(*m_window, "FWRunUPB"), Qt::LeftButton);
    // The window's exchange runs in this process's event loop.
    QVERIFY(QTest::qWaitFor(
        [this] {
            // The simulator's own output is the proof that part 2 arrived, and it is read again on
            // each turn of the wait.
            return !m_sim->outputLines()
                        .filter(QStringLiteral("no answer to part 2 [fault upload-silent]"))
                        .isEmpty();
        },
        20000));
    QCOMPARE(m_pos.serviceLog(), QStringList {"zebclient stop"});
    QVERIFY(QFileInfo::exists(markerPath()));
    // Still waiting for the answer: nothing has started the service yet.
    QVERIFY(m_window->isPosServiceStoppedForUpload());
}

void TestFirmwarePos::closedWindowStartsTheService()
{
    QVERIFY(connectThroughPos({"--fault", "upload-silent:2"}));
    startStuckUpload();
    m_window->close();
    // Checked with no wait in between, so the service must have been started by the time close()
    // returns.
    QCOMPARE(m_pos.serviceLog(), QStringList({"zebclient stop", "zebclient start"}));
    QVERIFY(!QFileInfo::exists(markerPath()));
    QVERIFY(!m_window->isPosServiceStoppedForUpload());
}

void TestFirmwarePos::serviceLeftStoppedIsStartedAtConnect()
{
    // A window that goes without closing (the program killed) leaves the service stopped and
    // its marker behind.
    QVERIFY(connectThroughPos({"--fault", "upload-silent:2"}));
    startStuckUpload();
    // Deleting a widget sends it no close event, so the start that closing brings about is passed
    // over, as with a killed program.
    delete m_window;
    // cleanup would otherwise delete the same window again if connecting below failed early.
    m_window = nullptr;
    QCOMPARE(m_pos.serviceLog(), QStringList {"zebclient stop"});
    QVERIFY(QFileInfo::exists(markerPath()));

    // The next connection to this POS starts it and says so, once.
    QVERIFY(connectWindow());
    const QStringList lines
        = plainLines(formWidget<QPlainTextEdit>(*m_window, "ConnectResultPlainTextEdit"));
    const QString pos = m_pos.host();
    QVERIFY2(lines.contains(pos
                            + QStringLiteral(" - кассовая программа осталась остановленной после "
                                             "прерванной записи ПО, запуск ..."))
                 && lines.contains(pos + QStringLiteral(" - кассовая программа запущена")),
             qPrintable(lines.join('\n')));
    QCOMPARE(m_pos.serviceLog(), QStringList({"zebclient stop", "zebclient start"}));
    QVERIFY(!QFileInfo::exists(markerPath()));
    QTest::mouseClick(formWidget<QPushButton>(*m_window, "ConnectPushButton"), Qt::LeftButton);
    QTest::mouseClick(formWidget<QPushButton>(*m_window, "ConnectPushButton"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([this] { return m_window->isKktConnected(); }, 20000));
    // With the marker gone, connecting again must not start the service again: the log still holds
    // its two entries.
    QCOMPARE(m_pos.serviceLog().size(), 2);
}

QTEST_MAIN(TestFirmwarePos)
#include "tst_firmwarepos.moc"
