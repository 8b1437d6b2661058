/*
 * Drives the FN replacement dialog of a live window against a kktsim process and compares three
 * views of the result: the dialog's widgets, the requests the simulator printed and the state it
 * saved. A test connects the window, installs a question function, opens the dialog, presses the
 * run button and waits until isRunning() turns false before it looks at lastStop(). The question
 * function belongs to the dialog class, not to one dialog, so it goes in before a run and is taken
 * out in cleanup(). Progress is kept in a JSON file in the data folder, which lets a later run or
 * another window continue the procedure.
 */
#include "ptypair.h"
#include "windowtestsupport.h"

#include "fnreplacedialog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Differs from 9999078900012345, the FN the simulated register starts with, so the final checks
// can tell the old FN from the new one.
const QString kNewFn = QStringLiteral("9999078900054321");

// The steps' rows as the dialog shows them: title and state.
QStringList rows(const QTableWidget *table)
{
    // Both cells are dereferenced directly, so the table must already have items in columns 0 and
    // 1 of its rows. A finished step reads like "Закрытие ФН: выполнен".
    QStringList shown;
    for (int row = 0; row < table->rowCount(); ++row)
        shown << table->item(row, 0)->text() + QStringLiteral(": ") + table->item(row, 1)->text();
    return shown;
}

} // namespace

// The window's "Замена ФН" dialog against kktsim: from an open shift to a new fiscal FN, a
// question before every fiscal request, a declined one sending nothing.
class TestFnReplaceDialog : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void wholeReplacement();
    void closeEndsTheOfdWait();
    void documentMadeWhileAsked();
    void windowGoesMidRun_data();
    void windowGoesMidRun();
    void serialLineHandedOver();
    void closedWhileFirstRead();

private:
    FnReplaceDialog *openDialog();
    // Calls act from the event loop once the dialog's result area shows the text.
    void onceShown(FnReplaceDialog *dialog, const QString &text, const std::function<void()> &act);
    // Filled by the question functions of some tests. QtTest runs all test methods on one object,
    // so the list outlives a test and has to be cleared before its size or content is compared.
    QStringList m_questions;
};

void TestFnReplaceDialog::init()
{
    // Each test starts from a register and a procedure of its own.
    QFile::remove(statePath());
    // If the data folder does not exist yet, the list is empty and the loop does nothing.
    QDir data(dataPath());
    for (const QString &name : data.entryList({QStringLiteral("fn-replacement-*")}, QDir::Files))
        QVERIFY(data.remove(name));
}

void TestFnReplaceDialog::cleanup()
{
    // The installed lambdas capture this, and in one test a local variable by reference. Left in
    // place, such a function would be called after that variable is gone.
    FnReplaceDialog::setQuestionFunction(nullptr);
    closeWindow();
    // Each case starts from a register of its own: what the OFD has confirmed of an earlier
    // case's documents depends on how fast that case ran.
    QFile::remove(statePath());
    QDir(dataPath()).removeRecursively();
}

// Returns null when no dialog was made, so callers check the result. click() delivers its signal
// before it returns, and the dialog must open without an event loop of its own, or the search
// below would wait until it was closed.
FnReplaceDialog *TestFnReplaceDialog::openDialog()
{
    // The Сервис tab's page is there once the tab's form is built.
    auto *open = formWidget<QPushButton>(*m_window, "FnReplaceOpenB");
    open->click();
    return m_window->findChild<FnReplaceDialog *>();
}

// Has to be called before the run starts, because it reacts to changes of the text and does not
// look at what is already there. A failed check in here returns from this helper alone, not from
// the calling test.
void TestFnReplaceDialog::onceShown(FnReplaceDialog *dialog, const QString &text,
                                    const std::function<void()> &act)
{
    auto *result = dialog->findChild<QPlainTextEdit *>(QStringLiteral("FnReplaceResultTE"));
    QVERIFY(result);
    // textChanged comes many times and the area still contains the text at later changes. The
    // shared flag makes act run once.
    auto done = std::make_shared<bool>(false);
    connect(result, &QPlainTextEdit::textChanged, this, [this, result, text, act, done] {
        if (*done || !result->toPlainText().contains(text))
            return;
        *done = true;
        // act may delete the window, and the text area with it, so it must not run inside that
        // area's own signal. The timer belongs to the test object and therefore fires whatever
        // happens to the dialog.
        QTimer::singleShot(0, this, act);
    });
}

