// The firmware tab over TCP against kktsim: uploads part by part, downloads saved to a file, and
// every way a transfer can end early.
#include "commandcodes.h"
#include "cuploader.h"
#include "firmwareparts.h"
#include "fulldisk.h"
#include "quorvanwindow.h"
#include "windowtestsupport.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

namespace {

// Drives the firmware tab of a real window against a kktsim process and compares what the operator
// would see with what the simulator received. A test starts with connectToKkt(), whose arguments
// choose the firmware files and the fault to inject, then presses a button and lets the event loop
// run until the window reports the transfer over. The outcome is read from the result lines, the
// progress bar, the recorded message and file dialogs, the files on disk and the simulator's
// output. cleanup() takes the window and the dialog handler down again after each test.
const QString kTitle = QStringLiteral("Запись ПО в ККТ");
const QString kQuestion = QStringLiteral("Вы уверены, что хотите выполнить обновление встроенного "
                                         "ПО ККТ?");
const QString kDirectWarning
    = QStringLiteral("ВНИМАНИЕ!\nВо время обновления встроенного ПО ККТ остановите работу "
                     "кассовой программы.\nДля продолжения нажмите \"Ok\"");
const QString kDone = QStringLiteral("Обновление встроенного ПО ККТ завершено");
const QString kTimeoutText = QStringLiteral("Превышено время ожидания, ККТ не отвечает");

// Makes a repeatable test image. The i >> 8 term matters: i * 131 alone repeats every 256 bytes,
// so all 1024-byte parts would be equal and a swapped or repeated part would go unnoticed. With
// seed 5 byte 0 is 85 and byte 1024, the first of the next part, is 89.
QByteArray image(int size, int seed = 5)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + seed * 17 + (i >> 8)) & 0xff);
    return bytes;
}

// Replaces an existing file. True only when the file opened and write() took all the bytes; the
// QFile destructor closes it on return.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

// The marker text for a file that cannot be opened keeps a missing file apart from an empty one,
// and makes a failed comparison explain itself.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// The progress lines of a complete upload, counted from 1 although the protocol numbers parts from
// 0. Tests of a broken upload take the first few of them.
QStringList progressLines(int parts)
{
    QStringList lines;
    for (int n = 1; n <= parts; ++n)
        lines
            << QStringLiteral("Запись ПО в ККТ ... (отправлено %1 из %2 частей)").arg(n).arg(parts);
    return lines;
}

// kktsim's output lines of firmware upload requests.
int uploadRequests(KktSimProcess &sim)
{
    // The opening bracket keeps lines that name only EXTCMD_POS_FIRMWARE_UPLOAD_RESPONSE out of
    // the count.
    return sim.outputLines().filter(QStringLiteral("EXTCMD_POS_FIRMWARE_UPLOAD(")).size();
}

// Answers the window's file dialogs with the paths set here, and remembers them.
class FileDialogs
{
public:
    struct Dialog
    {
        bool save;
        QString caption;
        QString path;
        QString filter;
    };

    FileDialogs()
    {
        // The handler belongs to the class QuorvanWindow, not to one window, and captures this.
        // The destructor therefore has to remove it, or a later dialog would call into a destroyed
        // object.
        QuorvanWindow::setFileDialogFunction([this](QWidget *, bool save, const QString &caption,
                                                    const QString &path, const QString &filter) {
            m_dialogs.append({save, caption, path, filter});
            // The paths are read at the time of the call, so a test can change them between two
            // dialogs. An empty path stands for a cancelled dialog.
            return save ? savePath : openPath;
        });
    }
    ~FileDialogs() { QuorvanWindow::setFileDialogFunction({}); }

    QList<Dialog> dialogs() const { return m_dialogs; }

    QString savePath;
    QString openPath;

private:
    QList<Dialog> m_dialogs;
};

} // namespace

// The private slots are the tests, and the _data slots supply their rows. The window, the
// simulator, the recorded message boxes and the temporary directory come from WindowFixture.
// QObject has to stay the first base class, as moc requires.
class TestFirmwarePages : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void upload_data();
    void upload();
    void uploadEndsEarly_data();
    void uploadEndsEarly();
    void lateAnswerAfterTimeoutIgnored();
    void uploadNotStarted_data();
    void uploadNotStarted();
    void sendFailureEndsUpload();
    void disconnectEndsUpload();
    void resultWithZeroLowByteEndsUpload();
    void chooseFile();
    void download();
    void downloadBadPart();
    void secondDownloadRefused();
    void downloadTimeoutEndsDownload();
    void failedSaveKeepsPreviousFile();
    void cancelledSaveWritesNothing();

