// The cash pages against kktsim: a whole shift driven through them, the receipt's item table and
// local refusals, the sums in kopecks, and the question after an unanswered fiscal request.
#include "additemwidget.h"
#include "ckktcounters.h"
#include "cmoneyoperation.h"
#include "commandcodes.h"
#include "creceipt.h"
#include "cshiftopen.h"
#include "quorvanwindow.h"
#include "simfaults.h"
#include "windowtestsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDomDocument>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

using namespace ofdfnarm;

namespace {

// Texts for the add-item dialog, kept as strings because they go into its line edits as they
// stand. taxIndex is the zero-based row of the tax list; the receipt carries that index plus one,
// so index 3 travels as tax type 4. With computePrice set, the dialog works out a discounted price
// and may split one position into two table rows; without it the discounted price cell stays
// empty.
struct Item
{
    QString article;
    QString name;
    QString price;
    QString quantity;
    QString discount;
    int taxIndex = 0;
    bool computePrice = false;
};

struct Document
{
    quint32 number = 0;
    quint32 fiscalSign = 0;
    qint64 amount = 0;
    QDateTime dateTime;
};

// Compared in full with the recorded boxes, so a question or an error box can't pass for a
// timeout.
const QString kTimeoutText = QStringLiteral("Превышено время ожидания, ККТ не отвечает");

} // namespace

// Drives the cash pages through their real widgets and checks three sides of each operation: the
// lines the page shows, the body kktsim received and the documents or counters it kept. Tests that
// talk to the register begin with start(), which makes document 1 by registration; openShift()
// then makes document 2, and the expected document numbers count on from there. Message boxes are
// recorded instead of shown, and tests empty the recorder before they count boxes. Amounts in
// bodies and documents are ten-thousandths of a rouble.
class TestCashPages : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void formTexts_data();
    void formTexts();
    void formLists();
    void wholeShift();
    void shiftCloseWithoutZReport();
    void itemTable();
    void receiptRefusals_data();
    void receiptRefusals();
    void receiptErrorAnswer();
    void badItemInput();
    void receiptTextsFromDialogs();
    void sums_data();
    void sums();
    void pastedSum();
    void unreadableSums_data();
    void unreadableSums();
    void paymentFields_data();
    void paymentFields();
    void unansweredFiscalRequestAsks();
    void receiptAfterFnClose();
    void resultWithZeroLowByteIsAnError();
    void lostFiscalAnswerAsksBeforeTheNext();
    void disconnectBeforeFiscalAnswerSettledAtReconnect_data();
    void disconnectBeforeFiscalAnswerSettledAtReconnect();
    void sendFailure_data();
    void sendFailure();

private:
    // kktsim with a registered KKT and a closed shift, the window connected to it.
    bool start(const QStringList &faults = {});
    void openShift();
    void addItem(const Item &item);
    QLineEdit *edit(const char *name) const;
    Document document(int number) const;
    Document lastDocument() const;
    QStringList countersPage();
    // The body of the last request of the command as kktsim received it.
    QString sentBody(const QString &command);
};

void TestCashPages::initTestCase()
{
    // Qt needs this explicit call when a resource is linked in from a static library; it has to
    // run before the first window is built.
    Q_INIT_RESOURCE(quorvan);
    LogReader::configure(m_dir.path());
    // The add-item dialog reports bad input through this function. Replacing it turns an
    // unexpected warning into a failure instead of a modal box that would wait for a click. QFAIL
    // returns from the lambda alone, so the test body goes on but is counted as failed.
    AddItemWidget::setWarningFunction(
        [](QWidget *, const QString &text) { QFAIL(qPrintable(text)); });
}

void TestCashPages::cleanup()
{
    closeWindow();
}

bool TestCashPages::start(const QStringList &faults)
{
    // The state file outlives a simulator run, so it is removed first; otherwise documents of the
    // previous test would shift the expected numbers and counters.
    QFile::remove(statePath());
    QStringList arguments
        = {"--state", statePath(), "--registered", "--ofd-delay", "999999999", "--print-requests"};
    // Each fault gets its own --fault option. The number after the fault's name is the command
    // code in decimal, so silent:8 concerns EXTCMD_POS_RECEIPT(0x8) and close:40 the counters
    // request, 0x28.
    for (const QString &fault : faults)
        arguments << "--fault" << fault;
    return connectWindow(arguments);
}

// Uses up document 2 and shift 1, which later expectations rely on. A failed check leaves just
// this helper: the calling test continues and is still reported as failed.
void TestCashPages::openShift()
{
    run("SORunB");
    QVERIFY(lines("SOResultTE").contains(QStringLiteral("* Открытие смены успешно *")));
}

void TestCashPages::addItem(const Item &item)
{
    auto *dialog = m_window->findChild<AddItemWidget *>();
    QVERIFY(dialog);
    // The press at the end opens the dialog and returns when it is closed, so the filling has to
    // be queued beforehand; the zero timer fires inside the dialog's own event loop. The item is
    // captured by copy.
    QTimer::singleShot(0, dialog, [dialog, item] {
        const auto set = [dialog](const char *name, const QString &text) {
            dialog->findChild<QLineEdit *>(name)->setText(text);
        };
        set("ArtLE", item.article);
        set("NameLE", item.name);
        set("PriceLE", item.price);
        set("QuantityLE", item.quantity);
        set("DiscountLE", item.discount);
        // setText and setCurrentIndex put values in without key events, so the line edits'
        // validators don't filter them. A test that needs the validators types with keyClicks
        // instead, as badItemInput() does for the quantity.
        dialog->findChild<QComboBox *>("TaxCB")->setCurrentIndex(item.taxIndex);
        dialog->findChild<QCheckBox *>("PriceWithDiscountC")->setChecked(item.computePrice);
        QTest::mouseClick(dialog->findChild<QPushButton *>("AddB"), Qt::LeftButton);
    });
    press("RItem_AddB");
}

QLineEdit *TestCashPages::edit(const char *name) const
{
    return formWidget<QLineEdit>(*m_window, name);
}

Document TestCashPages::document(int number) const
{
    // Document numbers start at 1 and the array at 0, so document 3 is element 2. An index outside
    // the array gives an undefined value, which reads as an empty object, not a crash.
    const QJsonObject json = simState().value("documents").toArray().at(number - 1).toObject();
    Document document;
    document.number = quint32(json.value("number").toInt());
    // The sign is an unsigned 32-bit number. toInt() would return 0 for a value above 2147483647,
    // while a double holds each 32-bit value exactly.
    document.fiscalSign = quint32(json.value("fiscalSign").toDouble());
    // The amount is stored as a string, so it is parsed as a 64-bit integer without passing
    // through a double.
    document.amount = json.value("amount").toString().toLongLong();
    document.dateTime = QDateTime::fromString(json.value("dateTime").toString(), Qt::ISODateWithMs);
    return document;
}

Document TestCashPages::lastDocument() const
{
    // Numbers run without gaps from 1, so the size of the array is also the number of the newest
    // document. Call it after the answer has come, as the state is read anew on each call.
    return document(simState().value("documents").toArray().size());
}

QStringList TestCashPages::countersPage()
{
    run("KKTCountersRunB");
    return lines("KKTCountersResultLE");
}

QString TestCashPages::sentBody(const QString &command)
{
    const QString marker = command + QStringLiteral(" request: ");
    const QStringList output = m_sim->outputLines();
    // Searched from the end, so when a test sends the same command twice the later body is found.
    // A line looks like "EXTCMD_POS_RECEIPT(0x8) request: " followed by the escaped body.
    for (int i = output.size() - 1; i >= 0; --i) {
        const int at = output[i].indexOf(marker);
        if (at < 0)
            continue;
        bool ok = false;
        // The simulator prints a body on one line with escapes, so tabs and line breaks have to be
        // restored before parsing. A command that was not sent and a body that can't be unescaped
        // both give an empty string, which the callers' comparisons then reject.
        const QByteArray body = SimFaults::unescape(output[i].mid(at + marker.size()), &ok);
        return ok ? QString::fromUtf8(body) : QString();
    }
    return QString();
}

