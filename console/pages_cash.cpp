// Cash pages of the "Кассовые" tab and the X report: receipt, correction receipt, shift
// open and close, cash in and out.
#include "quorvanwindow.h"
#include "ui_cashoptab.h"
#include "ui_quorvanwindow.h"
#include "ui_reportoptab.h"

#include "additemwidget.h"
#include "answerlines_cash.h"
#include "ccorrection.h"
#include "ceditadditionaltextdialog.h"
#include "cmoneyoperation.h"
#include "commandcodes.h"
#include "creceipt.h"
#include "cshiftclose.h"
#include "cshiftopen.h"
#include "cxreport.h"
#include "numbervalidator.h"
#include "requestbuilders.h"
#include "sumtext.h"
#include "zebarmresponse.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

using namespace ofdfnarm;

namespace {

// The order is that of the table's columns and of the list itemCells() returns, whose index is
// used as the column number. A new column must go to the same place in all three.
enum ItemColumn {
    ArticleColumn,
    NameColumn,
    PriceColumn,
    PriceWithDiscountColumn,
    QuantityColumn,
    DiscountColumn,
    TaxColumn,
    DescriptionColumn
};

// A cell that was never set has no item and reads as empty text.
QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

// Text that is not a number, an empty cell included, counts as 0. The number must have a decimal
// point, as itemCells() writes it.
double cellNumber(const QTableWidget *table, int row, int column)
{
    return cellText(table, row, column).toDouble();
}

// A money cell of the item table; the table never holds an empty one, but it must not throw.
CMoney cellMoney(const QString &text)
{
    return text.isEmpty() ? CMoney() : CMoney::fromString(text);
}

// A field's name in the refusal line: its label without a trailing colon.
QString fieldName(const QLabel *label)
{
    QString name = label->text().trimmed();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name;
}

QString refusedFieldLine(const QString &name)
{
    // A free function has no tr() of its own; the window's puts the text into the same translation
    // context as the rest of the page.
    return QuorvanWindow::tr("Некорректно заполнено поле '%1'").arg(name);
}

// One money field read by the page's sum rule; nothing when the text is not a sum.
struct SumField
{
    const QLineEdit *edit;
    const QLabel *label;
    // Written only when the text is a sum. After a refusal it keeps the value it had, so the
    // caller must look at the refused list before using it.
    CMoney *target;
};

// What the page read from its money fields.
struct SumReading
{
    QStringList refused; // the names of the fields that are not sums, in page order
    QStringList notes; // a line for each field whose digits past the kopecks were dropped
};

// Reads every field even after one was refused, so the operator sees all the wrong ones at once.
// Both lists keep the order in which the fields are passed.
SumReading readSumFields(std::initializer_list<SumField> fields, const NumberTextRule &rule)
{
    // The same rule, but allowing no more digits than are kept. With two kept digits, 10.559 can
    // pass the page's rule and still fail this one, which is how dropped digits are noticed.
    NumberTextRule exact = rule;
    exact.maxDigits = rule.keptDigits;
    SumReading reading;
    for (const SumField &field : fields) {
        const QString text = field.edit->text();
        // Read by the page's own rule, not by the exact one: extra digits lead to a note, not to a
        // refusal.
        const std::optional<CMoney> sum = readSumText(text, rule);
        if (!sum) {
            reading.refused.append(fieldName(field.label));
            continue;
        }
        *field.target = *sum;
        // A pasted text or one set around the field's validator.
        if (checkNumberText(text, exact) != NumberTextState::Acceptable)
            reading.notes.append(
                QuorvanWindow::tr("Поле '%1': лишние знаки после запятой отброшены (%2 → %3)")
                    .arg(fieldName(field.label), text.trimmed(), sum->toString()));
    }
    return reading;
}

// Makes the texts of one table row, in the order of ItemColumn. receipt() later reads these texts
// and not the entry, so the digits kept here are the digits that are sent: a price of 99.9 becomes
// 99.90 and a quantity of 1.5 becomes 1.500. A discounted price of -1 means none was given and
// leaves the cell empty.
QStringList itemCells(const GoodsItemEntry &entry)
{
    return {entry.article,
            entry.name,
            QString::number(entry.price, 'f', 2),
            entry.priceWithDiscount == -1.0 ? QString()
                                            : QString::number(entry.priceWithDiscount, 'f', 2),
            QString::number(entry.quantity, 'f', 3),
            QString::number(entry.discount, 'f', 2),
            QString::number(entry.tax),
            entry.description};
}

} // namespace