private:
    // Starts kktsim with the arguments and connects a window to it over TCP; the operator
    // answers the question with Yes and the warning with Ok.
    bool connectToKkt(const QStringList &simArguments);
    void clickUpload(const QString &path);
    void clickDownload();
    // Waits for the upload to end; true when it did.
    bool waitUploadEnd();
    QStringList resultLines() const;
    void verifyGroupsEnabled() const;

    // Created by connectToKkt() and destroyed by cleanup(), so it exists only while a test runs.
    QScopedPointer<FileDialogs> m_files;
};

void TestFirmwarePages::initTestCase()
{
    Q_INIT_RESOURCE(quorvan);
    LogReader::configure(m_dir.path());
}

void TestFirmwarePages::cleanup()
{
    // The window goes first, so a dialog it asks for while closing still finds the handler of
    // m_files.
    closeWindow();
    m_files.reset();
}

bool TestFirmwarePages::connectToKkt(const QStringList &simArguments)
{
    // Relies on cleanup() having emptied m_files. reset() deletes the old object after the new one
    // has been built, and the old destructor would then remove the handler that the new one has
    // just installed.
    m_files.reset(new FileDialogs);
    if (!connectWindow(simArguments))
        return false;
    // Only the question needs a reply set here; upload() expects the warning to be accepted
    // without one. Tests that decline set their replies after this call.
    m_boxes->setReply(QMessageBox::Question, QMessageBox::Yes);
    return true;
}

// The message boxes are answered while press() runs. On return the upload has therefore either
// started or been refused, and callers check the outcome without waiting.
void TestFirmwarePages::clickUpload(const QString &path)
{
    formWidget<QLineEdit>(*m_window, "FWFileLE")->setText(path);
    press("FWRunUPB");
}

void TestFirmwarePages::clickDownload()
{
    press("FWRunDWB");
}

bool TestFirmwarePages::waitUploadEnd()
{
    // Runs the event loop for up to 30 seconds, so the window's socket and timers keep working. It
    // returns at once if no upload ever started, which is why callers also check the result lines.
    return QTest::qWaitFor([this] { return !m_window->isFirmwareUploadRunning(); }, 30000);
}

QStringList TestFirmwarePages::resultLines() const
{
    return lines("FWResultLE");
}

// A failed QVERIFY here marks the test as failed but returns only from this helper; the caller
// goes on with its next line.
void TestFirmwarePages::verifyGroupsEnabled() const
{
    // Enabled on the tab, which itself is disabled while disconnected.
    auto *tab = formWidget<QWidget>(*m_window, "FirmwareOPTab");
    QVERIFY(formWidget<QGroupBox>(*m_window, "FWInputGB")->isEnabledTo(tab));
    QVERIFY(formWidget<QGroupBox>(*m_window, "groupBox")->isEnabledTo(tab));
    // The end of an upload also has to take the answer timer off the upload's own timeout, or
    // later requests would be timed by it.
    QVERIFY(!m_window->isAnswerTimerOnUploadTimeout());
}

// The number of parts is the size divided by 1024, rounded up, plus one empty part that closes the
// transfer: 2500 bytes give 3 + 1 = 4 and 1024 bytes give 1 + 1 = 2.
void TestFirmwarePages::upload_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("parts");

    QTest::newRow("2500 bytes: 1024, 1024, 452 and the empty part") << 2500 << 4;
    QTest::newRow("1024 bytes: one full part and the empty part") << 1024 << 2;
    QTest::newRow("one byte: a short part and the empty part") << 1 << 2;
}