void TestCashPages::formTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    // Pairs of a widget's object name and its initial text. Some of these texts are also working
    // defaults: wholeShift() sends the correction with 100.28 and 50.99 and the cash operations
    // with 184.00 without touching the fields.
    const QList<QPair<const char *, const char *>> texts = {
        {"SOInputGB", "Входные параметры"},
        {"SOCashierL", "Имя кассира"},
        {"SOCashierLE", "Иванов"},
        {"SORunB", "Выполнить"},
        {"SOResultGB", "Результат"},
        {"RItemListGB", "Список товаров"},
        {"RItem_AddB", "Добавить товар"},
        {"RItem_RemB", "Удалить товар"},
        {"RTotalL", "Итого"},
        {"RTotalLE", ""},
        {"RCleanB", "Очистить"},
        {"RTypeGB", "Тип чека"},
        {"RUseBuyerAddrCB", "Использовать e-mail/моб.тел"},
        {"RCashierL", "Кассир"},
        {"RCashierLE", "Иванов"},
        {"RTaxSystemL", "Система налогообложения"},
        {"RAdditionalGB", "Дополнительно"},
        {"RHeaderTextB", "Заголовок чека"},
        {"RFooterEditB", "Нижний колонтитул"},
        {"RPayments", "Оплата"},
        {"RPaymentCashL", "Наличными"},
        {"RPaymentCashLE", "0"},
        {"RPaymentCashlessL", "Электронными"},
        {"RPaymentCashlessLE", "0"},
        {"LBPaymentPrepay", "Предв.опл.(аванс)"},
        {"RPaymentPrepayLE", "0"},
        {"LBPaymentPostpay", "Послед.опл.(кредит)"},
        {"RPaymentPostpayLE", "0"},
        {"LBPaymentOncoming", "Иная форма опл."},
        {"RPaymentOncomingLE", "0"},
        {"RRunB", "Выполнить"},
        {"RResultGB", "Результат"},
        {"CTypeGB", "Тип чека"},
        {"CTypeCINRB", "КОРРЕКЦИЯ ПРИХОДА"},
        {"CTypeCOUTRB", "КОРРЕКЦИЯ РАСХОДА"},
        {"CCashierL", "Имя кассира"},
        {"CCashierLE", "Васечкин"},
        {"CSumCashL", "Сумма оплаты наличными"},
        {"CSumCashLE", "100.28"},
        {"CSumCashlessL", "Сумма оплаты электронными"},
        {"CSumCashlessLE", "50.99"},
        {"label_2", "Система налогообложения"},
        {"CSumPrepaymentL", "Предварительная оплата(аванс)"},
        {"CSumPrepaymentLE", "0"},
        {"CSumPostpaymentL", "Последующая оплата(кредит)"},
        {"CSumPostpaymentLE", "0"},
        {"CSumOncomingL", "Иная форма оплаты"},
        {"CSumOncomingLE", "0"},
        {"CRunB", "Выполнить"},
        {"CResultGB", "Результат"},
        {"ShiftCloseInputGB", "Входные параметры"},
        {"SCCashierL", "Имя кассира"},
        {"SCCashierLE", "Сидоров"},
        {"SCZReportCB", "Z-Отчет"},
        {"SCZReportHeaderB", "Заголовок Z-Отчёта"},
        {"SCZReportFooterB", "Нижний колонтитул Z-Отчёта"},
        {"SCRunB", "Выполнить"},
        {"SCResultGB", "Результат"},
        {"MOInputGB", "Входные параметры"},
        {"MOSumL", "Сумма:"},
        {"MOSumLE", "184.00"},
        {"MOHeaderTextB", "Заголовок документа"},
        {"MOCashierL", "Имя кассира"},
        {"MOCashierLE", "Иванов"},
        {"MOFooterTextB", "Нижний клонтитул"},
        {"MOIncomB", "Внесение"},
        {"MOOutcomeB", "Изъятие"},
        {"MOResultGB", "Результат"},
        {"SettlInputXReportGB", "Входные параметры"},
        {"SettlInputXReportCashierL", "Имя кассира"},
        {"SettlInputXReportCashierLE", "Сидоров"},
        {"SettlInputXReportHeaderB", "Заголовок X-Отчёта"},
        {"SettlInputXReportFooterB", "Нижний колонтитул X-Отчёта"},
        {"SettlXReportRunB", "Выполнить"},
        {"SettlXReportResultGB", "Результат"},
    };
    // The object name doubles as the row's tag, so a failure report names the widget at once. An
    // object name listed twice would give two rows with the same tag.
    for (const auto &row : texts)
        QTest::newRow(row.first) << row.first << QString::fromUtf8(row.second);
}

void TestCashPages::formTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    // A window of its own, neither connected nor shown: the initial texts must not depend on a
    // register or on what an earlier test did.
    QuorvanWindow window;
    QWidget *widget = formWidget<QWidget>(window, qPrintable(name));
    QString shown;
    // The text is reached through the first matching base class. QAbstractButton covers push
    // buttons, check boxes and radio buttons together; a group box has a title instead of a text,
    // and a widget of another kind fails the row rather than comparing an empty string.
    if (auto *label = qobject_cast<QLabel *>(widget))
        shown = label->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        shown = button->text();
    else if (auto *line = qobject_cast<QLineEdit *>(widget))
        shown = line->text();
    else if (auto *group = qobject_cast<QGroupBox *>(widget))
        shown = group->title();
    else
        QFAIL("not a widget with a text");
    QCOMPARE(shown, text);
}

void TestCashPages::formLists()
{
    QuorvanWindow window;
    const auto items = [&window](const char *name) {
        auto *combo = formWidget<QComboBox>(window, name);
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    };
    // The order matters, not only the words: the receipt carries the chosen position as a code.
    // Index 0 travels as tax system 1, as wholeShift() checks, so moving an entry would change
    // what is registered.
    const QStringList taxSystems = {"Общая",
                                    "Упрощённая (Доход)",
                                    "Упрощённая (Доход - Расход)",
                                    "Единый налог на вменённый доход",
                                    "Единый сельскохозяйственный налог",
                                    "Патентная система налогообложения"};
    QCOMPARE(items("RTaxSystemCB"), taxSystems);
    QCOMPARE(items("CTaxSystemCB"), taxSystems);
    // The position selects the receipt type in the same way: index 0 is sent as type 1, and index
    // 1 is what wholeShift() uses to return the goods.
    QCOMPARE(items("RTypeCB"),
             QStringList({"ПРИХОД", "ВОЗВРАТ ПРИХОДА", "РАСХОД", "ВОЗВРАТ РАСХОДА"}));
    QCOMPARE(formWidget<QComboBox>(window, "RTaxSystemCB")->currentIndex(), 0);

    auto *table = formWidget<QTableWidget>(window, "RItem_ListTW");
    QStringList headers;
    for (int i = 0; i < table->columnCount(); ++i)
        headers << table->horizontalHeaderItem(i)->text();
    // Other tests read the cells by column number, for example column 4 for the quantity, so a
    // moved column has to be noticed here first.
    QCOMPARE(headers,
             QStringList({"Артикул", "Название", "Цена", "Цена со скидкой", "Количество", "Скидка",
                          "Налог", "Описание"}));
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(table->horizontalHeader()->defaultSectionSize(), 100);
    QCOMPARE(table->verticalHeader()->defaultSectionSize(), 21);

    QVERIFY(formWidget<QLineEdit>(window, "RTotalLE")->isReadOnly());
    QVERIFY(!formWidget<QCheckBox>(window, "RUseBuyerAddrCB")->isChecked());
    QVERIFY(!formWidget<QLineEdit>(window, "CustomerAddressLineEdit")->text().isEmpty());
    QVERIFY(formWidget<QRadioButton>(window, "CTypeCINRB")->isChecked());
    QVERIFY(formWidget<QCheckBox>(window, "SCZReportCB")->isChecked());
    for (const char *name : {"SOResultTE", "RResultTE", "CResultTE", "SCResultTE", "MOResultTE",
                             "SettlXReportResultTE"})
        QVERIFY2(formWidget<QPlainTextEdit>(window, name)->isReadOnly(), name);
    // The correction's other sums take any text.
    for (const char *name :
         {"CSumCashlessLE", "CSumPrepaymentLE", "CSumPostpaymentLE", "CSumOncomingLE"})
        QVERIFY2(!formWidget<QLineEdit>(window, name)->validator(), name);
}

