// The reports and documents pages, the requisites print, and the service tab (registration,
// clock, FN close) against kktsim.
#include "cofdconfirmation.h"
#include "commandcodes.h"
#include "cregistration.h"
#include "csettlementreport.h"
#include "quorvanwindow.h"
#include "windowtestsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace ofdfnarm;

namespace {

// The first row of the non-fiscal test prints without typing, so this must equal the editor's
// initial text to the character, including leading blanks and the final line break.
const QString kNonFiscalSample
    = QStringLiteral("****************************************\n         Нефискальный документ\n"
                     "****************************************\n             Всем привет!\n\n"
                     "                КОНЕЦ\n****************************************\n");

// The requisites of kktsim's default KKT as the connection reads them.
const QString kRequisitesText = QStringLiteral("ККТ версия ПО:       3.5.30\n"
                                               "ККТ заводской номер: %1\n"
                                               "ККТ eth0 MAC:        02:4b:4b:54:89:01\n"
                                               "ФН  заводской номер: 9999078900012345\n");

// Expected twice after reading an unregistered KKT: as a line of the result area and, after a
// warning word, in a message box.
const QString kNotRegistered
    = QStringLiteral("На данном ККТ не выполнялась процедура регистрации.");
// Takes the place of the result area's text when reason 4 is chosen, and is compared there as a
// single line.
const QString kReason4Sentence = QStringLiteral(
    "Операция смены настроек ККТ не применима в связи со спецификой области применения. В ходе "
    "эксплуатации ККТ не предполагается изменение настроек после регистрации.");
const QString kRegistrationTitle = QStringLiteral("ККТ - Регистрация/перерегистрация");

// The pages show an error as code, source and text, so this one reads "(10 - FN) ККТ не
// зарегистрирована".
const KktError kNotRegisteredError
    = {10, QStringLiteral("FN"), QStringLiteral("ККТ не зарегистрирована")};

// The messages of the log, in order, that contain one of the wanted texts (the first that fits).
QStringList logMessages(const QString &log, const QStringList &wanted)
{
    // Returns the wanted texts and not the log lines themselves, which drops times and varying
    // data. Repeats are kept, so a second send shows up as a second entry and the result can be
    // compared as a sequence.
    QStringList found;
    for (const QString &line : log.split(QLatin1Char('\n'))) {
        for (const QString &text : wanted) {
            if (line.contains(text)) {
                found << text;
                // One log line counts once. If two wanted texts fit the same line, the one earlier
                // in the list is taken.
                break;
            }
        }
    }
    return found;
}

// True when the log holds the lines as one message: the first after the line prefix, the others
// on the following lines (the log writer indents them and drops empty ones).
bool loggedAsOneMessage(const QString &log, const QStringList &lines)
{
    // Brings the shown lines to the form they have after logging. At least one line must have
    // text, because first() is called on the result.
    QStringList expected;
    for (const QString &line : lines) {
        if (!line.isEmpty())
            expected << line.trimmed();
    }
    const QStringList logLines = log.split(QStringLiteral("\r\n"));
    // The bound keeps logLines[i + k] in range: with 3 expected lines and 10 in the log, i stops
    // at 7 and the last index read is 9.
    for (int i = 0; i + expected.size() <= logLines.size(); ++i) {
        // Just the first line of a message carries the prefix, so it fixes where the message
        // starts; the rest is compared without indentation.
        if (!logLines[i].endsWith(QStringLiteral(": main: ") + expected.first()))
            continue;
        QStringList following;
        for (int k = 1; k < expected.size(); ++k)
            following << logLines[i + k].trimmed();
        if (following == expected.mid(1))
            return true;
    }
    return false;
}

} // namespace

// Most tests here press a button of the real window and then compare the result area, the message
// boxes, the log and the simulator's saved state. Others hand an answer straight to the window's
// slot, for content that would be awkward to get from the simulator.
class TestReportPages : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void reports_data();
    void reports();
    void nonFiscalTextAsTyped_data();
    void nonFiscalTextAsTyped();
    void requisitesPrint_data();
    void requisitesPrint();
    void registrationPath();
    void reasonEnablesFields_data();
    void reasonEnablesFields();
    void parametersFillForm();
    void parametersReasonWords_data();
    void parametersReasonWords();
    void parametersErrorUnlocks();
    void resultWithZeroLowByteIsAnError();

private:
    // kktsim with its state a copy of the fiscal fixture or a fresh KKT, the window connected to
    // it.
    bool connectToKkt(bool fiscalFixture, const QStringList &simArguments = {});
    // Looks in the current m_window, so a window must exist before it is called.
    template <class T> T *widget(const char *name) const { return formWidget<T>(*m_window, name); }

    // mark() sets the point from which sinceMark() reads, so a test marks just before the action
    // whose messages it wants to check.
    LogReader m_log;
};

void TestReportPages::initTestCase()
{
    // Resources linked in from a static library are not registered by themselves; this makes the
    // window's resources available before the first window is built.
    Q_INIT_RESOURCE(quorvan);
    // Done once, before any window exists, so that the log goes into the test's temporary folder.
    LogReader::configure(m_dir.path());
}

void TestReportPages::cleanup()
{
    closeWindow();
}

bool TestReportPages::connectToKkt(bool fiscalFixture, const QStringList &simArguments)
{
    // Removed even when the fixture is not wanted: without a state file the simulator starts as a
    // fresh, unregistered KKT.
    QFile::remove(statePath());
    if (fiscalFixture && !copyFiscalState())
        return false;
    // The OFD never confirms, so the queue keeps every new document.
    return WindowFixture::connectWindow(
        QStringList {"--state", statePath(), "--ofd-delay", "999999999"} + simArguments);
}