void TestFirmwarePages::upload()
{
    QFETCH(int, size);
    QFETCH(int, parts);

    const QString received = m_dir.filePath(QStringLiteral("received.bin"));
    // The rows share this name, so the file is removed to make sure that a match below comes from
    // this row.
    QFile::remove(received);
    QVERIFY(connectToKkt({"--firmware-out", received}));
    const QString source = m_dir.filePath(QStringLiteral("fw-%1.bin").arg(size));
    const QByteArray bytes = image(size);
    QVERIFY(writeFile(source, bytes));

    clickUpload(source);
    // Disabled while the parts go out and during the wait for the restart.
    QVERIFY(!formWidget<QGroupBox>(*m_window, "FWInputGB")->isEnabled());
    QVERIFY(!formWidget<QGroupBox>(*m_window, "groupBox")->isEnabled());
    QVERIFY(waitUploadEnd());

    // kktsim verified every part's checksum and order, and wrote what it reassembled.
    QCOMPARE(readFile(received), bytes);
    QCOMPARE(uploadRequests(*m_sim), parts);
    // Two opening lines, one line for each part and four closing lines: ten in all for the row of
    // 2500 bytes.
    QCOMPARE(resultLines(),
             QStringList({"Запись ПО в ККТ: запрос подтверждения", "Запись ПО в ККТ: начата"})
                 + progressLines(parts)
                 + QStringList({"Запись ПО в ККТ ... передача завершена",
                                "Запись ПО в ККТ ... выполняется перезагрузка ККТ",
                                "Запись ПО в ККТ ... ожидайте сообщение об окончании операции "
                                "(минимум 30 сек)",
                                "Запись ПО в ККТ ... " + kDone}));
    // The order counts too: the question, the warning, and the final message after the restart.
    QCOMPARE(m_boxes->texts(), QStringList({kQuestion, kDirectWarning, kDone}));
    for (const MessageBoxRecorder::Box &box : m_boxes->boxes())
        QCOMPARE(box.title, kTitle);
    verifyGroupsEnabled();
    auto *progress = formWidget<QProgressBar>(*m_window, "FWProgressBar");
    QCOMPARE(progress->maximum(), parts);
    QCOMPARE(progress->value(), parts);
    QVERIFY(!progress->text().contains(QStringLiteral("Прервано")));
}

// The image is 2500 bytes, so the parts are 0 to 3. In each row requests is one more than
// progressLines: the part whose answer went wrong was requested, but a part gets its progress line
// only after a good answer.
void TestFirmwarePages::uploadEndsEarly_data()
{
    QTest::addColumn<QStringList>("faults");
    // Compared as beginnings of lines, so a row can leave out endings that vary, such as a
    // system's error text or a measured time.
    QTest::addColumn<QStringList>("endLines"); // the lines after the last progress line
    QTest::addColumn<int>("progressLines");
    QTest::addColumn<int>("requests");

    QTest::newRow("checksum error answer for part 1")
        << QStringList({"--fault", "upload-checksum:1"})
        << QStringList({"", "* Ошибка записи ПО в ККТ *",
                        "(70 - KKT) Неверная контрольная сумма части 1 файла ПО"})
        << 1 << 2;
    // Faults name the command by its decimal number: 500 is the 0x1f4 that the result lines print
    // for the upload command.
    QTest::newRow("register error for part 0")
        << QStringList({"--fault", "error:500:9"})
        << QStringList({"", "* Ошибка записи ПО в ККТ *", "(9 - "}) << 0 << 1;
    // A window that simply went on with the number after the answered one would compute -1 + 1 = 0
    // and start over with part 0. The number therefore has to be checked against the list first.
    QTest::newRow("answer names part -1: part 0 is not sent again")
        << QStringList({"--fault", "upload-number:1:-1"})
        << QStringList({"", "* Ошибка записи ПО в ККТ *",
                        "ККТ ответила номером части -1 вне списка частей (0 - 3)"})
        << 1 << 2;
    QTest::newRow("answer names a part below -1")
        << QStringList({"--fault", "upload-number:0:-7"})
        << QStringList({"", "* Ошибка записи ПО в ККТ *",
                        "ККТ ответила номером части -7 вне списка частей (0 - 3)"})
        << 0 << 1;
    // 4 is the number of parts but one more than the last valid index, 3, so this row guards the
    // upper edge of the range check.
    QTest::newRow("answer names a part past the end")
        << QStringList({"--fault", "upload-number:2:4"})
        << QStringList({"", "* Ошибка записи ПО в ККТ *",
                        "ККТ ответила номером части 4 вне списка частей (0 - 3)"})
        << 2 << 3;
    QTest::newRow("answer body that does not parse")
        << QStringList({"--fault", "badbody:500"})
        << QStringList({"Запись ПО в ККТ: в процессе обновления возникла критическая ошибка."}) << 0
        << 1;
    // The one row that ends by the answer timeout; the test makes extra checks for it.
    QTest::newRow("answer to part 2 dropped")
        << QStringList({"--fault", "upload-silent:2"})
        << QStringList({"Нет ответа на EXTCMD_POS_FIRMWARE_UPLOAD(0x1f4) за "}) << 2 << 3;
    QTest::newRow("connection closed instead of the answer to part 0")
        << QStringList({"--fault", "close:500"})
        << QStringList({"Соединение закрыто ККТ до ответа ("}) << 0 << 1;
}