// One shift from opening to closing on a single register, where each step builds on the ones
// before. The documents are 1 registration, 2 shift opening, 3 sale, 4 return, 5 correction and 6
// shift closing; cash in, cash out and the X report take no number. Leaving out or reordering a
// step changes the numbers, counters and queue length checked further down.
void TestCashPages::wholeShift()
{
    QVERIFY(start());
    // Kept for the closing report. The huge OFD delay given in start() holds back the documents,
    // so the oldest undelivered one at the end is still the registration.
    const QDateTime registeredAt = document(1).dateTime;

    run("SORunB");
    Document made = lastDocument();
    QCOMPARE(lines("SOResultTE"),
             QStringList({"Открытие смены...", "", "* Открытие смены успешно *",
                          "Номер фискального документа: 2",
                          QStringLiteral("Фискальный признак: %1").arg(made.fiscalSign),
                          "Номер смены в ФН: 1", "* Конец *", ""}));

    // 10.00 x 3 less 1.00 is split by the dialog into 2 x 9.67 and 1 x 9.66.
    addItem({"1001", "Хлеб", "10.00", "3", "1.00", 0, true});
    // Not computed by the dialog, this position counts 5.50 x 2 = 11.00. Together with 2 x 9.67 +
    // 9.66 = 29.00 of the split one, the total is 40.00.
    addItem({"1002", "Молоко", "5.50", "2", "0", 3, false});
    QCOMPARE(edit("RTotalLE")->text(), QStringLiteral("40.00"));
    edit("RPaymentCashLE")->setText("50.00");
    run("RRunB");
    made = lastDocument();
    // The document holds the goods' total, 40.00, although 50.00 in cash was given. The body still
    // carries the cash as entered, which the check of 500000 shows.
    QCOMPARE(made.amount, 400000);
    QCOMPARE(lines("RResultTE"),
             QStringList({"Регистрация чека...", "", "* Регистрация чека успешна *",
                          "Номер фискального документа: 3",
                          QStringLiteral("Фискальный признак: %1").arg(made.fiscalSign),
                          "Номер смены в ФН: 1", "Номер чека в ФН: 1", "* Конец *", ""}));
    // The body is parsed with the program's own reader here, and once more below with Qt's XML
    // classes, so an error made alike by its writer and reader would still be seen.
    CReceipt sent(10, 7);
    sent.parseAnswer(sentBody("EXTCMD_POS_RECEIPT(0x8)"));
    QCOMPARE(sent.m_receiptType, quint16(1));
    QCOMPARE(sent.m_taxSystem, quint8(1));
    QCOMPARE(sent.m_userLoginName, QStringLiteral("Иванов"));
    QCOMPARE(sent.m_cashSumm, CMoney(500000));
    // The page sends no total of its own: it travels as zero, like the ItemTotal of the positions,
    // and the register arrives at 40.00 by itself.
    QCOMPARE(sent.m_total, CMoney());
    QCOMPARE(sent.m_items.size(), 3);
    // Columns as in the list of texts below. The discount is the whole row's: 2 x (10.00 - 9.67) =
    // 0.66 and 1 x (10.00 - 9.66) = 0.34, which together make the 1.00 entered. A position without
    // a computed price carries -1.00 as its discounted price and a *MALUS* of 0.00.
    const QList<QStringList> items = {
        {"1001", "10.00", "9.67", "2.000", "*BONUS*", "-0.66", "1"},
        {"1001", "10.00", "9.66", "1.000", "*BONUS*", "-0.34", "1"},
        {"1002", "5.50", "-1.00", "2.000", "*MALUS*", "0.00", "4"},
    };
    // The element texts as sent, read with Qt's own document parser.
    QDomDocument sentTree;
    QVERIFY(sentTree.setContent(sentBody("EXTCMD_POS_RECEIPT(0x8)")));
    const QDomNodeList sentItems = sentTree.elementsByTagName("ArmReceiptItem");
    QCOMPARE(sentItems.size(), items.size());
    for (int i = 0; i < items.size(); ++i) {
        const QDomElement item = sentItems.at(i).toElement();
        const auto text = [&item](const char *name) {
            return item.elementsByTagName(name).at(0).toElement().text();
        };
        // text() takes the first element of a tag anywhere below the item. Exactly one discount
        // per item makes sure that Name and Value belong to it.
        QCOMPARE(item.elementsByTagName("ArmDiscount").size(), 1);
        const QStringList shown = {text("ItemArticle"), text("Price"), text("PriceWithDiscount"),
                                   text("Quantity"),    text("Name"),  text("Value"),
                                   text("TaxType")};
        QCOMPARE(shown, items[i]);
        QCOMPARE(text("ItemTotal"), QStringLiteral("0.00"));
    }

    // The same items back; the table and total stay after a receipt.
    formWidget<QComboBox>(*m_window, "RTypeCB")->setCurrentIndex(1);
    // The return is paid out exactly, since the table still holds goods for 40.00. With the 50.00
    // of the sale left in the field the figures below would not hold.
    edit("RPaymentCashLE")->setText("40.00");
    run("RRunB");
    made = lastDocument();
    QCOMPARE(lines("RResultTE"),
             QStringList({"Регистрация чека...", "", "* Регистрация чека успешна *",
                          "Номер фискального документа: 4",
                          QStringLiteral("Фискальный признак: %1").arg(made.fiscalSign),
                          "Номер смены в ФН: 1", "Номер чека в ФН: 2", "* Конец *", ""}));

    run("CRunB");
    made = lastDocument();
    // Both default sums of the correction page: 100.28 + 50.99 = 151.27.
    QCOMPARE(made.amount, 1512700);
    QCOMPARE(lines("CResultTE"),
             QStringList({"Чек коррекции...", "", "* Регистрация чека коррекции успешна *",
                          "Номер фискального документа: 5",
                          QStringLiteral("Фискальный признак: %1").arg(made.fiscalSign),
                          "Номер смены в ФН: 1", "Номер чека в ФН: 3", "* Конец *", ""}));

    run("MOIncomB");
    QCOMPARE(lines("MOResultTE"),
             QStringList({"Внесение...",
                          "* Внесение денежных средств в сумме 184.00 выполнено успешно. *", ""}));
    run("MOOutcomeB");
    QCOMPARE(lines("MOResultTE"),
             QStringList({"Изъятие...",
                          "* Изъятие денежных средств в сумме 184.00 выполнено успешно. *", ""}));

    run("SettlXReportRunB");
    QCOMPARE(lines("SettlXReportResultTE"),
             QStringList({"Печать X-отчёта...", "", "* X-Отчёт получен успешно *"}));

    // The counters tie the steps together. Cash sales are 40.00 + 100.28 = 140.28, so the
    // correction counts as a sale and the change from 50.00 does not. The drawer holds 140.28 -
    // 40.00 + 184.00 - 184.00 = 100.28.
    const QStringList counters = countersPage();
    for (const char *line :
         {"Кол-во чеков продаж за смену: 2", "Кол-во чеков возврата за смену: 1",
          "Cумма продаж наличными: 140.28", "Cумма возвратов наличными: 40.00",
          "Cумма продаж электронными: 50.99", "Кол-во внесений: 1", "Cумма внесений: 184.00",
          "Кол-во изъятий: 1", "Cумма изъятий: 184.00", "Cумма в денежном яшике: 100.28"})
        QVERIFY2(counters.contains(QString::fromUtf8(line)), line);

    run("SCRunB");
    made = lastDocument();
    // The queue of 6 is the whole list of documents, the registration included. The shift itself
    // has 5 of them, numbers 2 to 6, and 3 receipts: sale, return and correction.
    QCOMPARE(lines("SCResultTE"),
             QStringList({"Закрытие смены...", "", "* Закрытие смены успешно *",
                          "Номер фискального документа: 6",
                          QStringLiteral("Фискальный признак: %1").arg(made.fiscalSign),
                          "Номер смены ФН: 1", "Длина очереди ОФД: 6",
                          "Дата первого неоправленного в ОФД документа: "
                              + registeredAt.toString("dd-MM-yyyy hh:mm"),
                          "Количество кассовых чеков за смену: 3",
                          "Количество фискальных документов за смену: 5",
                          "Признак превышения времени ожидания ответа ОФД: 0",
                          "Признак необходимости срочной замены ФН: 0",
                          "Признак переполнения памяти ФН: 0", "Признак исчерпания ресурса ФН: 0",
                          "* Конец *", ""}));
    // With the Z report box ticked, which is the default, closing uses a command of its own, 0x2a.
    // shiftCloseWithoutZReport() covers the plain one, 0x6.
    QCOMPARE(simLines("EXTCMD_POS_SHIFTCLOSE_Z_REPORT(0x2a) result=0"), 1);
    QCOMPARE(m_boxes->take().size(), 0);
}