// Connects the cash pages and sets their first state. It must run once per window: these are plain
// connections, so a second run would call each slot twice for one click and send a request twice.
void QuorvanWindow::setupCashPages()
{
    connect(cashForm()->SORunB, &QPushButton::clicked, this, &QuorvanWindow::shift_open);
    connect(cashForm()->SCRunB, &QPushButton::clicked, this, &QuorvanWindow::shift_close);
    connect(cashForm()->RRunB, &QPushButton::clicked, this, &QuorvanWindow::receipt);
    connect(cashForm()->CRunB, &QPushButton::clicked, this, &QuorvanWindow::correction);
    connect(cashForm()->MOIncomB, &QPushButton::clicked, this,
            &QuorvanWindow::moneyoperation_income);
    connect(cashForm()->MOOutcomeB, &QPushButton::clicked, this,
            &QuorvanWindow::moneyoperation_outcome);
    connect(cashForm()->RItem_AddB, &QPushButton::clicked, this, &QuorvanWindow::addItem);
    connect(cashForm()->RItem_RemB, &QPushButton::clicked, this, &QuorvanWindow::remItem);
    connect(cashForm()->RCleanB, &QPushButton::clicked, this, &QuorvanWindow::cleanRec);
    connect(cashForm()->RUseBuyerAddrCB, &QCheckBox::stateChanged, this,
            &QuorvanWindow::recBuyerAddrActivate);
    connect(cashForm()->RTaxSystemCB, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &QuorvanWindow::receiptTaxSystemChange);
    connect(cashForm()->CTaxSystemCB, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &QuorvanWindow::correctionTaxSystemChange);

    connect(cashForm()->RHeaderTextB, &QPushButton::clicked, this, &QuorvanWindow::editHeader);
    connect(cashForm()->RFooterEditB, &QPushButton::clicked, this, &QuorvanWindow::editFooter);
    connect(cashForm()->MOHeaderTextB, &QPushButton::clicked, this, &QuorvanWindow::editHeaderMO);
    connect(cashForm()->MOFooterTextB, &QPushButton::clicked, this, &QuorvanWindow::editFooterMO);
    connect(cashForm()->SCZReportHeaderB, &QPushButton::clicked, this,
            &QuorvanWindow::editHeaderSCZReport);
    connect(cashForm()->SCZReportFooterB, &QPushButton::clicked, this,
            &QuorvanWindow::editFooterSCZReport);
    // The check box signals only changes, so the address field's state before the first click is
    // set here.
    cashForm()->CustomerAddressLineEdit->setEnabled(false);

    // One validator serves all these fields. setValidator() does not take ownership, so the window
    // is its parent and deletes it.
    auto *moneyValidator = new NumberValidator(moneyFieldTypingRule(), this);
    for (QLineEdit *edit :
         {cashForm()->RPaymentCashLE, cashForm()->RPaymentCashlessLE, cashForm()->RPaymentPrepayLE,
          cashForm()->RPaymentPostpayLE, cashForm()->RPaymentOncomingLE, cashForm()->CSumCashLE,
          cashForm()->MOSumLE})
        edit->setValidator(moneyValidator);

    cashForm()->RTaxSystemCB->setCurrentIndex(0);
    cashForm()->CTaxSystemCB->setCurrentIndex(0);

    // Every column title whole, in whatever font the desktop gives table headers.
    QHeaderView *header = cashForm()->RItem_ListTW->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The last column takes the width that is left over.
    header->setStretchLastSection(true);
}