void TestFirmwarePages::uploadEndsEarly()
{
    QFETCH(QStringList, faults);
    QFETCH(QStringList, endLines);
    QFETCH(int, progressLines);
    QFETCH(int, requests);

    QVERIFY(connectToKkt(faults));
    const QString source = m_dir.filePath(QStringLiteral("fw.bin"));
    QVERIFY(writeFile(source, image(2500)));
    clickUpload(source);
    QVERIFY(waitUploadEnd());

    const QStringList lines = resultLines();
    // The fetched variable progressLines hides the function of the same name, hence the leading
    // colons. With a value of 2 the expected start is four lines long, and the tail begins at
    // index 4.
    const QStringList expected
        = QStringList({"Запись ПО в ККТ: запрос подтверждения", "Запись ПО в ККТ: начата"})
        + ::progressLines(4).mid(0, progressLines);
    QCOMPARE(lines.mid(0, expected.size()), expected);
    const QStringList tail = lines.mid(expected.size());
    // Has to come before the loop: it returns on a mismatch, so tail[i] below stays within the
    // list.
    QCOMPARE(tail.size(), endLines.size());
    for (int i = 0; i < endLines.size(); ++i)
        QVERIFY2(tail[i].startsWith(endLines[i]), qPrintable(tail[i]));
    QCOMPARE(uploadRequests(*m_sim), requests);
    QVERIFY(!m_boxes->texts().contains(kDone));
    // A timeout is also announced in a message box, under the general request title and not under
    // the title of the upload.
    if (endLines.value(0).startsWith(QStringLiteral("Нет ответа"))) {
        QCOMPARE(m_boxes->boxes().last().title, QStringLiteral("Запрос"));
        QCOMPARE(m_boxes->boxes().last().text, kTimeoutText);
        QVERIFY(m_window->isTimedOut());
    }
    verifyGroupsEnabled();
    auto *progress = formWidget<QProgressBar>(*m_window, "FWProgressBar");
    // The bar stays at the number of answered parts instead of jumping to the end or back to the
    // start.
    QCOMPARE(progress->value(), progressLines);
    QVERIFY2(progress->text().startsWith(QStringLiteral("Прервано")), qPrintable(progress->text()));

    // The next upload, declined at its question, shows no trace of this one.
    m_boxes->setReply(QMessageBox::Question, QMessageBox::No);
    clickUpload(source);
    QCOMPARE(resultLines().last(), QStringLiteral("Запись ПО в ККТ: операция отменена"));
    // QProgressBar::reset() leaves the value one below the minimum, which for a minimum of 0 is
    // -1.
    QCOMPARE(progress->value(), progress->minimum() - 1);
    QCOMPARE(progress->text(), QString());
}

void TestFirmwarePages::lateAnswerAfterTimeoutIgnored()
{
    // Every upload answer comes after the answer timeout (1.5 s in this test).
    QVERIFY(connectToKkt({"--fault", "delay:500:2500"}));
    const QString source = m_dir.filePath(QStringLiteral("fw.bin"));
    QVERIFY(writeFile(source, image(2500)));
    clickUpload(source);
    QVERIFY(waitUploadEnd());
    QVERIFY(m_boxes->texts().contains(kTimeoutText));
    verifyGroupsEnabled();

    // The late answer to part 0 arrives, is shown as late and sends no part 1.
    QTRY_COMPARE_WITH_TIMEOUT(resultLines().size(), 6, 10000);
    QCOMPARE(resultLines()[3], QString());
    QVERIFY2(resultLines()[4].startsWith(
                 QStringLiteral("Поздний ответ на EXTCMD_POS_FIRMWARE_UPLOAD(0x1f4) (через ")),
             qPrintable(resultLines()[4]));
    QCOMPARE(resultLines()[5], QStringLiteral("ответ без ошибки"));
    QCOMPARE(uploadRequests(*m_sim), 1);
    QCOMPARE(resultLines().mid(0, 3),
             QStringList({"Запись ПО в ККТ: запрос подтверждения", "Запись ПО в ККТ: начата",
                          "Нет ответа на EXTCMD_POS_FIRMWARE_UPLOAD(0x1f4) за 1.5 с"}));
    // A late answer is displayed but does not count as the answer to the request that timed out.
    QVERIFY(!m_window->isResponseProcessed());
    verifyGroupsEnabled();
}