// An empty field means that the report takes no number, and an empty dataLine that no answer data
// is expected in the log. The rows with an error expect the same sentence in the area and in a
// box.
void TestReportPages::reports_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("sendTag");
    QTest::addColumn<QString>("dataLine"); // logged for a successful answer
    QTest::addColumn<QStringList>("expected"); // "{sign}": the fiscal sign of the new document
    QTest::addColumn<QStringList>("boxes");

    const QStringList none;
    // Document 1 is confirmed in the fixture, so document 2 and the new report, document 3,
    // remain: two unsent, the first of them number 2.
    QTest::newRow("settlement report: the queue holds document 2 and the report itself")
        << "SettlRunB"
        << "SettlResultTE" << QString() << QString() << "getsettlement"
        << "[getSettlementReport] >> Settl data: "
        << QStringList {"Печать отчёта о состоянии расчетов...",
                        "",
                        "* Печать отчёта о состоянии расчетов успешна *",
                        "Количество непереданных ФД: 2",
                        "Номер первого непереданного документа: 2",
                        "Дата первого из непереданных ФД: 03-02-2020",
                        "Номер смены: 4",
                        "Номер документа: 3",
                        "Фискальный признак: {sign}",
                        "* Конец *",
                        ""}
        << none;
    QTest::newRow("OFD confirmation of document 1")
        << "ConfRunB"
        << "ConfResultTE"
        << "ConfDocNumLE"
        << "1"
        << "getofdconfirm"
        << "[getOfdConfirmReport] >> OFDRep data: "
        << QStringList {"Печать отчёта о подтверждении оператора...",
                        "",
                        "* Печать отчёта подтверждения оператора успешна *",
                        "ИНН ОФД: ",
                        "Дата и время подтверждения: 10-01-2020 09:00",
                        "Фискальный признак оператора: AB",
                        "* Конец *",
                        ""}
        << none;
    // Shared by the rows whose typed number is not a plain row of digits. The KKT is still asked,
    // for document 0, and its refusal is what the page shows.
    const QString unknownZero
        = QStringLiteral("(50 - FN) Документ с номером 0 не найден в архиве ФН");
    QTest::newRow("OFD confirmation: a letter in the number sends 0")
        << "ConfRunB"
        << "ConfResultTE"
        << "ConfDocNumLE"
        << "1a"
        << "getofdconfirm" << QString()
        << QStringList {"Печать отчёта о подтверждении оператора...", "",
                        "* Ошибка печати отчёта подтверждения оператора *", unknownZero}
        << QStringList {unknownZero};
    QTest::newRow("document by number")
        << "DocRunB"
        << "DocResultTE"
        << "DocDocNumLE"
        << "2"
        << "getdocument"
        << "[getDocumentReport] >> GetDoc data: "
        << QStringList {"Печать документа + [квитанции] по номеру...", "",
                        "* Печать документа по номеру успешна *", "* Конец *", ""}
        << none;
    QTest::newRow("document by number: a minus sign sends 0")
        << "DocRunB"
        << "DocResultTE"
        << "DocDocNumLE"
        << "-2"
        << "getdocument" << QString()
        << QStringList {"Печать документа + [квитанции] по номеру...", "",
                        "* Ошибка печати документа по номеру *", unknownZero}
        << QStringList {unknownZero};
    // The fixture has no registration with this number, so the refusal comes from the KKT and not
    // from a check in the page.
    const QString noRegistration = QStringLiteral("(53 - FN) Регистрация с номером 1 не найдена");
    QTest::newRow("registration report of a KKT without that registration")
        << "RegRRunB"
        << "RegRResultTE"
        << "RegRNumLE"
        << "1"
        << "getregistrationreport" << QString()
        << QStringList {"Печать отчёта о регистрации...", "",
                        "* Ошибка печати отчёта о последней регистрации *", noRegistration}
        << QStringList {noRegistration};
    QTest::newRow("reprint") << "RPRunB"
                             << "RPResultTE" << QString() << QString() << "reprint"
                             << "[rePrint] >> RePrint data: "
                             << QStringList {"Повторная печать последнего документа...", "",
                                             "* Повторная печать документа успешна *", "* Конец *",
                                             ""}
                             << none;
}

void TestReportPages::reports()
{
    QFETCH(QString, button);
    QFETCH(QString, area);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, sendTag);
    QFETCH(QString, dataLine);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, boxes);

    QVERIFY(connectToKkt(true));
    // setText() does not pass through the validator as typing does, so values such as "1a" and
    // "-2" do reach the page's own conversion.
    if (!field.isEmpty())
        widget<QLineEdit>(qPrintable(field))->setText(value);
    // None of the expected lists contains this text, so the exact comparison below also shows that
    // a new run clears the area.
    widget<QPlainTextEdit>(qPrintable(area))->setPlainText(QStringLiteral("previous run"));
    m_log.mark();
    run(qPrintable(button));

    const QJsonArray documents = simState().value(QStringLiteral("documents")).toArray();
    // Read after the run, because the sign of a new document is not known beforehand. JSON numbers
    // are doubles, and the conversion prints the sign as a plain integer. Rows without the
    // placeholder are left unchanged by the replacement.
    const QString sign = QString::number(qint64(documents.last()["fiscalSign"].toDouble()));
    expected.replaceInStrings(QStringLiteral("{sign}"), sign);
    // Compares the whole area, so an extra, missing or reordered line fails the row.
    QCOMPARE(lines(qPrintable(area)), expected);
    QCOMPARE(m_boxes->texts(), boxes);
    const QString log = m_log.sinceMark();
    QVERIFY(log.contains(QStringLiteral("[%1] >> Send data: ").arg(sendTag)));
    QVERIFY(log.contains(QStringLiteral("[%1] >> Send result: Запрос отправлен").arg(sendTag)));
    if (!dataLine.isEmpty())
        QVERIFY2(log.contains(dataLine), qPrintable(dataLine));
}

void TestReportPages::nonFiscalTextAsTyped_data()
{
    // A flag of its own is needed because an empty text is itself a case: emptiness cannot stand
    // for "leave the editor as it is".
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("text");
    QTest::newRow("the sample document") << false << kNonFiscalSample;
    QTest::newRow("blank lines, trailing blanks and markup characters")
        << true << QStringLiteral("\n  a < b & c > \"d\"  \n\n\tend ");
    QTest::newRow("empty text") << true << QString();
}