// Hands an answer to the page that asked for it, by its command code. False means the code is not
// one of these pages' and nothing was shown, so the caller can offer the answer elsewhere.
bool QuorvanWindow::dispatchCashPages(const ZebArmResponse &response, const QString &resultText)
{
    const quint8 result = resultCode(response);
    const QString &body = response.m_responseData;
    // The command arrives as text. Text that is not a number becomes 0 and is not taken for an
    // error here.
    const int code = response.m_command.toInt();
    switch (code) {
    case EXTCMD_POS_SHIFTOPEN_RESPONSE:
        shiftOpen(result, resultText, body);
        return true;
    // Both ways of closing a shift show on the same page. The code is passed on because the
    // answer's object has to be built for the matching kind.
    case EXTCMD_POS_SHIFTCLOSE_RESPONSE:
    case EXTCMD_POS_SHIFTCLOSE_Z_REPORT_RESPONSE:
        shiftClose(result, resultText, body, code);
        return true;
    case EXTCMD_POS_RECEIPT_RESPONSE:
        processKKTResponse_Receipt(result, resultText, body);
        return true;
    case EXTCMD_POS_CORRECTION_RESPONSE:
        correctionReceipt(result, resultText, body);
        return true;
    case EXTCMD_POS_MONEY_OPERATION_RESPONSE:
        moneyoperationResult(result, resultText, body);
        return true;
    case EXTCMD_POS_X_REPORT_RESPONSE:
        XReport(result, resultText, body);
        return true;
    default:
        return false;
    }
}

// Appends the items chosen in the dialog to the receipt's table and adds their sum to the total.
// Cancelling the dialog changes nothing.
void QuorvanWindow::addItem()
{
    if (m_addItemDialog->exec() != QDialog::Accepted)
        return;
    const QList<GoodsItemEntry> entries = m_addItemDialog->entries();
    QTableWidget *table = cashForm()->RItem_ListTW;
    int row = table->rowCount();
    // The rows are made first, because setItem() needs a row that exists.
    table->setRowCount(row + entries.size());
    double sum = 0.0;
    for (const GoodsItemEntry &entry : entries) {
        const QStringList cells = itemCells(entry);
        for (int column = 0; column < cells.size(); ++column)
            table->setItem(row, column, new QTableWidgetItem(cells[column]));
        // The discount is added with its sign: 2 pieces at 50.00 with a discount of -10.00 make
        // 90.00. remItem() must use the same formula, or removing an item would not take back what
        // adding it put in.
        sum += entry.quantity * entry.price + entry.discount;
        ++row;
    }
    table->resizeColumnsToContents();
    // The total is kept only as the field's text and changed by the difference, not summed again
    // from the table. An empty field reads as 0, which is how it stands after cleanRec().
    cashForm()->RTotalLE->setText(
        QString::number(cashForm()->RTotalLE->text().toDouble() + sum, 'f', 2));
}

void QuorvanWindow::remItem()
{
    QTableWidget *table = cashForm()->RItem_ListTW;
    const int row = table->currentRow();
    // The current row is -1 when no cell is current, as in an empty table.
    if (row < 0)
        return;
    // Worked out while the row is still there; after removeRow() the same index would mean the
    // next item.
    const double position
        = cellNumber(table, row, PriceColumn) * cellNumber(table, row, QuantityColumn)
        + cellNumber(table, row, DiscountColumn);
    cashForm()->RTotalLE->setText(
        QString::number(cashForm()->RTotalLE->text().toDouble() - position, 'f', 2));
    table->removeRow(row);
}