void TestFirmwarePages::uploadNotStarted_data()
{
    QTest::addColumn<QString>("file"); // "missing", "none", "directory", "empty" or "file"
    QTest::addColumn<bool>("declineQuestion");
    QTest::addColumn<bool>("declineWarning");
    QTest::addColumn<QString>("lastLine");

    QTest::newRow("question declined")
        << "file" << true << false << "Запись ПО в ККТ: операция отменена";
    QTest::newRow("warning declined")
        << "file" << false << true << "Запись ПО в ККТ: операция отменена";
    QTest::newRow("no file named")
        << "none" << false << false << "Укажите имя файла для записи ПО в ККТ.";
    QTest::newRow("file does not exist")
        << "missing" << false << false << "Указанный файл не существует.";
    // A directory passes the check for existence and fails only when it is opened, which reaches
    // the second of the two messages.
    QTest::newRow("file cannot be opened")
        << "directory" << false << false << "Невозможно открыть указанный файл. (";
    QTest::newRow("file is empty") << "empty" << false << false << "Указанный файл пуст.";
}

void TestFirmwarePages::uploadNotStarted()
{
    QFETCH(QString, file);
    QFETCH(bool, declineQuestion);
    QFETCH(bool, declineWarning);
    QFETCH(QString, lastLine);

    QVERIFY(connectToKkt({}));
    if (declineQuestion)
        m_boxes->setReply(QMessageBox::Question, QMessageBox::No);
    if (declineWarning)
        m_boxes->setReply(QMessageBox::Warning, QMessageBox::Cancel);
    QString path = m_dir.filePath(QStringLiteral("fw.bin"));
    // Written for all rows, so the rows that decline have a usable file and the empty row has one
    // to truncate.
    QVERIFY(writeFile(path, image(100)));
    if (file == QLatin1String("none"))
        path.clear();
    else if (file == QLatin1String("missing"))
        path = m_dir.filePath(QStringLiteral("no-such-file.bin"));
    else if (file == QLatin1String("directory"))
        path = m_dir.path();
    else if (file == QLatin1String("empty"))
        QVERIFY(writeFile(path, QByteArray()));
    // Forgets any boxes shown while connecting, so the check for no boxes below covers the upload
    // alone.
    m_boxes->clear();
    clickUpload(path);

    QVERIFY2(resultLines().last().startsWith(lastLine), qPrintable(resultLines().last()));
    if (file != QLatin1String("file")) {
        // A file that cannot go is named before anything is asked.
        QCOMPARE(resultLines().size(), 1);
        QVERIFY(m_boxes->boxes().isEmpty());
    }
    QVERIFY(!m_window->isFirmwareUploadRunning());
    verifyGroupsEnabled();
    // Gives a request sent by mistake time to reach the simulator and show up in its output.
    QTest::qWait(100);
    QCOMPARE(uploadRequests(*m_sim), 0);
}

void TestFirmwarePages::sendFailureEndsUpload()
{
    QVERIFY(connectToKkt({}));
    const QString source = m_dir.filePath(QStringLiteral("fw.bin"));
    QVERIFY(writeFile(source, image(2500)));
    m_sim->stop();
    QTest::qWait(300); // the window's socket sees the register go
    clickUpload(source);

    // Checked without waiting: the failed send has to end the upload while the click is still
    // being handled.
    QVERIFY(!m_window->isFirmwareUploadRunning());
    const QString last = resultLines().last();
    // The prefix is 22 characters long, so a longer line means that a reason follows it.
    QVERIFY2(last.startsWith(QStringLiteral("Запись ПО в ККТ...... ")) && last.size() > 22,
             qPrintable(last));
    verifyGroupsEnabled();
    QVERIFY(formWidget<QProgressBar>(*m_window, "FWProgressBar")
                ->text()
                .startsWith(QStringLiteral("Прервано")));
}