void TestReportPages::nonFiscalTextAsTyped()
{
    QFETCH(bool, typed);
    QFETCH(QString, text);
    QVERIFY(connectToKkt(true));
    auto *editor = widget<QPlainTextEdit>("NFTextTE");
    QCOMPARE(editor->font().family(), QStringLiteral("Consolas"));
    // Without typing, the window's initial text goes out, which is how the sample row checks that
    // text.
    if (typed)
        editor->setPlainText(text);
    run("nonFiscalPrint_PushButton");
    QCOMPARE(lines("NFResultTE"),
             QStringList({"Печать нефискального документа...", "",
                          "* Печать нефискального документа успешна *", "* Конец *", ""}));
    // Compared with what the KKT received. Blanks at the ends, empty lines, tabs and the
    // characters < & > and the quote must all survive the trip through the request.
    QCOMPARE(simState().value(QStringLiteral("nonFiscalText")).toString(), text);
}

void TestReportPages::requisitesPrint_data()
{
    // The rows differ mainly in the factory number, whose leading digits decide the model and with
    // it the number of copies: 00103 and 00102 give two, 00105 and the unknown 00199 give one.
    QTest::addColumn<QString>("factoryNumber");
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<bool>("stopSim");
    QTest::addColumn<int>("copies");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("area");
    QTest::addColumn<QStringList>("boxes");

    // The log texts are named once and put together per row, so a row reads as the sequence of
    // events that it expects.
    const QString start = QStringLiteral("kkt requisites print (1st copy) - starting");
    const QString send = QStringLiteral("m_kktResponseProcessed=FALSE");
    const QString waiting = QStringLiteral("kkt response - waiting");
    const QString answered = QStringLiteral("[nonFiscal] >> NonFiscal data: ");
    // Logged between the first answer and the decision about a second copy, so both outcomes share
    // this part.
    const QStringList printed
        = {"kkt response - received", "kkt requisites print (1st copy) - finished",
           "kkt requisites print - 2nd copy checking model"};
    const QString second = QStringLiteral("kkt requisites print - 2nd copy required");
    const QString skipped
        = QStringLiteral("kkt requisites print - 2nd copy nor required, skipping ...");
    // One successful answer adds these four lines. Two copies therefore leave them in the area
    // twice, as success + success.
    const QStringList success = {"", "* Печать нефискального документа успешна *", "* Конец *", ""};

    // The second part of the sequence has a send and an answer but no waiting or received message,
    // as the slot waits for the first copy alone.
    QTest::newRow("КТ-2Ф: the second copy goes after the first answer")
        << "0010312345678901" << QStringList() << false << 2
        << (QStringList {start, send, waiting, answered} + printed
            + QStringList {second, send, answered})
        << success + success << QStringList();
    QTest::newRow("КТ-1Ф: two copies") << "0010212345678901" << QStringList() << false << 2
                                       << (QStringList {start, send, waiting, answered} + printed
                                           + QStringList {second, send, answered})
                                       << success + success << QStringList();
    QTest::newRow("КТ-3Ф: one copy")
        << "0010512345678901" << QStringList() << false << 1
        << (QStringList {start, send, waiting, answered} + printed + QStringList {skipped})
        << success << QStringList();
    QTest::newRow("unknown model: one copy")
        << "0019912345678901" << QStringList() << false << 1
        << (QStringList {start, send, waiting, answered} + printed + QStringList {skipped})
        << success << QStringList();
    // The fault names command 30, which is 0x1e, the non-fiscal print; its error number 52 comes
    // back in the text. One request is counted, since the refusal ends the procedure before the
    // model is checked.
    const QString refused = QStringLiteral("(52 - KKT) Ошибка ККТ 52 (задана симулятором)");
    QTest::newRow("КТ-2Ф whose first copy is refused: no second copy")
        << "0010312345678901" << QStringList {"--fault", "error:30:52"} << false << 1
        << QStringList {start, send, waiting, "kkt response - failed",
                        "kkt requisites print (1st copy) - failed"}
        << QStringList {"", "* Ошибка печати нефискального документа *", refused}
        << QStringList {refused};
    // Here the request itself cannot be sent, so no waiting message appears and the area stays
    // empty; the failure is told by the box and the log.
    const QString sendFailed
        = QStringLiteral("Ошибка отправки команды \"печать реквизитов ККТ(1 экземпляр)\"");
    QTest::newRow("KKT gone: the critical box")
        << "0010312345678901" << QStringList() << true << 0
        << QStringList {start, send, "slot_kktRequisitesPrintPushButton() failed: " + sendFailed}
        << QStringList {""} << QStringList {"Ошибка печати реквизитов ККТ:\n" + sendFailed};
}