void TestCashPages::shiftCloseWithoutZReport()
{
    QVERIFY(start());
    openShift();
    formWidget<QCheckBox>(*m_window, "SCZReportCB")->setChecked(false);
    run("SCRunB");
    QCOMPARE(simLines("EXTCMD_POS_SHIFTCLOSE(0x6) result=0"), 1);
    const QStringList shown = lines("SCResultTE");
    // Only the start and the end of the report are compared; the lines between hold the fiscal
    // sign and other values that wholeShift() already checks. Document 3 follows the registration
    // and the shift opening.
    QCOMPARE(shown.mid(0, 4),
             QStringList({"Закрытие смены...", "", "* Закрытие смены успешно *",
                          "Номер фискального документа: 3"}));
    QCOMPARE(shown.mid(shown.size() - 2), QStringList({"* Конец *", ""}));
    QCOMPARE(m_boxes->take().size(), 0);
}

void TestCashPages::itemTable()
{
    QVERIFY(start());
    openShift();
    auto *table = formWidget<QTableWidget>(*m_window, "RItem_ListTW");
    addItem({"7", "Сыр", "10.00", "3", "1.00", 1, true});
    addItem({"8", "Чай", "2.50", "0.5", "0.10", 5, false});
    // Cells in column order. The split position takes two rows whose discounts, 0.66 and 0.34, add
    // up to the 1.00 entered. The other row leaves the discounted price empty, and tax indexes 1
    // and 5 show as 2 and 6.
    const QList<QStringList> rows = {
        {"7", "Сыр", "10.00", "9.67", "2.000", "-0.66", "2", ""},
        {"7", "Сыр", "10.00", "9.66", "1.000", "-0.34", "2", ""},
        {"8", "Чай", "2.50", "", "0.500", "-0.10", "6", ""},
    };
    QCOMPARE(table->rowCount(), rows.size());
    for (int row = 0; row < rows.size(); ++row) {
        QStringList cells;
        for (int column = 0; column < 8; ++column)
            cells << table->item(row, column)->text();
        QCOMPARE(cells, rows[row]);
    }
    // 29.00 for the split position, 1.25 - 0.10 for the other.
    QCOMPARE(edit("RTotalLE")->text(), QStringLiteral("30.15"));

    // With no current cell there is nothing to remove: the button must leave both the rows and the
    // total alone.
    table->setCurrentCell(-1, -1);
    press("RItem_RemB");
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(edit("RTotalLE")->text(), QStringLiteral("30.15"));

    // Row 1 is the single piece at 9.66. The rows of a split position are independent, so its
    // other half stays and the total falls from 30.15 to 20.49.
    table->setCurrentCell(1, 0);
    press("RItem_RemB");
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("8"));
    QCOMPARE(edit("RTotalLE")->text(), QStringLiteral("20.49"));

    auto *address = edit("CustomerAddressLineEdit");
    auto *useAddress = formWidget<QCheckBox>(*m_window, "RUseBuyerAddrCB");
    // The address field can be edited only while the box is ticked, so the box is set before the
    // text, as an operator would have to do it.
    useAddress->setChecked(true);
    QVERIFY(address->isEnabled());
    address->setText("buyer@example.org");
    edit("RPaymentCashlessLE")->setText("20.49");
    run("RRunB");
    CReceipt sent(10, 7);
    sent.parseAnswer(sentBody("EXTCMD_POS_RECEIPT(0x8)"));
    QCOMPARE(sent.m_customerAddress, QStringLiteral("buyer@example.org"));
    QCOMPARE(sent.m_items.size(), 2);
    QCOMPARE(lastDocument().amount, 204900);
    useAddress->setChecked(false);
    QVERIFY(!address->isEnabled());

    press("RCleanB");
    QCOMPARE(table->rowCount(), 0);
    // Clearing leaves the total empty rather than at 0.00, the same as in a window that has just
    // been opened.
    QCOMPARE(edit("RTotalLE")->text(), QString());
}

void TestCashPages::receiptRefusals_data()
{
    QTest::addColumn<bool>("withItem");
    // Five texts in the order cash, electronic, advance, credit, other form; receiptRefusals()
    // fills its list of fields in the same order.
    QTest::addColumn<QStringList>("payments");
    QTest::addColumn<QStringList>("refusal");
    QTest::newRow("no items") << false << QStringList({"10", "0", "0", "0", "0"})
                              << QStringList {"Добавьте товары в чек"};
    QTest::newRow("all payments zero")
        << true << QStringList({"0", "0", "0", "0", "0"}) << QStringList {"Добавьте оплату в чек"};
    // Empty, blank and 0.00 count as zero and raise no complaint. A lone comma is not a sum, so
    // its field is named and the general request to add a payment doesn't appear.
    QTest::newRow("payments empty or a separator alone")
        << true << QStringList({"", " ", "", "0.00", ","})
        << QStringList {"Некорректно заполнено поле 'Иная форма опл.'"};
    // One line for each unreadable field, in form order, so the operator sees them together. The
    // empty third field is valid and therefore not listed.
    QTest::newRow("payments not sums")
        << true << QStringList({"1,840.00", "abc", "", "1e2", "12.5x"})
        << QStringList({"Некорректно заполнено поле 'Наличными'",
                        "Некорректно заполнено поле 'Электронными'",
                        "Некорректно заполнено поле 'Послед.опл.(кредит)'",
                        "Некорректно заполнено поле 'Иная форма опл.'"});
    QTest::newRow("payment beyond the field's top")
        << true << QStringList({"0", "10000000", "0", "0", "0"})
        << QStringList {"Некорректно заполнено поле 'Электронными'"};
}

void TestCashPages::receiptRefusals()
{
    QFETCH(bool, withItem);
    QFETCH(QStringList, payments);
    QFETCH(QStringList, refusal);
    QVERIFY(start());
    openShift();
    if (withItem)
        addItem({"5", "Вода", "1.00", "1", "0", 0, false});
    const char *fields[] = {"RPaymentCashLE", "RPaymentCashlessLE", "RPaymentPrepayLE",
                            "RPaymentPostpayLE", "RPaymentOncomingLE"};
    for (int i = 0; i < 5; ++i)
        edit(fields[i])->setText(payments[i]);
    // Total and document count are taken before the press, so the later checks show that a refusal
    // changed nothing in the window or in the register.
    const QString total = edit("RTotalLE")->text();
    const int documents = simState().value("documents").toArray().size();

    press("RRunB");
    // Read right after the press without waiting: the refusal is made locally, before a request
    // goes out.
    QCOMPARE(lines("RResultTE"), QStringList {"Регистрация чека..."} + refusal);
    QCOMPARE(simLines("EXTCMD_POS_RECEIPT(0x8)"), 0);
    QCOMPARE(simState().value("documents").toArray().size(), documents);
    QCOMPARE(formWidget<QTableWidget>(*m_window, "RItem_ListTW")->rowCount(), withItem ? 1 : 0);
    QCOMPARE(edit("RTotalLE")->text(), total);
    // The texts stay as typed, including the unreadable ones, so the operator can correct them
    // without entering the rest again.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(edit(fields[i])->text(), payments[i]);
}