void TestFirmwarePages::disconnectEndsUpload()
{
    // Part 0 is answered and part 1 is not, which holds the upload open after two requests.
    QVERIFY(connectToKkt({"--fault", "upload-silent:1"}));
    const QString source = m_dir.filePath(QStringLiteral("fw.bin"));
    QVERIFY(writeFile(source, image(2500)));
    clickUpload(source);
    // Goes on as soon as the second request is seen, so the button is pressed while the window is
    // still waiting for the answer and has not timed out.
    QTRY_COMPARE(uploadRequests(*m_sim), 2);
    QVERIFY(m_window->isFirmwareUploadRunning());

    press("ConnectPushButton");
    QVERIFY(!m_window->isKktConnected());
    QVERIFY(!m_window->isFirmwareUploadRunning());
    verifyGroupsEnabled();
}

// A Result of 256 is an error though its low byte is 0: the part it names is not followed.
void TestFirmwarePages::resultWithZeroLowByteEndsUpload()
{
    // The simulator stays silent on part 0, so the answer built below is the only one the window
    // gets.
    QVERIFY(connectToKkt({"--fault", "upload-silent:0"}));
    const QString source = m_dir.filePath(QStringLiteral("fw.bin"));
    QVERIFY(writeFile(source, image(2500)));
    clickUpload(source);
    QTRY_COMPARE(uploadRequests(*m_sim), 1);
    QVERIFY(m_window->isFirmwareUploadRunning());

    ofdfnarm::CUploader answer;
    // Part 0 of 4 is a valid pair, which leaves the Result of 256 (0x100) as the only reason to
    // stop. A check of the low byte alone would take it for success and send part 1.
    answer.m_partNumber = 0;
    answer.m_partsCounter = 4;
    answer.m_fileName = QStringLiteral("fw.bin");
    m_window->slot_kktAnswerReady(
        answerEnvelope(ofdfnarm::EXTCMD_POS_FIRMWARE_UPLOAD_RESPONSE, answer.toByteArray(), 256));
    QVERIFY(!m_window->isFirmwareUploadRunning());
    QCOMPARE(resultLines().mid(2), QStringList({"", "* Ошибка записи ПО в ККТ *", "(0 - ) "}));
    // Leaves time for a part 1 sent by mistake to appear in the simulator's output.
    QTest::qWait(300);
    QCOMPARE(uploadRequests(*m_sim), 1);
    verifyGroupsEnabled();
}

void TestFirmwarePages::chooseFile()
{
    QVERIFY(connectToKkt({}));
    auto *button = formWidget<QPushButton>(*m_window, "FWFileB");
    auto *edit = formWidget<QLineEdit>(*m_window, "FWFileLE");
    const QString first = m_dir.filePath(QStringLiteral("a/fw1.bin"));

    m_files->openPath = first;
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(edit->text(), first);
    // The recorded starting paths are compared below: the program's directory while no file is
    // named, then the directory of the file chosen before.
    m_files->openPath.clear(); // cancelled: nothing changes
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(edit->text(), first);

    const QList<FileDialogs::Dialog> dialogs = m_files->dialogs();
    QCOMPARE(dialogs.size(), 2);
    QCOMPARE(dialogs[0].save, false);
    QCOMPARE(dialogs[0].caption, QStringLiteral("Выбор файла прошивки"));
    // "*.*" would hide files without a dot.
    QCOMPARE(dialogs[0].filter, QStringLiteral("Все файлы (*)"));
    QCOMPARE(dialogs[0].path, QCoreApplication::applicationDirPath());
    QCOMPARE(dialogs[1].path, m_dir.filePath(QStringLiteral("a")));
}