// Drops the items and the total they made. The payments, the cashier and the header and footer
// texts stay for the next receipt.
void QuorvanWindow::cleanRec()
{
    cashForm()->RItem_ListTW->setRowCount(0);
    cashForm()->RTotalLE->clear();
}

// Only enables or disables the field. An address already typed stays in it, and receipt() sends it
// only while the box is checked.
void QuorvanWindow::recBuyerAddrActivate(int state)
{
    cashForm()->CustomerAddressLineEdit->setEnabled(state == Qt::Checked);
}

void QuorvanWindow::receiptTaxSystemChange(int index)
{
    Q_UNUSED(index)
}

void QuorvanWindow::correctionTaxSystemChange(int index)
{
    Q_UNUSED(index)
}

// Builds a receipt from the table and the payment fields and sends it. Reading stops at the first
// stage that refuses: first a missing item list, then sums that cannot be read, then whatever
// buildReceipt() rejects. Each refusal is written to the result area and nothing is sent.
void QuorvanWindow::receipt()
{
    QPlainTextEdit *out = cashForm()->RResultTE;
    const QString progress = tr("Регистрация чека...");
    // Started before anything is read, so a refusal appears under this request's progress line and
    // not under the previous receipt. Because of it the end of the method calls sendPageRequest();
    // runPageRequest() would start the area a second time.
    startPageRequest(out, progress);

    ReceiptFields fields;
    fields.cashier = cashForm()->RCashierLE->text();
    fields.dateTime = QDateTime::currentDateTime();
    // The list counts from 0 and the receipt type from 1, so the first entry is sent as 1. The
    // order of the list's entries therefore decides which type goes out.
    fields.receiptType = quint16(cashForm()->RTypeCB->currentIndex() + 1);
    fields.headerText = m_receiptHeaderDialog.text();
    fields.taxSystemIndex = cashForm()->RTaxSystemCB->currentIndex();
    const QTableWidget *table = cashForm()->RItem_ListTW;
    for (int row = 0; row < table->rowCount(); ++row) {
        ReceiptItemFields item;
        item.article = cellText(table, row, ArticleColumn);
        item.name = cellText(table, row, NameColumn);
        item.price = cellMoney(cellText(table, row, PriceColumn));
        const QString priceWithDiscount = cellText(table, row, PriceWithDiscountColumn);
        // An empty cell leaves the discounted price unset, which is different from a price of 0.
        if (!priceWithDiscount.isEmpty())
            item.priceWithDiscount = cellMoney(priceWithDiscount);
        const QString quantity = cellText(table, row, QuantityColumn);
        item.quantity = quantity.isEmpty() ? CQuantity() : CQuantity::fromString(quantity);
        item.discount = cellMoney(cellText(table, row, DiscountColumn));
        // Text that is not a number, or one above 65535, gives 0.
        item.taxType = cellText(table, row, TaxColumn).toUShort();
        item.description = cellText(table, row, DescriptionColumn);
        fields.items.append(item);
    }

    // Without items the payments are not read: that refusal comes first.
    if (!fields.items.isEmpty()) {
        // Read only while the box is checked, since a disabled field can still hold an address.
        if (cashForm()->RUseBuyerAddrCB->isChecked())
            fields.customerAddress = cashForm()->CustomerAddressLineEdit->text();
        // The targets are the members of fields themselves, and the order given here is the order
        // in which refused fields are named.
        const SumReading sums = readSumFields(
            {{cashForm()->RPaymentCashLE, cashForm()->RPaymentCashL, &fields.cash},
             {cashForm()->RPaymentCashlessLE, cashForm()->RPaymentCashlessL, &fields.nonCash},
             {cashForm()->RPaymentPrepayLE, cashForm()->LBPaymentPrepay, &fields.prepayment},
             {cashForm()->RPaymentPostpayLE, cashForm()->LBPaymentPostpay, &fields.postpayment},
             {cashForm()->RPaymentOncomingLE, cashForm()->LBPaymentOncoming, &fields.oncoming}},
            moneyFieldReadRule());
        // Without notes this does nothing and the area stays held with its progress line. With
        // notes they end the hold, and later lines are added below them.
        appendLines(out, sums.notes);
        if (!sums.refused.isEmpty()) {
            for (const QString &name : sums.refused)
                appendLine(out, refusedFieldLine(name));
            return;
        }
        fields.footer = m_receiptFooterDialog.text();
    }
    QString refusal;
    const std::optional<CReceipt> request = buildReceipt(fields, &refusal);
    // The builder returns nothing when it rejects the fields and puts the reason in refusal. A
    // receipt without items gets here with its payments unread.
    if (!request) {
        appendLine(out, refusal);
        return;
    }

    PageRequest page {out, progress, QStringLiteral("receipt"), EXTCMD_POS_RECEIPT,
                      request->buildBody()};
    // The name makes the request a fiscal one for sendPageRequest(): a status reading goes first,
    // and the operation is entered in the ledger. The same text stands in the question about a
    // repeated operation.
    page.fiscalOperation = tr("Регистрация чека");
    sendPageRequest(page);
}