// Three presses of one button take the procedure to its end: the first run stops at the declined
// FN close, the second waits for the engineer, and the third, after the FN has been swapped,
// finishes.
void TestFnReplaceDialog::wholeReplacement()
{
    // Kept without --registered because the same list starts the second simulator after the swap,
    // when the register must go on from the state file.
    const QStringList simArguments
        = {"--state", statePath(), "--ofd-delay", "2", "--print-requests"};
    QVERIFY(connectWindow(simArguments + QStringList {"--registered"}));
    // With a shift open, the first run has to ask for the Z report before it reaches the FN close.
    run("SORunB");
    QVERIFY(lines("SOResultTE").contains("* Открытие смены успешно *"));

    // Captured by reference, so changing it later changes the answer of the function already
    // installed. While it is true, the shift question still gets yes and the FN close gets no, as
    // the condition also tests the start of the text.
    bool declineClose = true;
    FnReplaceDialog::setQuestionFunction(
        [this, &declineClose](QWidget *, const QString &title, const QString &text) {
            m_questions << title + QStringLiteral(" | ") + text;
            return !(declineClose && text.startsWith(QStringLiteral("Шаг «Закрытие ФН»")));
        });

    FnReplaceDialog *dialog = openDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("FnReplaceStepsTW"));
    auto *runButton = dialog->findChild<QPushButton *>(QStringLiteral("FnReplaceRunB"));
    auto *action = dialog->findChild<QLabel *>(QStringLiteral("FnReplaceActionL"));
    auto *result = dialog->findChild<QPlainTextEdit *>(QStringLiteral("FnReplaceResultTE"));
    QVERIFY(table && runButton && action && result);
    QCOMPARE(runButton->text(), QStringLiteral("Начать"));

    // The FN close declined: the Z report is made, the FN stays as it was.
    QTest::mouseClick(runButton, Qt::LeftButton);
    // The macro spins the event loop, which lets the run proceed. isRunning() must already be true
    // when mouseClick() returns, otherwise this wait would end at once.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isRunning(), 60000);
    QCOMPARE(m_questions,
             QStringList({"ККТ - Замена ФН | Шаг «Смена закрыта»: смена открыта. Закрыть смену с "
                          "Z-отчётом?",
                          "ККТ - Замена ФН | Шаг «Закрытие ФН»: закрыть ФН 9999078900012345 ККТ "
                          "0010312345678901? Закрытие ФН отменить нельзя."}));
    // The two counts together show that the answers were obeyed: the refused close sent no
    // request, the accepted Z report sent one.
    QCOMPARE(simLines("EXTCMD_POS_FNCLOSE(0x14) request:"), 0);
    QCOMPARE(simLines("EXTCMD_POS_SHIFTCLOSE_Z_REPORT(0x2a) request:"), 1);
    QVERIFY(plainLines(result).contains("Шаг «Закрытие ФН»: операция отменена"));
    QCOMPARE(runButton->text(), QStringLiteral("Продолжить"));

    declineClose = false;
    m_questions.clear();
    QTest::mouseClick(runButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isRunning(), 60000);
    QVERIFY2(dialog->lastStop() == FnReplacement::Stop::WaitingForEngineer,
             qPrintable(plainLines(result).mid(plainLines(result).size() - 4).join('\n')));
    // The shift was closed by the first run, so the resumed one asks about the FN close alone.
    QCOMPARE(m_questions.size(), 1);
    QVERIFY(m_questions.first().contains("Шаг «Закрытие ФН»"));
    QCOMPARE(
        rows(table).mid(5, 3),
        QStringList({"Закрытие ФН: выполнен", "Подтверждение ОФД отчёта о закрытии ФН: выполнен",
                     "Замена ФН: ожидание"}));
    QCOMPARE(action->text(),
             QStringLiteral("Что сделать: Выключите ККТ, замените ФН "
                            "9999078900012345 новым, включите ККТ и продолжите"));
    QCOMPARE(simState().value("lifePhase").toInt(), 7);
    // The README's picture of the dialog, when asked for (docs/window-fn-replace.png).
    const QString pictures = qEnvironmentVariable("QUORVAN_SCREENSHOT_DIR");
    if (!pictures.isEmpty()) {
        // Pending layout requests are applied first, so that the picture has the final sizes. With
        // the variable unset this block is skipped.
        QCoreApplication::sendPostedEvents();
        dialog->layout()->activate();
        QVERIFY(dialog->grab().save(pictures + QStringLiteral("/window-fn-replace.png")));
    }

    // The engineer puts the new FN in; the register comes back at the same address.
    const quint16 port = m_sim->port();
    delete m_sim;
    // Cleared at once, so that a check failing before the new simulator is made does not leave a
    // dangling pointer for cleanup().
    m_sim = nullptr;
    QProcess swap;
    // Run between the two simulators, so that no other process is using the state file while the
    // FN in it is exchanged.
    swap.start(KktSimProcess::programPath(), {"--state", statePath(), "--swap-fn", kNewFn});
    QVERIFY(swap.waitForFinished(30000));
    QCOMPARE(swap.exitCode(), 0);
    m_sim = new KktSimProcess(simArguments, QStringLiteral("127.0.0.1:%1").arg(port));
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorText()));

    m_questions.clear();
    QTest::mouseClick(runButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isRunning(), 60000);
    QVERIFY2(dialog->lastStop() == FnReplacement::Stop::Finished,
             qPrintable(plainLines(result).mid(plainLines(result).size() - 4).join('\n')));
    QCOMPARE(m_questions.size(), 2);
    QVERIFY(m_questions.at(0).startsWith(
        "ККТ - Замена ФН | Шаг «Перерегистрация (1) Замена ФН»: перерегистрировать ККТ "
        "0010312345678901 с новым ФН 9999078900054321 по причине «Замена ФН»"));
    QVERIFY(m_questions.at(1).startsWith("ККТ - Замена ФН | Шаг «Отчёты»"));
    for (const QString &row : rows(table))
        QVERIFY2(row.endsWith(": выполнен"), qPrintable(row));
    QCOMPARE(action->text(), QString());
    const QStringList shown = plainLines(result);
    QVERIFY(shown.contains("Замена ФН: сводка для личного кабинета ФНС"));
    QVERIFY(shown.contains("Новый ФН: 9999078900054321"));
    QVERIFY(shown.contains("Старый ФН 9999078900012345 храните пять лет после его замены."));

    // The register's own state: the new FN in fiscal mode, registered again for its
    // replacement; each fiscal request went once.
    const QJsonObject state = simState();
    QCOMPARE(state.value("fnFactoryNumber").toString(), kNewFn);
    QCOMPARE(state.value("lifePhase").toInt(), 3);
    // The last entry is the one made by this run; the original registration stands before it. Its
    // reason 1 matches the "(1) Замена ФН" in the question.
    QCOMPARE(state.value("registrations").toArray().last().toObject().value("reason").toInt(), 1);
    QCOMPARE(simLines("EXTCMD_POS_REGISTRATION(0x12) request:"), 1);
    QCOMPARE(simLines("EXTCMD_POS_SETTLEMENT_REPORT(0xc) request:"), 1);

    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("FnReplaceCloseB")),
                      Qt::LeftButton);
    // Closing must destroy the dialog, not just hide it, since a hidden one would still be found.
    // The search is repeated because the deletion may come later from the event loop.
    QTRY_VERIFY(!m_window->findChild<FnReplaceDialog *>());
}