void TestFirmwarePages::download()
{
    // A download is cut like an upload: 1024, 1024, 952 and an empty part, hence the four parts in
    // the lines below.
    const QByteArray bytes = image(3000, 9);
    const QString served = m_dir.filePath(QStringLiteral("served.bin"));
    QVERIFY(writeFile(served, bytes));
    QVERIFY(connectToKkt({"--firmware-in", served}));
    const QString saved = m_dir.filePath(QStringLiteral("saved.bin"));
    QFile::remove(saved);
    m_files->savePath = saved;

    clickDownload();
    QVERIFY(QTest::qWaitFor([this] { return !m_window->isFirmwareDownloadRunning(); }, 20000));
    // Polled, because the download can count as finished before the file has been saved.
    QTRY_COMPARE(readFile(saved), bytes);
    QCOMPARE(resultLines(),
             QStringList(
                 {"Чтение ПО из ККТ ... Начато", "Чтение ПО из ККТ ... (принято 1 из 4 частей)",
                  "Чтение ПО из ККТ ... (принято 2 из 4 частей)",
                  "Чтение ПО из ККТ ... (принято 3 из 4 частей)",
                  "Чтение ПО из ККТ ... (принято 4 из 4 частей)", "Чтение ПО из ККТ ... завершено",
                  "Чтение ПО из ККТ ... сохранено в файл " + QDir::toNativeSeparators(saved)
                      + " (3000 байт)"}));
    const FileDialogs::Dialog dialog = m_files->dialogs().value(0);
    QVERIFY(dialog.save);
    QCOMPARE(dialog.caption, QStringLiteral("Сохранение файла прошивки"));
    QVERIFY2(dialog.path.endsWith(QDir::separator() + QStringLiteral("rarud")),
             qPrintable(dialog.path));
    QVERIFY(dialog.filter.isEmpty());
    auto *progress = formWidget<QProgressBar>(*m_window, "FWProgressBar");
    QCOMPARE(progress->maximum(), 4);
    QCOMPARE(progress->value(), 4);
}

void TestFirmwarePages::downloadBadPart()
{
    const QString served = m_dir.filePath(QStringLiteral("served.bin"));
    QVERIFY(writeFile(served, image(3000, 9)));
    QVERIFY(connectToKkt({"--firmware-in", served, "--fault", "download-checksum:1"}));
    const QString saved = m_dir.filePath(QStringLiteral("saved-bad.bin"));
    QFile::remove(saved);
    m_files->savePath = saved;

    clickDownload();
    QVERIFY(QTest::qWaitFor([this] { return !m_window->isFirmwareDownloadRunning(); }, 20000));
    // A save dialog opened by mistake would come after the end of the download, so it gets time to
    // appear before the list is checked.
    QTest::qWait(100);
    const QStringList lines = resultLines();
    QCOMPARE(
        lines.mid(0, 4),
        QStringList({"Чтение ПО из ККТ ... Начато", "Чтение ПО из ККТ ... (принято 1 из 4 частей)",
                     "", "* Ошибка чтения ПО из ККТ *"}));
    QCOMPARE(lines.size(), 5);
    QVERIFY2(lines[4].startsWith("Чтение ПО из ККТ ... неверная контрольная сумма части 1"),
             qPrintable(lines[4]));
    // Not even the name of a file is asked for when the image is incomplete.
    QVERIFY(m_files->dialogs().isEmpty());
    QVERIFY(!QFile::exists(saved));
    QVERIFY(formWidget<QProgressBar>(*m_window, "FWProgressBar")
                ->text()
                .startsWith(QStringLiteral("Прервано")));
    // Part 1 was the last request: nothing more was asked after the bad part.
    QCOMPARE(m_sim->outputLines().filter(QStringLiteral("EXTCMD_POS_FIRMWARE_DOWNLOAD(")).size(),
             2);
}

void TestFirmwarePages::secondDownloadRefused()
{
    const QByteArray bytes = image(2100, 3);
    const QString served = m_dir.filePath(QStringLiteral("served.bin"));
    QVERIFY(writeFile(served, bytes));
    // Each answer is delayed by 300 ms, so the second click is sure to fall into the running
    // download.
    QVERIFY(connectToKkt({"--firmware-in", served, "--fault", "delay:502:300"}));
    const QString saved = m_dir.filePath(QStringLiteral("saved-once.bin"));
    QFile::remove(saved);
    m_files->savePath = saved;

    clickDownload();
    clickDownload();
    QCOMPARE(resultLines(),
             QStringList({"Чтение ПО из ККТ ... Начато",
                          "Чтение ПО из ККТ ... уже выполняется, дождитесь "
                          "окончания"}));
    QVERIFY(QTest::qWaitFor([this] { return !m_window->isFirmwareDownloadRunning(); }, 20000));
    QTRY_COMPARE(readFile(saved), bytes);
    QCOMPARE(m_files->dialogs().size(), 1);
    // 2100 bytes make three parts with data and an empty one. Four requests in total show that the
    // refused click sent none of its own.
    QCOMPARE(m_sim->outputLines().filter(QStringLiteral("EXTCMD_POS_FIRMWARE_DOWNLOAD(")).size(),
             4);
}