void TestReportPages::requisitesPrint()
{
    QFETCH(QString, factoryNumber);
    QFETCH(QStringList, simArguments);
    QFETCH(bool, stopSim);
    QFETCH(int, copies);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, area);
    QFETCH(QStringList, boxes);

    QVERIFY(connectToKkt(true, QStringList {"--factory-number", factoryNumber} + simArguments));
    if (stopSim) {
        // Stopped after the window has connected, so the failure happens at sending and not at
        // connecting.
        m_sim->stop();
        // The window's connection sees the peer's close once events are processed.
        QTest::qWait(200);
    }
    m_log.mark();
    press("kktRequisitesPrintPushButton");

    // The slot has waited for the first copy; the second copy's answer may still be on its way.
    const QString print = QStringLiteral("EXTCMD_POS_NONFISCAL_PRINT(0x1e)");
    if (!stopSim) {
        // With two copies the second request and its lines arrive after the slot has returned, so
        // both checks are repeated until they hold or time out.
        QTRY_COMPARE(simLines(print), copies);
        QTRY_COMPARE(lines("NFResultTE"), area);
    }
    // Covers the stopped case too, where nothing more is going to arrive and no waiting is needed.
    QCOMPARE(lines("NFResultTE"), area);
    QCOMPARE(m_boxes->texts(), boxes);
    if (stopSim) {
        QCOMPARE(m_boxes->boxes().constFirst().icon, QMessageBox::Critical);
        QCOMPARE(m_boxes->boxes().constFirst().title, QStringLiteral("Ошибка ККТ"));
    }

    // Holds the failure messages as well as the good ones, so an unexpected failure in a
    // successful row would break the comparison of sequences.
    const QStringList wanted = {"kkt requisites print (1st copy) - starting",
                                "m_kktResponseProcessed=FALSE",
                                "kkt response - waiting",
                                "[nonFiscal] >> NonFiscal data: ",
                                "kkt response - received",
                                "kkt response - failed",
                                "kkt requisites print (1st copy) - finished",
                                "kkt requisites print (1st copy) - failed",
                                "kkt requisites print - 2nd copy checking model",
                                "kkt requisites print - 2nd copy required",
                                "kkt requisites print - 2nd copy nor required, skipping ...",
                                "slot_kktRequisitesPrintPushButton() failed: Ошибка отправки "
                                "команды \"печать реквизитов ККТ(1 экземпляр)\""};
    // Order and number both count: for two copies the send message must appear twice, the second
    // time after "2nd copy required".
    QCOMPARE(logMessages(m_log.sinceMark(), wanted), messages);
    const QString requisites = kRequisitesText.arg(factoryNumber);
    // Checked in all rows, including the refused print and the absent KKT: the copy to the
    // clipboard does not depend on the printing. The three values are separated by tabs.
    QVERIFY(m_log.sinceMark().contains(
        QStringLiteral(
            "Saved to clipboard kkt requisites: \"%1\t9999078900012345\t02:4b:4b:54:89:01\"")
            .arg(factoryNumber)));
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("%1\t9999078900012345\t02:4b:4b:54:89:01").arg(factoryNumber));
    // Left out where the print failed, as the KKT then has not stored the text.
    if (!stopSim && !simArguments.contains(QStringLiteral("--fault")))
        QCOMPARE(simState().value(QStringLiteral("nonFiscalText")).toString(), requisites);
}

