#include "ptypair.h"
#include "windowtestsupport.h"

#include "fnreplacedialog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

namespace {

const QString kNewFn = QStringLiteral("9999078900054321");

// The steps' rows as the dialog shows them: title and state.
QStringList rows(const QTableWidget *table)
{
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
    void cleanup();
    void wholeReplacement();
    void closeEndsTheOfdWait();
    void serialLineHandedOver();

private:
    FnReplaceDialog *openDialog();
    QStringList m_questions;
};

void TestFnReplaceDialog::cleanup()
{
    FnReplaceDialog::setQuestionFunction(nullptr);
    closeWindow();
    // Each case starts from a register of its own: what the OFD has confirmed of an earlier
    // case's documents depends on how fast that case ran.
    QFile::remove(statePath());
    QDir(dataPath()).removeRecursively();
}

FnReplaceDialog *TestFnReplaceDialog::openDialog()
{
    // The Сервис tab's page is there once the tab's form is built.
    auto *open = formWidget<QPushButton>(*m_window, "FnReplaceOpenB");
    open->click();
    return m_window->findChild<FnReplaceDialog *>();
}

void TestFnReplaceDialog::wholeReplacement()
{
    const QStringList simArguments
        = {"--state", statePath(), "--ofd-delay", "2", "--print-requests"};
    QVERIFY(connectWindow(simArguments + QStringList {"--registered"}));
    run("SORunB");
    QVERIFY(lines("SOResultTE").contains("* Открытие смены успешно *"));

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
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isRunning(), 60000);
    QCOMPARE(m_questions,
             QStringList({"ККТ - Замена ФН | Шаг «Смена закрыта»: смена открыта. Закрыть смену с "
                          "Z-отчётом?",
                          "ККТ - Замена ФН | Шаг «Закрытие ФН»: закрыть ФН 9999078900012345 ККТ "
                          "0010312345678901? Закрытие ФН отменить нельзя."}));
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
        QCoreApplication::sendPostedEvents();
        dialog->layout()->activate();
        QVERIFY(dialog->grab().save(pictures + QStringLiteral("/window-fn-replace.png")));
    }

    // The engineer puts the new FN in; the register comes back at the same address.
    const quint16 port = m_sim->port();
    delete m_sim;
    m_sim = nullptr;
    QProcess swap;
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
    QCOMPARE(state.value("registrations").toArray().last().toObject().value("reason").toInt(), 1);
    QCOMPARE(simLines("EXTCMD_POS_REGISTRATION(0x12) request:"), 1);
    QCOMPARE(simLines("EXTCMD_POS_SETTLEMENT_REPORT(0xc) request:"), 1);

    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("FnReplaceCloseB")),
                      Qt::LeftButton);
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
    QTimer::singleShot(500, closeButton, [closeButton] { closeButton->click(); });
    QElapsedTimer elapsed;
    elapsed.start();
    QTest::mouseClick(runButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isRunning(), 60000);
    QVERIFY(elapsed.elapsed() < 60000);
    QVERIFY(dialog->lastStop() == FnReplacement::Stop::Blocked);
    QCOMPARE(rows(table).at(2), QStringLiteral("Очередь ОФД пуста: не пройден"));
    QVERIFY(dialog->isVisible());
    QCOMPARE(simLines("EXTCMD_POS_FNCLOSE(0x14) request:"), 0);
    // Once it has stopped, the button closes the dialog.
    QTest::mouseClick(closeButton, Qt::LeftButton);
    QTRY_VERIFY(!m_window->findChild<FnReplaceDialog *>());
}

void TestFnReplaceDialog::serialLineHandedOver()
{
    PtyPair pty;
    QString error;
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

QTEST_MAIN(TestFnReplaceDialog)
#include "tst_fnreplacedialog.moc"