// Builds a correction receipt and sends it. It has no items, so all five sums are read each time,
// by two rules, and the refusals and notes of both readings are joined before anything is shown.
void QuorvanWindow::correction()
{
    CorrectionFields fields;
    fields.cashier = cashForm()->CCashierLE->text();
    fields.dateTime = QDateTime::currentDateTime();
    // One radio button decides the direction: anything but this one checked counts as not income.
    fields.income = cashForm()->CTypeCINRB->isChecked();
    fields.taxSystemIndex = cashForm()->CTaxSystemCB->currentIndex();
    QPlainTextEdit *out = cashForm()->CResultTE;
    const QString progress = tr("Чек коррекции...");
    // Only the cash sum has the money validator; the others take any sum CMoney holds.
    SumReading sums = readSumFields({{cashForm()->CSumCashLE, cashForm()->CSumCashL, &fields.cash}},
                                    moneyFieldReadRule());
    NumberTextRule other = sumRule();
    // A kind of payment left blank is taken as zero and not refused.
    other.emptyIsZero = true;
    const SumReading others = readSumFields(
        {{cashForm()->CSumCashlessLE, cashForm()->CSumCashlessL, &fields.nonCash},
         {cashForm()->CSumPrepaymentLE, cashForm()->CSumPrepaymentL, &fields.prepayment},
         {cashForm()->CSumPostpaymentLE, cashForm()->CSumPostpaymentL, &fields.postpayment},
         {cashForm()->CSumOncomingLE, cashForm()->CSumOncomingL, &fields.oncoming}},
        other);
    // Cash was read first and the others are added after it, so the joined lists follow the order
    // of the fields.
    sums.refused += others.refused;
    sums.notes += others.notes;
    startPageRequest(out, progress);
    appendLines(out, sums.notes);
    // All sums are judged together: one that cannot be read stops the request even if the others
    // are good.
    if (!sums.refused.isEmpty()) {
        for (const QString &name : sums.refused)
            appendLine(out, refusedFieldLine(name));
        return;
    }
    QString refusal;
    const std::optional<CCorrection> request = buildCorrection(fields, &refusal);
    if (!request) {
        appendLine(out, refusal);
        return;
    }

    PageRequest page {out, progress, QStringLiteral("correction"), EXTCMD_POS_CORRECTION,
                      request->buildBody()};
    page.fiscalOperation = tr("Чек коррекции");
    sendPageRequest(page);
}

// Nothing on this page can be refused before sending, so the progress line and the send go
// together in runPageRequest().
void QuorvanWindow::shift_open()
{
    CShiftOpen request;
    request.m_userLoginName = cashForm()->SOCashierLE->text();
    request.m_dateTime = QDateTime::currentDateTime();

    PageRequest page {cashForm()->SOResultTE, tr("Открытие смены..."), QStringLiteral("shift_open"),
                      EXTCMD_POS_SHIFTOPEN, request.toByteArray()};
    page.fiscalOperation = tr("Открытие смены");
    runPageRequest(page);
}