// One long path on a KKT that starts unregistered. The parts depend on each other: registration
// makes document 1, re-registration document 2 and the FN close document 3, so adding or moving a
// fiscal step shifts the numbers expected later.
void TestReportPages::registrationPath()
{
    QVERIFY(connectToKkt(false));
    auto *input = widget<QGroupBox>("RegInputGB");
    auto *runButton = widget<QPushButton>("RegRunB");
    auto *reason = widget<QComboBox>("RegReasonCB");
    // The saved state is read anew at each call, so the same helper sees the registrations made in
    // between.
    const auto registrations
        = [this] { return simState().value(QStringLiteral("registrations")).toArray(); };
    // The index counts from 0 while the documents count from 1: documentSign(2) belongs to
    // document 3.
    const auto documentSign = [this](int index) {
        const QJsonArray documents = simState().value(QStringLiteral("documents")).toArray();
        return QString::number(qint64(documents.at(index)["fiscalSign"].toDouble()));
    };
    // Decodes the parameters as the simulator received them, so the checks judge what was sent and
    // not what the form shows.
    const auto sentParameters = [&registrations](int index) {
        CRegistration sent;
        sent.fromString(registrations().at(index)["parameters"].toString());
        return sent;
    };
    const QString registerRequest = QStringLiteral("EXTCMD_POS_REGISTRATION(0x12)");
    // A second reader with a mark of its own: m_log is marked again halfway, while the check at
    // the end needs the log from the very beginning.
    LogReader wholePath;
    wholePath.mark();

    // The page stays locked until the parameters have been read, even from an unregistered KKT.
    QVERIFY(!input->isEnabled());
    QVERIFY(!runButton->isEnabled());
    // The refusal of an unregistered KKT also counts as an answer, and it unlocks the page; a
    // first registration would otherwise be impossible.
    run("RegParamGetRunB");
    QCOMPARE(lines("RegResultTE"),
             QStringList({"Чтение параметров регистрации...", kNotRegistered}));
    QCOMPARE(m_boxes->boxes().size(), 1);
    QCOMPARE(m_boxes->boxes().constFirst().icon, QMessageBox::Warning);
    QCOMPARE(m_boxes->boxes().constFirst().title, kRegistrationTitle);
    QCOMPARE(m_boxes->boxes().constFirst().text, QStringLiteral("ВНИМАНИЕ!\n") + kNotRegistered);
    QVERIFY(input->isEnabled());
    QVERIFY(runButton->isEnabled());
    // The boxes pile up until they are cleared, and the later checks compare the complete list.
    m_boxes->clear();

    // Declined, then without a tax system: nothing reaches the KKT.
    m_boxes->setReply(QMessageBox::No);
    press("RegRunB");
    QCOMPARE(lines("RegResultTE"),
             QStringList({"Регистрация/перерегистрация...",
                          "Регистрация/перерегистрация: запрос подтверждения",
                          "Регистрация/перерегистрация: операция отменена"}));
    QCOMPARE(m_boxes->boxes().constFirst().icon, QMessageBox::Question);
    QCOMPARE(m_boxes->texts(),
             QStringList {"Вы уверены, что хотите выполнить регистрацию/перерегистрацию?"});
    m_boxes->clear();
    // The question is now accepted, so the run gets as far as the check of the tax systems, which
    // is still empty at this point.
    m_boxes->setReply(QMessageBox::Yes);
    press("RegRunB");
    const QString noTax = QStringLiteral("Необходимо выбрать хотя бы одну систему налогооблажения");
    QCOMPARE(lines("RegResultTE"),
             QStringList({"Регистрация/перерегистрация...",
                          "Регистрация/перерегистрация: запрос подтверждения",
                          "Регистрация/перерегистрация: " + noTax}));
    QCOMPARE(m_boxes->texts(),
             QStringList({"Вы уверены, что хотите выполнить регистрацию/перерегистрацию?", noTax}));
    QCOMPARE(m_boxes->boxes().constLast().icon, QMessageBox::Critical);
    QCOMPARE(m_boxes->boxes().constLast().title, kRegistrationTitle);
    m_boxes->clear();
    // An input refused by the page itself must not leave the window waiting for an answer that
    // will not come.
    QVERIFY(m_window->isResponseProcessed());
    // Counts both attempts above, the declined one and the one without a tax system.
    QCOMPARE(simLines(registerRequest), 0);

    // Registration with two tax systems.
    widget<QLineEdit>("RegNameLE")->setText(QStringLiteral("ООО \"Берёзка\""));
    widget<QLineEdit>("RegAddrLE")->setText(QStringLiteral("г. Тверь, ул. Лесная, 5"));
    widget<QLineEdit>("RegINNLE")->setText(QStringLiteral("6901234567"));
    widget<QLineEdit>("RegRegNumKKTLE")->setText(QStringLiteral("0000000003011111"));
    // The numbers in the names are bits of the scheme: boxes 01 and 04 together give the 5 that is
    // checked below.
    widget<QCheckBox>("RegTax01CB")->setChecked(true);
    widget<QCheckBox>("RegTax04CB")->setChecked(true);
    widget<QCheckBox>("RegServiceCB")->setChecked(true);
    widget<QLineEdit>("RegINNOFDLE")->setText(QStringLiteral("7704358518"));
    widget<QLineEdit>("RegAddrOFDLE")->setText(QStringLiteral("ofd.test"));
    widget<QLineEdit>("RegOFDPortLE")->setText(QStringLiteral("21101"));
    widget<QLineEdit>("RegURL1LE")->setText(QStringLiteral("www.nalog.ru"));
    run("RegRunB");
    QCOMPARE(lines("RegResultTE"),
             QStringList({"Регистрация/перерегистрация...",
                          "Регистрация/перерегистрация: запрос подтверждения", "",
                          "* Регистрация успешна *", "Номер фискального документа: 1",
                          "Фискальный признак: " + documentSign(0), "* Конец *", ""}));
    QCOMPARE(m_boxes->texts(),
             QStringList {"Вы уверены, что хотите выполнить регистрацию/перерегистрацию?"});
    m_boxes->clear();
    // The cashier was not typed in this test; the name comes from the window itself and still has
    // to arrive in the request.
    const CRegistration first = sentParameters(0);
    QCOMPARE(first.m_userLoginName, QStringLiteral("Иванов"));
    QCOMPARE(first.m_taxingScheme, quint8(5));
    QCOMPARE(first.m_service, true);
    QCOMPARE(first.m_ofdPort, 21101);

    // Reading again fills the form; check boxes of clear bits keep their state.
    widget<QCheckBox>("RegTax01CB")->setChecked(false);
    widget<QCheckBox>("RegTax02CB")->setChecked(true);
    widget<QLineEdit>("RegNameLE")->setText(QStringLiteral("typed over"));
    widget<QLineEdit>("RegOFDPortLE")->clear();
    widget<QCheckBox>("RegServiceCB")->setChecked(false);
    widget<QCheckBox>("RegEncriptCB")->setChecked(true);
    m_log.mark();
    run("RegParamGetRunB");
    QCOMPARE(
        lines("RegResultTE"),
        QStringList({"Чтение параметров регистрации...", "", "* Параметры регистрации *",
                     "Дата последней регистрации/перерегистрации: ",
                     "Причина последней регистрации/перерегистрации: первичная регистрация",
                     "Название Юр. лица: ООО \"Берёзка\"", "Физ. адрес: г. Тверь, ул. Лесная, 5",
                     "ИНН: 6901234567", "Регистрационный номер ККТ: 0000000003011111",
                     "Схема налогообложения: Общая; Упрощенная Доход минус Расход",
                     "Признак услуги: да", "Шифрование: нет", "Признак расчётов в интернете: нет",
                     "Автономный режим: нет", "ИНН ОФД: 7704358518",
                     "URL для проверки чека 1: www.nalog.ru", "URL для проверки чека 2: ",
                     "Хост или IP адрес ОФД: ofd.test", "TCP порт сервера ОФД: 21101"}));
    // The complete block of parameters must be in the log as one message, not one message for each
    // line shown.
    QVERIFY(loggedAsOneMessage(m_log.sinceMark(), lines("RegResultTE")));
    // Bits 01 and 04 are set by the answer. 02 was ticked by hand above, and as its bit is clear,
    // reading leaves it ticked.
    const QList<bool> taxChecked = {true, true, true, false, false, false};
    const char *taxNames[]
        = {"RegTax01CB", "RegTax02CB", "RegTax04CB", "RegTax08CB", "RegTax16CB", "RegTax32CB"};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(widget<QCheckBox>(taxNames[i])->isChecked(), taxChecked[i]);
    QCOMPARE(widget<QLineEdit>("RegNameLE")->text(), QStringLiteral("ООО \"Берёзка\""));
    QCOMPARE(widget<QLineEdit>("RegOFDPortLE")->text(), QStringLiteral("21101"));
    QVERIFY(widget<QCheckBox>("RegServiceCB")->isChecked());
    // Unlike the tax boxes, this one follows the answer in both directions, so the tick set above
    // is gone.
    QVERIFY(!widget<QCheckBox>("RegEncriptCB")->isChecked());
    QCOMPARE(widget<QLineEdit>("RegCashierLE")->text(), QStringLiteral("Иванов"));
    QCOMPARE(m_boxes->texts(), QStringList());

    // Re-registration for a new OFD: the URLs and host go without their blanks, the disabled
    // fields are sent as they stand.
    reason->setCurrentIndex(2);
    QVERIFY(!widget<QCheckBox>("RegTax02CB")->isEnabled());
    widget<QLineEdit>("RegURL1LE")->setText(QStringLiteral("  https://check.example/  "));
    widget<QLineEdit>("RegURL2LE")->setText(QStringLiteral("\thttp://b.example "));
    widget<QLineEdit>("RegAddrOFDLE")->setText(QStringLiteral(" ofd2.test"));
    run("RegRunB");
    QCOMPARE(lines("RegResultTE").mid(2, 3),
             QStringList({"", "* Регистрация успешна *", "Номер фискального документа: 2"}));
    m_boxes->clear();
    // Index 1 is the re-registration. Its URLs and host arrive without the blanks and the tab
    // typed around them.
    const CRegistration second = sentParameters(1);
    QCOMPARE(second.m_reason, qint8(2));
    QCOMPARE(second.m_checkUrl1, QStringLiteral("https://check.example/"));
    QCOMPARE(second.m_checkUrl2, QStringLiteral("http://b.example"));
    QCOMPARE(second.m_ofdHost, QStringLiteral("ofd2.test"));
    QCOMPARE(second.m_taxingScheme, quint8(7));
    QCOMPARE(second.m_enterpriseName, QStringLiteral("ООО \"Берёзка\""));
    QCOMPARE(second.m_inn, QStringLiteral("6901234567"));

    // Reason 4 locks the run button, also across a parameters answer; reason 1 frees it.
    reason->setCurrentIndex(4);
    QVERIFY(!runButton->isEnabled());
    QCOMPARE(lines("RegResultTE"), QStringList {kReason4Sentence});
    // Reading parameters normally unlocks the page. Here the input group stays usable, but the run
    // button must stay locked because reason 4 is still chosen.
    run("RegParamGetRunB");
    QVERIFY(!runButton->isEnabled());
    QVERIFY(input->isEnabled());
    // The time comes from the simulator's record, since the moment of the re-registration is not
    // known in advance.
    const QDateTime registeredAt
        = QDateTime::fromString(registrations().at(1)["dateTime"].toString(), Qt::ISODateWithMs);
    QCOMPARE(lines("RegResultTE").mid(3, 2),
             QStringList({"Дата последней регистрации/перерегистрации: "
                              + registeredAt.toString(QStringLiteral("dd.MM.yyyy HH:mm")),
                          "Причина последней регистрации/перерегистрации: Смена ОФД"}));
    // Going back to a usable reason also takes away the sentence, leaving one empty line.
    reason->setCurrentIndex(1);
    QVERIFY(runButton->isEnabled());
    QCOMPARE(lines("RegResultTE"), QStringList {""});

    // The report of the first registration; its number field takes one digit 1 to 9.
    auto *number = widget<QLineEdit>("RegRNumLE");
    // Typed key by key so that the validator takes part: "a" and "0" are refused and "1" stays.
    number->clear();
    QTest::keyClicks(number, QStringLiteral("a01"));
    QCOMPARE(number->text(), QStringLiteral("1"));
    run("RegRRunB");
    // This report writes the date with dashes, while the list of parameters uses dots, hence the
    // different format string.
    const QDateTime firstAt
        = QDateTime::fromString(registrations().at(0)["dateTime"].toString(), Qt::ISODateWithMs);
    QCOMPARE(lines("RegRResultTE"),
             QStringList({"Печать отчёта о регистрации...", "",
                          "* Печать отчёта о регистрации успешна *",
                          "Дата и время последней регистрации: "
                              + firstAt.toString(QStringLiteral("dd-MM-yyyy hh:mm")),
                          "Номер документа: 1", "Фискальный признак: " + documentSign(0),
                          "* Конец *", ""}));

    // Clock: set, then read; reading leaves the editor alone.
    auto *clock = widget<QDateTimeEdit>("TimeDateTimeDTE");
    // Seconds are left at zero because neither the editor nor the answer shows them.
    clock->setDateTime(QDateTime(QDate(2031, 7, 8), QTime(9, 10)));
    run("TimeSetRunB");
    QCOMPARE(lines("TimeResultTE"),
             QStringList(
                 {"Установка времени...", "", "* Установка времени успешна *", "* Конец *", ""}));
    // Chosen unlike the time just set: if reading wrote into the editor, the comparison after it
    // would notice.
    const QDateTime other(QDate(2016, 1, 1), QTime(0, 0));
    clock->setDateTime(other);
    run("TimeGetRunB");
    QCOMPARE(lines("TimeResultTE"),
             QStringList({"Получение времени...", "", "* Чтение времени успешно *",
                          "Текущее время: 08-07-2031 09:10", "* Конец *", ""}));
    QCOMPARE(clock->dateTime(), other);
    // The editor keeps to the years the register's clock takes, so no other year is sent.
    clock->setDateTime(QDateTime(QDate(1, 2, 1), QTime(10, 30)));
    // A date below the editor's range is raised to the lower limit as a whole, time included: 1
    // February of year 1, 10:30 becomes 1 January 2000, 00:00.
    QCOMPARE(clock->dateTime(), QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    clock->setDateTime(QDateTime(QDate(9999, 2, 1), QTime(10, 30)));
    // The upper limit is checked by way of the KKT: the year 9999 is cut to 31-12-2099 23:59, and
    // that is what comes back when the clock is read.
    run("TimeSetRunB");
    run("TimeGetRunB");
    QCOMPARE(lines("TimeResultTE").value(3), QStringLiteral("Текущее время: 31-12-2099 23:59"));
    clock->setDateTime(other);

    // FN close asks first; afterwards the KKT refuses fiscal documents.
    m_boxes->setReply(QMessageBox::Question, QMessageBox::Yes);
    run("CloseFNRunB");
    m_boxes->setReply(QMessageBox::Question, QMessageBox::Ok);
    // Sign index 2 belongs to document 3, so neither the clock commands nor the registration
    // report made a fiscal document of their own.
    QCOMPARE(lines("CloseFNResultTE"),
             QStringList({"Закрытие ФН...", "", "* Закрытие ФН успешно *",
                          "Номер фискального документа: 3",
                          "Фискальный признак: " + documentSign(2), "* Конец *", ""}));
    QCOMPARE(m_boxes->boxes().size(), 1);
    QCOMPARE(m_boxes->boxes().first().icon, QMessageBox::Question);
    m_boxes->clear();
    // The settlement report is a fiscal document, so the KKT must refuse it now; the refusal goes
    // to the area and to one box.
    run("SettlRunB");
    const QString closed
        = QStringLiteral("(12 - FN) Фискальный режим ФН закрыт. Фискальные операции невозможны");
    QCOMPARE(lines("SettlResultTE"),
             QStringList({"Печать отчёта о состоянии расчетов...", "",
                          "* Ошибка печати отчёта о состоянии расчетов *", closed}));
    QCOMPARE(m_boxes->texts(), QStringList {closed});

    // Looks for a message from each exchange of the path. The tag is also the failure text, so a
    // missing one names itself.
    const QString log = wholePath.sinceMark();
    for (const char *tag :
         {"[get_registration_params] >> Send data: ", "[get_registration_params] >> Send result: ",
          "[registrationParamsResp] >> Reg data: ", "[registration] >> Send data: ",
          "[registration] >> Send result: ", "[registrationResp] >> Reg data: ",
          "[getregistrationreport] >> Send data: ", "[getRegistrationReport] >> RegRep data: ",
          "[settime] >> Send data: ", "[setDateTime] >> SetDT data: ", "[gettime] >> Send data: ",
          "[getDateTime] >> GetDT data: ", "[fnclose] >> Send data: ",
          "[fnClose] >> FNClose data: "})
        QVERIFY2(log.contains(QString::fromUtf8(tag)), tag);
}

void TestReportPages::reasonEnablesFields_data()
{
    QTest::addColumn<int>("index");
    // The first five values follow the order of the groups in the test; the sixth, index 5, is for
    // the run button.
    QTest::addColumn<QList<bool>>("enabled"); // groups A, B, C, D, the two numbers, RegRunB
    QTest::newRow("(0) registration") << 0 << QList<bool> {true, true, true, true, true, true};
    QTest::newRow("(1) FN replaced") << 1 << QList<bool> {true, true, false, false, false, true};
    QTest::newRow("(2) OFD changed") << 2 << QList<bool> {true, false, false, true, false, true};
    QTest::newRow("(3) user's details changed")
        << 3 << QList<bool> {true, true, true, false, false, true};
    QTest::newRow("(4) KKT settings changed")
        << 4 << QList<bool> {false, false, false, false, false, false};
}

void TestReportPages::reasonEnablesFields()
{
    QFETCH(int, index);
    QFETCH(QList<bool>, enabled);
    // No simulator is needed: the choice of a reason acts on the form alone. cleanup() takes the
    // window away.
    m_window = new QuorvanWindow;
    auto *reason = widget<QComboBox>("RegReasonCB");
    // From the other end of the table, so that every field changes where it can.
    reason->setCurrentIndex(index == 4 ? 0 : 4);
    reason->setCurrentIndex(index);

    const QList<QStringList> groups = {
        {"RegInternetMCB", "RegEncriptCB", "RegServiceCB"},
        {"RegAutonomousMCB"},
        {"RegTax01CB", "RegTax02CB", "RegTax04CB", "RegTax08CB", "RegTax16CB", "RegTax32CB",
         "RegAddrLE", "RegNameLE"},
        {"RegOFDPortLE", "RegAddrOFDLE", "RegURL1LE", "RegURL2LE", "RegINNOFDLE"},
        {"RegRegNumKKTLE", "RegINNLE"},
    };
    // The page is still locked, so isEnabled() would be false for everything inside the group.
    // isEnabledTo(input) leaves the group's own state out and shows what the reason has set.
    auto *input = widget<QGroupBox>("RegInputGB");
    for (int group = 0; group < groups.size(); ++group) {
        for (const QString &name : groups[group])
            QVERIFY2(widget<QWidget>(qPrintable(name))->isEnabledTo(input) == enabled[group],
                     qPrintable(name));
    }
    // The reason and the cashier stay usable for all reasons, including 4, or the user could not
    // choose another reason.
    QVERIFY(widget<QWidget>("RegReasonCB")->isEnabledTo(input));
    QVERIFY(widget<QWidget>("RegCashierLE")->isEnabledTo(input));
    QCOMPARE(widget<QPushButton>("RegRunB")->isEnabledTo(widget<QWidget>("RegisterPage")),
             enabled[5]);
    // Any reason other than 4 leaves the area with one empty line.
    QCOMPARE(lines("RegResultTE"), index == 4 ? QStringList {kReason4Sentence} : QStringList {""});
}

void TestReportPages::parametersFillForm()
{
    // The answer below is handed to the window without a request, so it can hold combinations that
    // the fixture does not have.
    QVERIFY(connectToKkt(true));
    CRegistration parameters;
    parameters.m_reason = 3;
    parameters.m_dateTime = QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7));
    parameters.m_kktRegistrationNumber = QStringLiteral("0000000004022222");
    // Bits 8 and 32 stand for two systems; the list joins their names with a semicolon and the
    // form ticks those two boxes.
    parameters.m_taxingScheme = 8 | 32;
    parameters.m_encription = true;
    parameters.m_internetMode = true;
    parameters.m_autonomousMode = true;
    parameters.m_checkUrl1 = QStringLiteral("  u1.example  ");
    parameters.m_checkUrl2 = QStringLiteral(" u2.example");
    parameters.m_ofdHost = QStringLiteral("ofd.example ");
    // Zero stands for no port: it is shown as an empty value, and the field, filled beforehand,
    // has to end up empty too.
    parameters.m_ofdPort = 0;
    widget<QLineEdit>("RegOFDPortLE")->setText(QStringLiteral("7777"));
    widget<QCheckBox>("RegServiceCB")->setChecked(true);

    m_window->slot_kktAnswerReady(answerEnvelope(51, parameters.toByteArray()));
    const QStringList shown = lines("RegResultTE");
    // Index 0 is the empty line in front of the heading, so the comparison starts at 1. The fields
    // not set above are listed with an empty value instead of being left out.
    QCOMPARE(shown.mid(1, 9),
             QStringList({"* Параметры регистрации *",
                          "Дата последней регистрации/перерегистрации: 04.03.2021 05:06",
                          "Причина последней регистрации/перерегистрации: Смена реквизитов "
                          "пользователя",
                          "Название Юр. лица: ", "Физ. адрес: ", "ИНН: ",
                          "Регистрационный номер ККТ: 0000000004022222",
                          "Схема налогообложения: Единый налог на вмененный доход; Патентная "
                          "система налогообложения",
                          "Признак услуги: нет"}));
    QCOMPARE(shown.mid(10),
             QStringList({"Шифрование: да", "Признак расчётов в интернете: да",
                          "Автономный режим: да", "ИНН ОФД: ",
                          "URL для проверки чека 1:   "
                          "u1.example  ",
                          "URL для проверки чека 2:  u2.example",
                          "Хост или IP адрес ОФД: ofd.example ", "TCP порт сервера ОФД: "}));
    // The list repeats the addresses with their blanks, as received, while the form fields get
    // them trimmed.
    QCOMPARE(widget<QLineEdit>("RegURL1LE")->text(), QStringLiteral("u1.example"));
    QCOMPARE(widget<QLineEdit>("RegURL2LE")->text(), QStringLiteral("u2.example"));
    QCOMPARE(widget<QLineEdit>("RegAddrOFDLE")->text(), QStringLiteral("ofd.example"));
    QCOMPARE(widget<QLineEdit>("RegOFDPortLE")->text(), QString());
    QVERIFY(!widget<QCheckBox>("RegServiceCB")->isChecked());
    QVERIFY(widget<QCheckBox>("RegEncriptCB")->isChecked());
    QVERIFY(widget<QCheckBox>("RegInternetMCB")->isChecked());
    QVERIFY(widget<QCheckBox>("RegAutonomousMCB")->isChecked());
    QVERIFY(widget<QCheckBox>("RegTax08CB")->isChecked());
    QVERIFY(widget<QCheckBox>("RegTax32CB")->isChecked());
    QVERIFY(!widget<QCheckBox>("RegTax01CB")->isChecked());
    // The answer says reason 3, but the combo box is for the next registration, so reading does
    // not move it.
    QCOMPARE(widget<QComboBox>("RegReasonCB")->currentIndex(), 0);
}