// A Result of 256 is an error even though its low byte is 0: no success lines.
void TestCashPages::resultWithZeroLowByteIsAnError()
{
    // The register keeps its own answer; the one given (without a RequestId) is taken as it.
    QVERIFY(start({"silent:4"}));
    // 256 is 0x100: code 0 in the low byte with a bit set above it. A test for success on the low
    // byte alone would print the lines of an opened shift, so the whole Result has to decide. The
    // area then shows the low byte as the code, "(0 - ) ".
    press("SORunB");
    QTRY_COMPARE(simLines(QStringLiteral("EXTCMD_POS_SHIFTOPEN(0x4) no answer")), 1);
    // The hand-made answer is taken only as the reply to a pending request, so the window must
    // still be waiting when it is passed in.
    QVERIFY(m_window->isAnswerAwaited());
    m_window->slot_kktAnswerReady(
        answerEnvelope(EXTCMD_POS_SHIFTOPEN_RESPONSE, CShiftOpen().toByteArray(), 256));
    QCOMPARE(lines("SOResultTE"),
             QStringList({"Открытие смены...", "", "* Ошибка открытия смены *", "(0 - ) "}));
}

void TestCashPages::receiptAfterFnClose()
{
    QVERIFY(start());
    // Closing the FN asks for confirmation, and the recorder has to answer Yes or nothing is
    // closed. The reply is set to Ok afterwards so that the Yes doesn't carry over to the receipt.
    m_boxes->setReply(QMessageBox::Question, QMessageBox::Yes);
    run("CloseFNRunB");
    m_boxes->setReply(QMessageBox::Question, QMessageBox::Ok);
    QVERIFY(lines("CloseFNResultTE").contains(QStringLiteral("* Закрытие ФН успешно *")));
    // Drops the boxes of the closing; the count of one further down is then the receipt's error
    // box alone.
    m_boxes->take();

    addItem({"5", "Вода", "1.00", "1", "0", 0, false});
    edit("RPaymentCashLE")->setText("1.00");
    run("RRunB");
    const QString closed
        = QStringLiteral("(12 - FN) Фискальный режим ФН закрыт. Фискальные операции невозможны");
    QCOMPARE(m_boxes->take().size(), 1);
    QCOMPARE(lines("RResultTE"),
             QStringList({"Регистрация чека...", "", "* Ошибка при регистрации чека *", closed}));
}

void TestCashPages::receiptErrorAnswer()
{
    // The fault makes kktsim answer command 8 with result 77, so no shift is needed for this
    // receipt.
    QVERIFY(start({"error:8:77"}));
    addItem({"5", "Вода", "1.00", "1", "0", 0, false});
    edit("RPaymentCashLE")->setText("1.00");
    // A marker in the area. While it is still there after the press, the page has not yet written
    // anything for the new receipt.
    formWidget<QPlainTextEdit>(*m_window, "RResultTE")->setPlainText("earlier lines");
    press("RRunB");
    // Sent first: the sums read without a note, the area still shows what it showed.
    QVERIFY(m_window->isAnswerAwaited());
    QCOMPARE(lines("RResultTE"), QStringList {"earlier lines"});
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isAnswerAwaited(), 10000);
    const QString resultText = QStringLiteral("(77 - KKT) Ошибка ККТ 77 (задана симулятором)");
    const QList<MessageBoxRecorder::Box> boxes = m_boxes->take();
    // The operator gets the same text twice, in one warning box and as the last line of the area.
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].icon, QMessageBox::Warning);
    QCOMPARE(boxes[0].text, resultText);
    QCOMPARE(
        lines("RResultTE"),
        QStringList({"Регистрация чека...", "", "* Ошибка при регистрации чека *", resultText}));
}

void TestCashPages::receiptTextsFromDialogs()
{
    QVERIFY(start());
    openShift();
    addItem({"1001", "Хлеб", "10.00", "1", "0", 0, false});
    edit("RPaymentCashLE")->setText("10.00");
    // Sends the receipt and returns the header and footer that kktsim received. It can be called
    // again without adding goods, because the table and the payments stay after a receipt.
    const auto sent = [this] {
        run("RRunB");
        CReceipt receipt(10, 7);
        receipt.parseAnswer(sentBody("EXTCMD_POS_RECEIPT(0x8)"));
        return qMakePair(receipt.m_headerText, receipt.m_footer);
    };
    const QString header
        = QStringLiteral("****************************************\nЗдравствуйте!\n"
                         "****************************************\n");
    const QString footer = QStringLiteral("****************************************\nСпасибо за "
                                          "покупку!\n****************************************\n");
    // Never opened: the initial texts.
    QCOMPARE(sent(), qMakePair(header, footer));

    // The header edited and accepted, the footer edited and cancelled.
    const auto edit = [this](const char *button, const QString &text, bool accept) {
        // The button's press doesn't return until its dialog closes, so the edit is queued first
        // and finds the dialog as the active modal widget. From here to the end of the test, edit
        // means this lambda and not the member function that finds a line edit.
        QTimer::singleShot(0, m_window, [text, accept] {
            auto *dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            dialog->findChild<QPlainTextEdit *>("AdditionalTextTE")->setPlainText(text);
            if (accept)
                qobject_cast<QDialog *>(dialog)->accept();
            else
                qobject_cast<QDialog *>(dialog)->reject();
        });
        press(button);
    };
    edit("RHeaderTextB", QStringLiteral("Магазин \"Берёзка\"\n"), true);
    edit("RFooterEditB", QStringLiteral("not kept"), false);
    // Accepting replaces the stored text, while rejecting keeps the previous one, so the footer is
    // still the initial text. The quotation marks and the line break of the header must also
    // survive the way through the body.
    QCOMPARE(sent(), qMakePair(QStringLiteral("Магазин \"Берёзка\"\n"), footer));
}

void TestCashPages::badItemInput()
{
    QVERIFY(start());
    openShift();
    auto *dialog = m_window->findChild<AddItemWidget *>();
    // addItem() is not used here because it sets the quantity with setText; this test needs typed
    // keys for it.
    QTimer::singleShot(0, dialog, [dialog] {
        dialog->findChild<QLineEdit *>("ArtLE")->setText("A\t1");
        dialog->findChild<QLineEdit *>("NameLE")->setText("Сыр\tтвёрдый\nвесовой");
        dialog->findChild<QLineEdit *>("PriceLE")->setText("10.00");
        // Typed keys pass through the validator, which refuses digits after the third decimal:
        // 1.123456789 ends as 1.123. At 10.00 each the position then costs 11.23.
        QTest::keyClicks(dialog->findChild<QLineEdit *>("QuantityLE"), "1.123456789");
        dialog->findChild<QLineEdit *>("DiscountLE")->setText("0");
        dialog->findChild<QCheckBox *>("PriceWithDiscountC")->setChecked(false);
        QTest::mouseClick(dialog->findChild<QPushButton *>("AddB"), Qt::LeftButton);
    });
    press("RItem_AddB");
    auto *table = formWidget<QTableWidget>(*m_window, "RItem_ListTW");
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 4)->text(), QStringLiteral("1.123"));
    QCOMPARE(edit("RTotalLE")->text(), QStringLiteral("11.23"));

    // Typed payments: the validator keeps what it accepts, a comma is read as the point.
    edit("RPaymentCashLE")->clear();
    // The x and the third decimal are refused as they are typed, leaving 12.34. The next field is
    // filled with setText, so its 1,239 stays whole and is cut to 1.23 when the page reads it.
    QTest::keyClicks(edit("RPaymentCashLE"), "x12.345");
    QCOMPARE(edit("RPaymentCashLE")->text(), QStringLiteral("12.34"));
    edit("RPaymentCashlessLE")->setText("1,239");
    run("RRunB");
    // Name and article travel as typed; the register's reader turns the name's tab and line
    // break into blanks.
    const QString body = sentBody("EXTCMD_POS_RECEIPT(0x8)");
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("Сыр\tтвёрдый\nвесовой"));
    QVERIFY(body.contains(QStringLiteral("<ItemName>Сыр\tтвёрдый\nвесовой</ItemName>")));
    QVERIFY(body.contains(QStringLiteral("<ItemArticle>A\t1</ItemArticle>")));
    CReceipt sent(10, 7);
    // The reader turns the whitespace in the name into blanks, which is why the raw body is
    // checked before it is parsed. Quantities use ten-thousandths like sums: 1.123 is 11230.
    sent.parseAnswer(body);
    QCOMPARE(sent.m_items.size(), 1);
    QCOMPARE(sent.m_items[0]->m_itemName, QStringLiteral("Сыр твёрдый весовой"));
    QCOMPARE(sent.m_items[0]->m_quantity, CQuantity(11230));
    QCOMPARE(sent.m_cashSumm, CMoney(123400));
    QCOMPARE(sent.m_nonCashSumm, CMoney(12300));
    QVERIFY(lines("RResultTE").contains(QStringLiteral("* Регистрация чека успешна *")));
}