void QuorvanWindow::shift_close()
{
    // Read once and used twice, for the request's object and for its command code. The two must
    // agree, since the code tells which kind of close the body belongs to.
    const bool withReport = cashForm()->SCZReportCB->isChecked();
    CShiftClose request(withReport);
    request.m_userLoginName = cashForm()->SCCashierLE->text();
    request.m_dateTime = QDateTime::currentDateTime();
    request.m_headerReport = m_zReportHeaderDialog.text();
    request.m_footerReport = m_zReportFooterDialog.text();

    PageRequest page {cashForm()->SCResultTE, tr("Закрытие смены..."),
                      QStringLiteral("shift_close"),
                      quint32(withReport ? EXTCMD_POS_SHIFTCLOSE_Z_REPORT : EXTCMD_POS_SHIFTCLOSE),
                      request.toByteArray()};
    page.fiscalOperation = tr("Закрытие смены");
    runPageRequest(page);
}

void QuorvanWindow::moneyoperation_income()
{
    // The operation type is 1 for cash in and 2 for cash out; the two buttons differ only in it
    // and in their texts.
    sendMoneyOperation(1, tr("Внесение..."), tr("Внесение"));
}

void QuorvanWindow::moneyoperation_outcome()
{
    sendMoneyOperation(2, tr("Изъятие..."), tr("Изъятие"));
}

// Common part of cash in and cash out. Both take the cashier, the sum and the texts from the same
// fields and show their answer in the same area, so a new request replaces the other's lines.
void QuorvanWindow::sendMoneyOperation(quint8 type, const QString &progressText,
                                       const QString &operation)
{
    CMoneyOperation request;
    request.m_userLoginName = cashForm()->MOCashierLE->text();
    request.m_dateTime = QDateTime::currentDateTime();
    request.m_moneyOperationType = type;
    request.m_headerText = m_moneyOperationHeaderDialog.text();
    // The sum goes straight into the request. If it is refused the method returns before the
    // request is turned into bytes.
    const SumReading sum = readSumFields(
        {{cashForm()->MOSumLE, cashForm()->MOSumL, &request.m_cashSumm}}, moneyFieldReadRule());
    startPageRequest(cashForm()->MOResultTE, progressText);
    appendLines(cashForm()->MOResultTE, sum.notes);
    if (!sum.refused.isEmpty()) {
        // There is one sum field, so the list holds at most one name and first() is reached only
        // when it is not empty.
        appendLine(cashForm()->MOResultTE, refusedFieldLine(sum.refused.first()));
        return;
    }
    request.m_footer = m_moneyOperationFooterDialog.text();

    PageRequest page {cashForm()->MOResultTE, progressText, QStringLiteral("moneyoperation"),
                      EXTCMD_POS_MONEY_OPERATION, request.toByteArray()};
    // Being a cash operation, this one is settled against the register's counters, where the other
    // pages' operations go by its status.
    page.fiscalOperation = operation;
    sendPageRequest(page);
}

void QuorvanWindow::getxreport()
{
    CXReport request;
    request.m_userLoginName = reportForm()->SettlInputXReportCashierLE->text();
    request.m_dateTime = QDateTime::currentDateTime();
    request.m_headerReport = m_xReportHeaderDialog.text();
    request.m_footerReport = m_xReportFooterDialog.text();

    // No operation name is set here, so whether a baseline is read first depends on
    // isFiscalRequest() alone. The last text takes a reason in place of its %1.
    runPageRequest({reportForm()->SettlXReportResultTE, tr("Печать X-отчёта..."),
                    QStringLiteral("getxreport"), EXTCMD_POS_SX_REPORT, request.toByteArray(),
                    tr("X-Отчёт... %1")});
}