void TestReportPages::parametersReasonWords_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("word");
    // A first registration shows no date although the answer carries one; the other rows use the
    // same date and do show it.
    QTest::newRow("0") << 0 << ""
                       << "первичная регистрация";
    QTest::newRow("1") << 1 << "09.10.2022 11:12"
                       << "Замена ФН";
    QTest::newRow("2") << 2 << "09.10.2022 11:12"
                       << "Смена ОФД";
    QTest::newRow("3") << 3 << "09.10.2022 11:12"
                       << "Смена реквизитов пользователя";
    QTest::newRow("4") << 4 << "09.10.2022 11:12"
                       << "Смена настроек ККТ";
    QTest::newRow("5") << 5 << "09.10.2022 11:12"
                       << "Неизвестно";
    // The reason is a signed byte: 200 does not fit and turns into 200 - 256 = -56, which must
    // fall under the unknown reasons and not lead outside the list of words.
    QTest::newRow("200 read as -56") << 200 << "09.10.2022 11:12"
                                     << "Неизвестно";
}

void TestReportPages::parametersReasonWords()
{
    QFETCH(int, reason);
    QFETCH(QString, date);
    QFETCH(QString, word);
    QVERIFY(connectToKkt(true));
    CRegistration parameters;
    parameters.m_dateTime = QDateTime(QDate(2022, 10, 9), QTime(11, 12, 13));
    parameters.m_kktRegistrationNumber = QStringLiteral("1");
    // The reason is changed in the finished XML because the class's own field cannot hold 200.
    // This depends on the default reason being written exactly as <Reason>0</Reason>.
    QByteArray body = parameters.toByteArray();
    body.replace("<Reason>0</Reason>", QStringLiteral("<Reason>%1</Reason>").arg(reason).toUtf8());
    m_window->slot_kktAnswerReady(answerEnvelope(51, body));
    QCOMPARE(lines("RegResultTE").mid(2, 2),
             QStringList({"Дата последней регистрации/перерегистрации: " + date,
                          "Причина последней регистрации/перерегистрации: " + word}));
}