void TestCashPages::sums_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("sent"); // ten-thousandths
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("dropped"); // "(text → sent)" of the page's note; empty: none

    QTest::newRow("correction cash default") << "100.28" << qint64(1002800) << "100.28"
                                             << "";
    QTest::newRow("correction cashless default") << "50.99" << qint64(509900) << "50.99"
                                                 << "";
    QTest::newRow("cash page default") << "184.00" << qint64(1840000) << "184.00"
                                       << "";
    // 167772.16 is 16777216 kopecks, or 2 to the power 24, the point from which a float can no
    // longer hold each whole number. In the next row 20000001 kopecks would lose its last kopeck
    // in a float.
    QTest::newRow("beyond single precision") << "167772.16" << qint64(1677721600) << "167772.16"
                                             << "";
    QTest::newRow("one kopeck above 200000") << "200000.01" << qint64(2000000100) << "200000.01"
                                             << "";
    QTest::newRow("seven digits and kopecks") << "1234567.89" << qint64(12345678900) << "1234567.89"
                                              << "";
    QTest::newRow("comma") << "1,5" << qint64(15000) << "1.50"
                           << "";
    // Extra decimals are cut, not rounded: 0.299 gives 0.29 where rounding would give 0.30, and
    // the page has to say so.
    QTest::newRow("third decimal dropped") << "0.299" << qint64(2900) << "0.29"
                                           << "(0.299 → 0.29)";
    // The note quotes the text without its outer blanks but with the comma as typed; the sent
    // value is written with a point.
    QTest::newRow("decimals dropped after a comma") << " 3,14159 " << qint64(31400) << "3.14"
                                                    << "(3,14159 → 3.14)";
    // Dropping zeros changes no amount, yet it is still reported: the note depends on the number
    // of decimals and not on their value.
    QTest::newRow("zeros past the kopecks dropped") << "5.000" << qint64(50000) << "5.00"
                                                    << "(5.000 → 5.00)";
    QTest::newRow("empty") << "" << qint64(0) << ""
                           << "";
    QTest::newRow("blanks around") << " 7 " << qint64(70000) << "7.00"
                                   << "";
}

void TestCashPages::sums()
{
    QFETCH(QString, text);
    QFETCH(qint64, sent);
    QFETCH(QString, shown);
    QFETCH(QString, dropped);
    QVERIFY(start());
    openShift();
    const auto note = [&dropped](const char *field) {
        return QStringLiteral("Поле '%1': лишние знаки после запятой отброшены %2")
            .arg(QString::fromUtf8(field), dropped);
    };

    // The correction's total is the sum of its five sums.
    edit("CSumCashLE")->setText(text);
    // A fixed 1.00 beside the sum under test keeps the correction above zero even for the empty
    // row. It is the 10000 added to the expected amount; the other three fields stay at their
    // default 0.
    edit("CSumCashlessLE")->setText("1.00");
    run("CRunB");
    QCOMPARE(lastDocument().amount, sent + 10000);
    QVERIFY(lines("CResultTE").contains(QStringLiteral("* Регистрация чека коррекции успешна *")));
    // The line under the heading is blank when nothing was cut and carries the note otherwise, so
    // the answer's lines keep their positions.
    QCOMPARE(lines("CResultTE").at(1),
             dropped.isEmpty() ? QStringLiteral("") : note("Сумма оплаты наличными"));

    // kktsim answers a cash in with the sum it received.
    edit("MOSumLE")->setText(text);
    run("MOIncomB");
    QStringList shownLines = {"Внесение...",
                              QStringLiteral("* Внесение денежных средств в сумме %1 выполнено "
                                             "успешно. *")
                                  .arg(shown),
                              ""};
    if (!dropped.isEmpty())
        shownLines.insert(1, note("Сумма"));
    // A zero sum is no local refusal: the page sends it and the register rejects it with error 41,
    // so the empty row expects error lines.
    if (sent > 0)
        QCOMPARE(lines("MOResultTE"), shownLines);
    else
        QCOMPARE(lines("MOResultTE"),
                 QStringList({"Внесение...", "", "* Ошибка при регистрации внесения/изъятия *",
                              "(41 - KKT) Сумма должна быть больше нуля"}));
    // The body is read back in the rejected case too, which proves that an empty field was sent as
    // 0.
    CMoneyOperation operation;
    operation.fromString(sentBody("EXTCMD_POS_MONEY_OPERATION(0x26)"));
    QCOMPARE(operation.m_cashSumm, CMoney(sent));
    QCOMPARE(operation.m_moneyOperationType, quint8(1));
}

// A sum field without the money validator takes a pasted third decimal; the page sends the
// kopecks and says what it dropped.
void TestCashPages::pastedSum()
{
    QVERIFY(start());
    openShift();
    edit("CSumCashLE")->setText("1.00");
    QLineEdit *cashless = edit("CSumCashlessLE");
    cashless->clear();
    QApplication::clipboard()->setText(QStringLiteral("10.009"));
    // Ctrl+V goes through the line edit's normal input, where a validator would take part. setText
    // would skip it and prove nothing about the field.
    QTest::keyClick(cashless, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(cashless->text(), QStringLiteral("10.009"));

    run("CRunB");
    const QStringList shown = lines("CResultTE");
    QVERIFY2(shown.contains(QStringLiteral("* Регистрация чека коррекции успешна *")),
             qPrintable(shown.join('\n')));
    QCOMPARE(shown.mid(0, 2),
             QStringList({"Чек коррекции...",
                          "Поле 'Сумма оплаты электронными': лишние знаки после запятой "
                          "отброшены (10.009 → 10.00)"}));
    // 1.00 in cash and 10.00 by card make 11.00; the dropped 0.009 reaches neither the document
    // nor the body.
    QCOMPARE(lastDocument().amount, qint64(110000));
    QVERIFY(sentBody("EXTCMD_POS_CORRECTION(0xa)").contains("<NonCashSumm>10.00</NonCashSumm>"));
}

// Texts that are not sums reach no field as 0: the page names the field and sends nothing.
void TestCashPages::unreadableSums_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("shown");

    const QStringList correction = {"CSumCashLE", "CSumCashlessLE", "CSumPrepaymentLE",
                                    "CSumPostpaymentLE", "CSumOncomingLE"};
    QTest::newRow("cash in with a group separator")
        << "MOIncomB" << QStringList {"MOSumLE"} << QStringList {"1,840.00"}
        << QStringList({"Внесение...", "Некорректно заполнено поле 'Сумма'"});
    QTest::newRow("cash out with two separators")
        << "MOOutcomeB" << QStringList {"MOSumLE"} << QStringList {"12.3.4"}
        << QStringList({"Изъятие...", "Некорректно заполнено поле 'Сумма'"});
    // The third text, 1.0, is a valid sum, so its field is absent from the expected lines while
    // the other four are named.
    QTest::newRow("correction sums not sums")
        << "CRunB" << correction << QStringList({"abc", "1e2", "1.0", "--5", "3.e"})
        << QStringList({"Чек коррекции...", "Некорректно заполнено поле 'Сумма оплаты наличными'",
                        "Некорректно заполнено поле 'Сумма оплаты электронными'",
                        "Некорректно заполнено поле 'Последующая оплата(кредит)'",
                        "Некорректно заполнено поле 'Иная форма оплаты'"});
    // The cash field has an upper limit of its own. The other sums of this page have none, so the
    // next rows reach the limit of the 64-bit number itself.
    QTest::newRow("correction cash beyond the field's top")
        << "CRunB" << correction << QStringList({"10000000", "0", "0", "0", "0"})
        << QStringList({"Чек коррекции...", "Некорректно заполнено поле 'Сумма оплаты наличными'"});
    // Sums are held in ten-thousandths: 922337203685478 x 10000 is just above the largest signed
    // 64-bit value, 9223372036854775807.
    QTest::newRow("correction sum beyond 64 bits")
        << "CRunB" << correction << QStringList({"0", "922337203685478", "0", "0", "0"})
        << QStringList(
               {"Чек коррекции...", "Некорректно заполнено поле 'Сумма оплаты электронными'"});
    // One less, 922337203685477, still fits when multiplied by 10000, but two of them together
    // don't. The fields are readable one by one, so the refusal names the total and not a field.
    QTest::newRow("correction total beyond 64 bits")
        << "CRunB" << correction
        << QStringList({"0", "922337203685477", "922337203685477", "0", "0"})
        << QStringList({"Чек коррекции...", "Итог чека коррекции слишком велик"});
}