void TestFnReplaceDialog::closeEndsTheOfdWait()
{
    // The OFD confirms nothing: the queue pre-check would wait its two minutes.
    QVERIFY(connectWindow(
        {"--state", statePath(), "--registered", "--ofd-delay", "999999999", "--print-requests"}));
    FnReplaceDialog::setQuestionFunction(
        [](QWidget *, const QString &, const QString &) { return true; });
    FnReplaceDialog *dialog = openDialog();
    QVERIFY(dialog);
    auto *runButton = dialog->findChild<QPushButton *>(QStringLiteral("FnReplaceRunB"));
    auto *closeButton = dialog->findChild<QPushButton *>(QStringLiteral("FnReplaceCloseB"));
    auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("FnReplaceStepsTW"));
    QVERIFY(runButton && closeButton && table);
    // Pressed while the run waits for the OFD.
    onceShown(dialog, QStringLiteral("Очередь ОФД пуста: в очереди ОФД "),
              [closeButton] { closeButton->click(); });
    QElapsedTimer elapsed;
    elapsed.start();
    QTest::mouseClick(runButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isRunning(), 60000);
    // The full queue wait of two minutes would exceed this limit, so passing it means that the
    // button cut the wait short.
    QVERIFY(elapsed.elapsed() < 60000);
    // The first press, made during a run, ends the run and leaves the dialog open with the queue
    // step failed.
    QVERIFY(dialog->lastStop() == FnReplacement::Stop::Blocked);
    QCOMPARE(rows(table).at(2), QStringLiteral("Очередь ОФД пуста: не пройден"));
    QVERIFY(dialog->isVisible());
    QCOMPARE(simLines("EXTCMD_POS_FNCLOSE(0x14) request:"), 0);
    // Once it has stopped, the button closes the dialog.
    QTest::mouseClick(closeButton, Qt::LeftButton);
    QTRY_VERIFY(!m_window->findChild<FnReplaceDialog *>());
}