void QuorvanWindow::shiftOpen(quint8 result, const QString &resultText, const QString &body)
{
    const PageResponse page {cashForm()->SOResultTE,
                             shiftOpenErrorHeader(),
                             QStringLiteral("shiftOpen"),
                             QStringLiteral("SO"),
                             QString(),
                             false};
    // The class that builds the request also reads its answer. A fresh object is filled from the
    // body, so nothing of the request sent earlier gets into the lines shown.
    showPageResponse(page, result, resultText, body, [](const QString &text) {
        CShiftOpen answer;
        answer.fromString(text);
        return shiftOpenLines(answer);
    });
}

void QuorvanWindow::shiftClose(quint8 result, const QString &resultText, const QString &body,
                               int code)
{
    const PageResponse page {cashForm()->SCResultTE,
                             shiftCloseErrorHeader(),
                             QStringLiteral("shiftClose"),
                             QStringLiteral("SC"),
                             QString(),
                             false};
    showPageResponse(page, result, resultText, body, [code](const QString &text) {
        // Must be built as the answer's own kind before it reads the text. Any code but that of
        // the plain close means a close with the report; dispatchCashPages() lets only these two
        // codes through.
        CShiftClose answer(code != EXTCMD_POS_SHIFTCLOSE_RESPONSE);
        answer.fromString(text);
        return shiftCloseLines(answer);
    });
}

void QuorvanWindow::processKKTResponse_Receipt(quint8 result, const QString &resultText,
                                               const QString &body)
{
    const PageResponse page {cashForm()->RResultTE,
                             receiptErrorHeader(),
                             QStringLiteral("receipt"),
                             QStringLiteral("Rec"),
                             QString(),
                             false};
    showPageResponse(page, result, resultText, body, [](const QString &text) {
        // Built with the format numbers this program uses for its requests, which the object needs
        // before it can read the answer.
        CReceipt answer(kRequestFormatMajor, kRequestFormatMinor);
        answer.parseAnswer(text);
        return receiptLines(answer);
    });
}

void QuorvanWindow::correctionReceipt(quint8 result, const QString &resultText, const QString &body)
{
    const PageResponse page {cashForm()->CResultTE,
                             correctionErrorHeader(),
                             QStringLiteral("correctionReceipt"),
                             QStringLiteral("Cor"),
                             QString(),
                             false};
    // The lines come from the answer alone. The sums typed on the page are not looked at again and
    // may have been changed since the request was sent.
    showPageResponse(page, result, resultText, body, [](const QString &text) {
        CCorrection answer(kRequestFormatMajor, kRequestFormatMinor);
        answer.parseAnswer(text);
        return correctionLines(answer);
    });
}

void QuorvanWindow::moneyoperationResult(quint8 result, const QString &resultText,
                                         const QString &body)
{
    // The answer's body is logged only after its lines are shown, by the last member.
    const PageResponse page {cashForm()->MOResultTE,
                             moneyOperationErrorHeader(),
                             QStringLiteral("moneyoperationResult"),
                             QStringLiteral("moneyoperation"),
                             QString(),
                             false,
                             PageResponse::DataLog::AfterLines};
    showPageResponse(page, result, resultText, body, [](const QString &text) {
        CMoneyOperation answer;
        answer.fromString(text);
        return moneyOperationLines(answer);
    });
}

void QuorvanWindow::XReport(quint8 result, const QString &resultText, const QString &body)
{
    const PageResponse page {reportForm()->SettlXReportResultTE,
                             xReportErrorHeader(),
                             QStringLiteral("XReport"),
                             QStringLiteral("SO"),
                             QString(),
                             false};
    // The parser ignores the body: a successful answer gives the same lines whatever it carries,
    // and only the result code decides between them and the error header.
    showPageResponse(page, result, resultText, body,
                     [](const QString &) { return xReportLines(); });
}