void TestCashPages::unreadableSums()
{
    QFETCH(QString, button);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, shown);
    QVERIFY(start());
    openShift();
    for (int i = 0; i < fields.size(); ++i)
        edit(qPrintable(fields[i]))->setText(texts[i]);
    const int documents = simState().value("documents").toArray().size();
    press(qPrintable(button));
    const char *area = button == "CRunB" ? "CResultTE" : "MOResultTE";
    // The refusal stands in the area as soon as the press returns. The checks below show that
    // neither command reached kktsim and that no document was made.
    QCOMPARE(lines(area), shown);
    QCOMPARE(simLines("EXTCMD_POS_CORRECTION(0xa)"), 0);
    QCOMPARE(simLines("EXTCMD_POS_MONEY_OPERATION(0x26)"), 0);
    QCOMPARE(simState().value("documents").toArray().size(), documents);
}

void TestCashPages::paymentFields_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("counters");

    // The readable amounts differ from field to field, so two swapped fields would show up in the
    // wrong counters. Cut to kopecks they give 1.50 + 2.01 + 0.00 + 4.00 + 12.50 = 20.01, the
    // price of the one item.
    QTest::newRow("receipt payments")
        << "RRunB"
        << QStringList({"RPaymentCashLE", "RPaymentCashlessLE", "RPaymentPrepayLE",
                        "RPaymentPostpayLE", "RPaymentOncomingLE"})
        << QStringList({"1,5", "2.019", "", "4", "12.5"})
        << QStringList({"Cумма продаж наличными: 1.50", "Cумма продаж электронными: 2.01",
                        "Cумма продаж предоплатой: 0.00", "Cумма продаж постоплатой: 4.00",
                        "Cумма продаж иной формой оплаты: 12.50"});
    QTest::newRow("correction sums")
        << "CRunB"
        << QStringList({"CSumCashLE", "CSumCashlessLE", "CSumPrepaymentLE", "CSumPostpaymentLE",
                        "CSumOncomingLE"})
        << QStringList({"1.01", "2,02", "3.039", " 4 ", "5.05"})
        << QStringList({"Cумма продаж наличными: 1.01", "Cумма продаж электронными: 2.02",
                        "Cумма продаж предоплатой: 3.03", "Cумма продаж постоплатой: 4.00",
                        "Cумма продаж иной формой оплаты: 5.05"});
}

void TestCashPages::paymentFields()
{
    QFETCH(QString, button);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, counters);
    QVERIFY(start());
    openShift();
    // One item of exactly the receipt's payments: 20.01.
    addItem({"9", "Набор", "20.01", "1", "0", 0, false});
    for (int i = 0; i < fields.size(); ++i)
        edit(qPrintable(fields[i]))->setText(texts[i]);
    run(qPrintable(button));
    // The register's counters are read instead of the sent body, which covers the whole way from
    // the field to the register. This document is the only sale of the shift, so the counters
    // equal its payments.
    const QStringList shown = countersPage();
    for (const QString &line : counters)
        QVERIFY2(shown.contains(line), qPrintable(line));
}

void TestCashPages::unansweredFiscalRequestAsks()
{
    // The receipts are never answered (nor carried out); the status that would settle the first
    // goes unanswered too (the first status is the connect's own, the second and third the
    // baselines of the shift opening and the receipt), so the question stays until a status
    // tells.
    QVERIFY(start({"silent:8", "silent:40@1", "silent:2@4"}));
    openShift();
    addItem({"5", "Вода", "1.00", "1", "0", 0, false});
    edit("RPaymentCashLE")->setText("1.00");
    const QString receipts = QStringLiteral("EXTCMD_POS_RECEIPT(0x8) no answer");
    const QString cashIn
        = QStringLiteral("* Внесение денежных средств в сумме 184.00 выполнено успешно. *");

    // A request that makes no document leaves nothing to ask about.
    run("KKTCountersRunB");
    // value(0) gives an empty box when nothing was recorded, so a missing timeout fails the
    // comparison instead of reading past the end of the list.
    QCOMPARE(m_boxes->take().value(0).text, kTimeoutText);
    run("MOIncomB");
    QCOMPARE(m_boxes->take().size(), 0);
    QVERIFY(lines("MOResultTE").contains(cashIn));

    run("RRunB");
    QCOMPARE(m_boxes->take().value(0).text, kTimeoutText);
    QCOMPARE(simLines(receipts), 1);
    // After the receipt's timeout the window asks for the status by itself. That request has to
    // run into its own timeout, hence the full answer time plus a margin. The text gives seconds,
    // the window milliseconds.
    QTRY_VERIFY_WITH_TIMEOUT(
        lines("RResultTE")
            .contains(QStringLiteral("Нет ответа на EXTCMD_POS_GETSTATUS(0x2) за %1 с")
                          .arg(m_window->answerTimeout() / 1000.0)),
        m_window->answerTimeout() + 5000);
    QTRY_VERIFY(!m_window->isAnswerAwaited());
    // Only timeout boxes, and only the status's one if the receipt's was taken already.
    const QStringList texts = m_boxes->texts();
    m_boxes->clear();
    QVERIFY(texts.size() <= 1);
    for (const QString &text : texts)
        QCOMPARE(text, kTimeoutText);

    // The counters a cash operation is settled against say nothing of a receipt: it asks, and
    // "No" sends nothing.
    m_boxes->setReply(QMessageBox::Question, QMessageBox::No);
    press("MOIncomB");
    // Waited for, because the question comes only after the counters for the cash-in have been
    // fetched.
    QTRY_COMPARE(m_boxes->boxes().size(), 1);
    QList<MessageBoxRecorder::Box> boxes = m_boxes->take();
    QCOMPARE(boxes[0].icon, QMessageBox::Question);
    QVERIFY2(boxes[0].text.contains(QStringLiteral("\"Регистрация чека\" не получен")),
             qPrintable(boxes[0].text));
    QVERIFY(boxes[0].text.contains(QStringLiteral("\"Внесение\"?")));
    QVERIFY(boxes[0].text.contains(QStringLiteral("Номер последнего ФД")));
    QCOMPARE(lines("MOResultTE"), QStringList({"Внесение...", "Внесение... отменено"}));
    // Nothing marks a request that is not sent, so a short wait gives a wrongly sent one time to
    // reach kktsim. The single result counted is that of the cash-in made before the receipt.
    QTest::qWait(200);
    QCOMPARE(simLines("EXTCMD_POS_MONEY_OPERATION(0x26) result="), 1);

    // "Yes" sends; the receipt stays uncertain.
    m_boxes->setReply(QMessageBox::Question, QMessageBox::Yes);
    // Agreeing lets this one operation through. It tells nothing about the receipt, so the
    // uncertainty remains and would lead to the question again.
    run("MOIncomB");
    QCOMPARE(m_boxes->take().size(), 1);
    QVERIFY(lines("MOResultTE").contains(cashIn));
    QVERIFY(m_window->hasUncertainFiscalOperation());

    // The next receipt's own baseline settles the first (the register made nothing) and it goes
    // out without the question.
    run("RRunB");
    QVERIFY2(
        lines("RResultTE").contains(QStringLiteral("Проверено по ФН: Документ не сформирован")),
        qPrintable(lines("RResultTE").join('\n')));
    // Both a question and a timeout would be recorded here; the single box is the second receipt's
    // own timeout, which shows that the question was not asked.
    const QList<MessageBoxRecorder::Box> last = m_boxes->take();
    QCOMPARE(last.size(), 1);
    QCOMPARE(last[0].text, kTimeoutText);
    QCOMPARE(simLines(receipts), 2);
    // Registration and shift opening only: neither receipt was carried out.
    QCOMPARE(simState().value("documents").toArray().size(), 2);
}