void TestFnReplaceDialog::documentMadeWhileAsked()
{
    QVERIFY(connectWindow(
        {"--state", statePath(), "--registered", "--ofd-delay", "0", "--print-requests"}));
    // Another program prints a settlement report while the FN close is asked.
    FnReplaceDialog::setQuestionFunction([this](QWidget *, const QString &, const QString &text) {
        // The report is made before the question function returns its yes, so the new document
        // falls between the dialog's question and its close request.
        if (text.startsWith(QStringLiteral("Шаг «Закрытие ФН»"))) {
            QProcess cli;
            cli.start(QStringLiteral(QUORVAN_CLI),
                      {"--tcp", QStringLiteral("%1:%2").arg(m_sim->host()).arg(m_sim->port()),
                       "settlement-report", "--yes"});
            // Gives the program an end of input, so it cannot sit waiting for something to be
            // typed.
            cli.closeWriteChannel();
            // A failure is just logged here; the count of settlement reports below then fails the
            // test.
            if (!cli.waitForFinished(60000) || cli.exitCode() != 0)
                qWarning("settlement-report: %s", cli.readAllStandardError().constData());
        }
        return true;
    });
    FnReplaceDialog *dialog = openDialog();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("FnReplaceRunB")),
                      Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isRunning(), 60000);
    // Registration, settlement report, closing report: the close is known made from its answer.
    QCOMPARE(simLines("EXTCMD_POS_SETTLEMENT_REPORT(0xc) request:"), 1);
    QVERIFY(dialog->lastStop() == FnReplacement::Stop::WaitingForEngineer);
    QCOMPARE(simState().value("lifePhase").toInt(), 7);
    QCOMPARE(simState().value("documents").toArray().size(), 3);
    const auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("FnReplaceStepsTW"));
    const QJsonObject closing = simState().value("documents").toArray().at(2).toObject();
    QCOMPARE(closing.value("type").toString(), QStringLiteral("fnClose"));
    // The second line of the cell holds the document. Index 2 in the saved array is document 3,
    // and value(1) gives an empty string instead of reading out of range if the cell has one line.
    QCOMPARE(table->item(5, 2)->text().split('\n').value(1),
             QStringLiteral("Отчёт о закрытии ФН: ФД 3, ФП %1")
                 .arg(qint64(closing.value("fiscalSign").toDouble())));
    QCOMPARE(simLines("EXTCMD_POS_FNCLOSE(0x14) request:"), 1);
}