void TestReportPages::parametersErrorUnlocks()
{
    QVERIFY(connectToKkt(true));
    // Stands in for the line that a real request would have left. The error lines are added below
    // it, so it has to survive.
    widget<QPlainTextEdit>("RegResultTE")->setPlainText(QStringLiteral("Чтение параметров..."));
    m_window->slot_kktAnswerReady(answerEnvelope(51, QByteArray(), 1, kNotRegisteredError));
    // An error still counts as an answer, and the form is unlocked so that a KKT without
    // registration can be registered.
    QVERIFY(widget<QGroupBox>("RegInputGB")->isEnabled());
    QVERIFY(widget<QPushButton>("RegRunB")->isEnabled());
    QCOMPARE(lines("RegResultTE"),
             QStringList({"Чтение параметров...", "", "* Ошибка чтения параметров регистрации *",
                          "(10 - FN) ККТ не зарегистрирована"}));
}

// A Result of 512 is an error even though its low byte is 0: no success lines. (An answer to a
// fiscal request that names none and answers none awaited is not taken at all.)
void TestReportPages::resultWithZeroLowByteIsAnError()
{
    QVERIFY(connectToKkt(true));
    // 512 is 0x200, so cut to one byte it would be 0 and look like success. The whole value has to
    // be tested.
    m_window->slot_kktAnswerReady(
        answerEnvelope(EXTCMD_POS_OFDCONFIRMATION_RESPONSE, COFDConfirmation().toByteArray(), 512));
    QCOMPARE(lines("ConfResultTE"),
             QStringList({"", "* Ошибка печати отчёта подтверждения оператора *", "(0 - ) "}));
    // The earlier content is kept for comparison, as this answer must leave the area exactly as it
    // was, without even an error line.
    const QStringList before = lines("SettlResultTE");
    m_window->slot_kktAnswerReady(answerEnvelope(EXTCMD_POS_SETTLEMENT_REPORT_RESPONSE,
                                                 CSettlementReport().toByteArray(), 512));
    QCOMPARE(lines("SettlResultTE"), before);
}

QTEST_MAIN(TestReportPages)
#include "tst_reportpages.moc"