void TestFirmwarePages::downloadTimeoutEndsDownload()
{
    QVERIFY(connectToKkt({"--fault", "silent:502"}));
    clickDownload();
    QVERIFY(QTest::qWaitFor([this] { return !m_window->isFirmwareDownloadRunning(); }, 20000));
    QCOMPARE(m_boxes->texts().last(), kTimeoutText);
    QVERIFY(formWidget<QProgressBar>(*m_window, "FWProgressBar")
                ->text()
                .startsWith(QStringLiteral("Прервано")));
    // A new download is not refused after the timeout.
    clickDownload();
    // The new start line stands alone, so starting a download also clears the lines of the
    // previous one. This download is still running when the test ends, and cleanup() closes the
    // window around it.
    QCOMPARE(resultLines(), QStringList({"Чтение ПО из ККТ ... Начато"}));
    QVERIFY(m_window->isFirmwareDownloadRunning());
}

void TestFirmwarePages::failedSaveKeepsPreviousFile()
{
    const QByteArray bytes = image(5000, 4);
    const QString served = m_dir.filePath(QStringLiteral("served.bin"));
    QVERIFY(writeFile(served, bytes));
    QVERIFY(connectToKkt({"--firmware-in", served}));
    FullDisk disk;
    QVERIFY(disk.isValid());
    const QString saved = disk.filePath(QStringLiteral("previous.bin"));
    // Has to be written before fill(), while the disk still has room for it.
    QVERIFY(writeFile(saved, "previous firmware"));
    QVERIFY(disk.fill());
    m_files->savePath = saved;

    // Without a tmpfs no file of this process may grow past a few kilobytes; the log file is
    // larger already, so the window's log lines are lost meanwhile.
    bool ended = false;
    {
        // The limit is lifted at the end of this block, before the checks that follow. The outcome
        // of the wait is kept in a variable outside it for that reason.
        const FullDisk::Limit limit = disk.limitThisProcess();
        clickDownload();
        ended = QTest::qWaitFor([this] { return !m_window->isFirmwareDownloadRunning(); }, 20000);
        // This stem occurs in both the success and the failure message, so the wait ends either
        // way and the checks below tell which one it was.
        QTRY_VERIFY(resultLines().last().contains(QStringLiteral("сохран")));
    }
    QVERIFY(ended);

    QCOMPARE(readFile(saved), QByteArray("previous firmware"));
    // The system's reason, not Qt's "Unknown error" of a short write.
    QCOMPARE(resultLines().last(),
             "Чтение ПО из ККТ ... файл " + QDir::toNativeSeparators(saved)
                 + " не сохранён: " + disk.reason());
    // The pattern also catches a temporary file left beside the target under a name that begins
    // with the target's name.
    const QStringList leftovers = QDir(disk.path()).entryList({"previous.bin*"}, QDir::Files);
    QCOMPARE(leftovers, QStringList({"previous.bin"}));
}

void TestFirmwarePages::cancelledSaveWritesNothing()
{
    QVERIFY(connectToKkt({}));
    // Counted after connecting, so files that connecting itself creates are already included.
    const int before = QDir(m_dir.path()).entryList(QDir::Files).size();
    m_files->savePath.clear();
    clickDownload();
    QVERIFY(QTest::qWaitFor([this] { return !m_window->isFirmwareDownloadRunning(); }, 20000));
    // The dialog can open after the download has ended, so it is waited for. Without this the file
    // count could be taken before the window had any chance to save.
    QTRY_COMPARE(m_files->dialogs().size(), 1);
    QCOMPARE(resultLines().last(), QStringLiteral("Чтение ПО из ККТ ... завершено"));
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files).size(), before);
}

QTEST_MAIN(TestFirmwarePages)
#include "tst_firmwarepages.moc"