void TestFnReplaceDialog::windowGoesMidRun_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::newRow("window closed") << false;
    QTest::newRow("window deleted") << true;
}

void TestFnReplaceDialog::windowGoesMidRun()
{
    QFETCH(bool, deleted);
    QVERIFY(connectWindow(
        {"--state", statePath(), "--registered", "--ofd-delay", "0", "--print-requests"}));
    // Saved now because the first window goes away, while the simulator stays and the second
    // window connects to it.
    const QString connection = QStringLiteral("tcp:127.0.0.1:%1").arg(m_sim->port());
    // The closed case waits for isVisible() to become false, which would hold from the start if
    // the window had not been shown.
    m_window->show();
    FnReplaceDialog::setQuestionFunction([this](QWidget *, const QString &, const QString &text) {
        m_questions << text;
        return true;
    });
    m_questions.clear();
    FnReplaceDialog *dialog = openDialog();
    QVERIFY(dialog);
    // Turns null when the dialog is destroyed along with its window. In the deleted case the plain
    // pointer must not be used after that.
    QPointer<FnReplaceDialog> alive(dialog);
    // The window goes once the FN's state is read: in the snapshot's requests.
    onceShown(dialog, QStringLiteral("Состояние ФН: ФН 9999078900012345"), [this, deleted] {
        if (deleted) {
            delete m_window;
            m_window = nullptr;
        } else {
            m_window->close();
        }
    });
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("FnReplaceRunB")),
                      Qt::LeftButton);
    const QString stateFile = dataPath() + QStringLiteral("/fn-replacement-0010312345678901.json");
    // An absent file, unreadable JSON and a step not yet recorded all give an empty string, so
    // this can be polled while the procedure is still writing.
    const auto stepState = [&stateFile](const char *step) {
        QFile file(stateFile);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QJsonDocument::fromJson(file.readAll())
            .object()
            .value("steps")
            .toObject()
            .value(QLatin1String(step))
            .toObject()
            .value("state")
            .toString();
    };
    if (deleted) {
        // Both conditions are needed: the dialog is gone, yet the step that was under way is still
        // completed and saved as done.
        QTRY_VERIFY_WITH_TIMEOUT(!alive && stepState("snapshot") == QLatin1String("done"), 60000);
    } else {
        // Closed once the run has stopped at the end of its step.
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), 60000);
        QVERIFY(!dialog->isRunning());
        QVERIFY(dialog->lastStop() == FnReplacement::Stop::Declined);
        QCOMPARE(stepState("snapshot"), QStringLiteral("done"));
        delete m_window;
        m_window = nullptr;
    }
    // Nothing fiscal was asked or sent after the window went.
    QCOMPARE(m_questions, QStringList());
    QCOMPARE(simLines("EXTCMD_POS_FNCLOSE(0x14) request:"), 0);
    QCOMPARE(stepState("fn-close"), QString());

    // The next window's dialog goes on from the saved state.
    QVERIFY(openWindow(connection));
    dialog = openDialog();
    QVERIFY(dialog);
    auto *runButton = dialog->findChild<QPushButton *>(QStringLiteral("FnReplaceRunB"));
    // Polled, because the label changes once the dialog has found the saved procedure, which takes
    // some time after opening.
    QTRY_COMPARE(runButton->text(), QStringLiteral("Продолжить"));
    QTest::mouseClick(runButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isRunning(), 60000);
    QVERIFY(dialog->lastStop() == FnReplacement::Stop::WaitingForEngineer);
    QCOMPARE(m_questions.size(), 1);
    QVERIFY(m_questions.first().startsWith(QStringLiteral("Шаг «Закрытие ФН»")));
    QCOMPARE(simLines("EXTCMD_POS_FNCLOSE(0x14) request:"), 1);
    QCOMPARE(simState().value("lifePhase").toInt(), 7);
}