void TestCashPages::lostFiscalAnswerAsksBeforeTheNext()
{
    // The connection ends before the receipt's answer: the document may exist all the same, and
    // the status that would tell goes unanswered.
    QVERIFY(start({"close:8", "silent:2@4"}));
    openShift();
    addItem({"5", "Вода", "1.00", "1", "0", 0, false});
    edit("RPaymentCashLE")->setText("1.00");
    press("RRunB");
    // The loss of the connection is reported without a timeout box, so the growing area is what
    // the test can wait for.
    QTRY_VERIFY_WITH_TIMEOUT(lines("RResultTE").size() >= 2, 15000);
    QVERIFY2(lines("RResultTE")[1].startsWith(
                 QStringLiteral("Регистрация чека... Соединение закрыто ККТ до ответа")),
             qPrintable(lines("RResultTE")[1]));
    // The one box belongs to the status request sent after the loss. It is taken away so that the
    // question below is counted alone.
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes->texts(), QStringList {kTimeoutText},
                              m_window->answerTimeout() + 5000);
    m_boxes->take();
    QTRY_VERIFY(!m_window->isAnswerAwaited());

    // Asked once the counters the cash-in is settled against have come.
    m_boxes->setReply(QMessageBox::Question, QMessageBox::No);
    press("MOIncomB");
    QTRY_COMPARE(m_boxes->boxes().size(), 1);
    const QList<MessageBoxRecorder::Box> boxes = m_boxes->take();
    QVERIFY2(boxes[0].text.contains(QStringLiteral("\"Регистрация чека\" не получен")),
             qPrintable(boxes[0].text));
}

void TestCashPages::disconnectBeforeFiscalAnswerSettledAtReconnect_data()
{
    // Both faults leave the receipt unanswered and log the same line. With silent the register
    // does nothing; with lost it makes the document and keeps back the answer, so it becomes
    // document 3.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("settled");
    // The registration made document 1, the shift opening document 2.
    QTest::newRow("receipt not carried out") << "silent:8"
                                             << "Проверено по ФН: Документ не сформирован";
    QTest::newRow("receipt carried out") << "lost:8"
                                         << "Проверено по ФН: Документ сформирован: ФД № 3";
}

void TestCashPages::disconnectBeforeFiscalAnswerSettledAtReconnect()
{
    // The operator disconnects while the receipt's answer is awaited: no timeout comes, and the
    // status of the next connect tells what the register did.
    QFETCH(QString, fault);
    QFETCH(QString, settled);
    QVERIFY(start({fault}));
    openShift();
    addItem({"5", "Вода", "1.00", "1", "0", 0, false});
    edit("RPaymentCashLE")->setText("1.00");
    // Disconnected once the receipt is out, before the answer timer can fire.
    press("RRunB");
    // Disconnecting before kktsim has logged the receipt could cut off the request itself, and
    // then the lost row would have no document to find.
    QTRY_COMPARE(simLines(QStringLiteral("EXTCMD_POS_RECEIPT(0x8) no answer")), 1);
    // The same button disconnects and connects. The uncertainty has to survive the disconnect,
    // since the next connect's status is what settles it.
    press("ConnectPushButton");
    QVERIFY(!m_window->isKktConnected());
    QVERIFY(m_window->hasUncertainFiscalOperation());
    press("ConnectPushButton");
    QTRY_VERIFY_WITH_TIMEOUT(m_window->isKktConnected(), 15000);
    // The finding is written to the receipt's area, where the operation was started, and is
    // already there when the window reports itself connected.
    QVERIFY2(lines("RResultTE").contains(settled), qPrintable(lines("RResultTE").join('\n')));
    QVERIFY(!m_window->hasUncertainFiscalOperation());
    // Neither a timeout nor a question: the operator's own disconnect ends the wait without a box.
    QCOMPARE(m_boxes->take().size(), 0);

    // Settled: the next fiscal request goes out without the question.
    run("MOIncomB");
    QCOMPARE(m_boxes->take().size(), 0);
    QCOMPARE(simLines("EXTCMD_POS_MONEY_OPERATION(0x26) result=0"), 1);
}

void TestCashPages::sendFailure_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("progress");
    // The fixed beginning of the second line, up to the blank before the reason. The X report
    // starts this line with other words than its progress line, so the two columns can't be
    // merged.
    QTest::addColumn<QString>("failure");
    QTest::newRow("shift open") << "SORunB"
                                << "SOResultTE"
                                << "Открытие смены..."
                                << "Открытие смены... ";
    QTest::newRow("receipt") << "RRunB"
                             << "RResultTE"
                             << "Регистрация чека..."
                             << "Регистрация чека... ";
    QTest::newRow("correction") << "CRunB"
                                << "CResultTE"
                                << "Чек коррекции..."
                                << "Чек коррекции... ";
    QTest::newRow("shift close") << "SCRunB"
                                 << "SCResultTE"
                                 << "Закрытие смены..."
                                 << "Закрытие смены... ";
    QTest::newRow("cash in") << "MOIncomB"
                             << "MOResultTE"
                             << "Внесение..."
                             << "Внесение... ";
    QTest::newRow("cash out") << "MOOutcomeB"
                              << "MOResultTE"
                              << "Изъятие..."
                              << "Изъятие... ";
    QTest::newRow("X report") << "SettlXReportRunB"
                              << "SettlXReportResultTE"
                              << "Печать X-отчёта..."
                              << "X-Отчёт... ";
}

void TestCashPages::sendFailure()
{
    QFETCH(QString, button);
    QFETCH(QString, area);
    QFETCH(QString, progress);
    QFETCH(QString, failure);
    // kktsim drops the connection on the counters request; the next send connects anew, to a
    // loopback port where nothing listens any more.
    QVERIFY(start({"close:40"}));
    // Added for all rows, though only the receipt needs it: with no item or payment the page would
    // refuse locally and no send would be tried.
    addItem({"5", "Вода", "1.00", "1", "0", 0, false});
    edit("RPaymentCashLE")->setText("1.00");
    press("KKTCountersRunB");
    // The second line reports the closed connection. Waiting for it makes sure that the next press
    // has to connect anew.
    QTRY_VERIFY_WITH_TIMEOUT(lines("KKTCountersResultLE").size() == 2, 15000);
    // Listening for a moment lets the system pick a free port. Once the server is closed nobody
    // accepts there, so the connection attempt is refused quickly instead of hanging.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    server.close();
    edit("kktTCPport_LineEdit")->setText(QString::number(port));

    press(qPrintable(button));
    // Read directly after the press: a failed send is reported before the press returns.
    const QStringList shown = lines(qPrintable(area));
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0], progress);
    // The reason comes from the network layer and may differ between systems, so it only has to be
    // present, not to match a text.
    QVERIFY2(shown[1].startsWith(failure) && shown[1].size() > failure.size(),
             qPrintable(shown[1]));
    // No request went out, so no answer is being waited for and the failure must not be taken for
    // a timeout.
    QVERIFY(!m_window->isTimedOut());
}

QTEST_MAIN(TestCashPages)
#include "tst_cashpages.moc"