void TestFnReplaceDialog::serialLineHandedOver()
{
    PtyPair pty;
    QString error;
    // Where no pair of terminals can be made the test is skipped, not failed.
    if (!pty.start(m_dir.path(), &error))
        QSKIP(qPrintable(error));
    // COM3 is the first end of the pair, kktsim on the second.
    // rarud-pos.ini in the data folder, the window's and the dialog's.
    QVERIFY(QDir().mkpath(dataPath()));
    qputenv("QUORVAN_DATA_DIR", QFile::encodeName(dataPath()));
    QFile ini(dataPath() + QStringLiteral("/rarud-pos.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(QStringLiteral("[comport]\nbaud=115200\ndatabits=8\nflowcontrol=0\nparity=0\n"
                             "port=3\nstopbits=1\nuseppp=n\n\n[devices]\ncom3=%1\n")
                  .arg(pty.firstEnd())
                  .toUtf8());
    // Closed before the window is opened, so that the settings are on disk when they are read.
    ini.close();
    m_sim = new KktSimProcess({"--serial", pty.secondEnd(), "--state", statePath(), "--registered",
                               "--ofd-delay", "0", "--print-requests"});
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorText()));
    QVERIFY(openWindow(QStringLiteral("com:3")));
    FnReplaceDialog::setQuestionFunction(
        [](QWidget *, const QString &, const QString &) { return true; });

    // The window lets go of the line while the dialog is open.
    FnReplaceDialog *dialog = openDialog();
    QVERIFY(dialog);
    QVERIFY(!m_window->isKktConnected());
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("FnReplaceRunB")),
                      Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isRunning(), 60000);
    QVERIFY(dialog->lastStop() == FnReplacement::Stop::WaitingForEngineer);
    QCOMPARE(simState().value("lifePhase").toInt(), 7);
    QCOMPARE(simLines("EXTCMD_POS_FNCLOSE(0x14) request:"), 1);

    // Closed, the dialog gives it back.
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("FnReplaceCloseB")),
                      Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->isKktConnected(), 30000);
}

void TestFnReplaceDialog::closedWhileFirstRead()
{
    // The register answers the dialog's first question (its factory number) late.
    QVERIFY(connectWindow({"--state", statePath(), "--registered", "--ofd-delay", "0",
                           "--print-requests", "--fault", "delay:32:2000"}));
    // Taken before the dialog opens, as connecting may already have asked for settings; a higher
    // count then means the dialog's own request. The delay fault above names command 32, which is
    // 0x20.
    const int asked = simLines("EXTCMD_POS_GET_SETTINGS(0x20) request:");
    FnReplaceDialog *dialog = openDialog();
    QVERIFY(dialog);
    QPointer<FnReplaceDialog> alive(dialog);
    auto *closeButton = dialog->findChild<QPushButton *>(QStringLiteral("FnReplaceCloseB"));
    QVERIFY(closeButton);
    // Pressed once the dialog has asked, while it waits for the answer.
    bool pressed = false;
    QTimer press;
    press.setInterval(20);
    connect(&press, &QTimer::timeout, this, [&] {
        // alive is tested first because the close button dies with the dialog.
        if (!alive || simLines("EXTCMD_POS_GET_SETTINGS(0x20) request:") == asked)
            return;
        // Stopped before the click so that the button is pressed once.
        press.stop();
        QVERIFY(alive->isRunning());
        pressed = true;
        closeButton->click();
    });
    press.start();
    QTRY_VERIFY_WITH_TIMEOUT(!alive, 30000);
    // Shows that the dialog went because of the press during the wait and not in some other way.
    QVERIFY(pressed);
}

QTEST_MAIN(TestFnReplaceDialog)
#include "tst_fnreplacedialog.moc"
