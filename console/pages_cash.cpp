// Cash pages of the "Кассовые" tab and the X report: receipt, correction receipt, shift
// open and close, cash in and out.
#include "quorvanwindow.h"
#include "ui_quorvanwindow.h"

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
#include "sumtext.h"
#include "zebarmresponse.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

using namespace ofdfnarm;

namespace {

// The same version pair goes to CReceipt and CCorrection when a request is built and again when
// its answer is parsed, so both sides change together here.
constexpr quint8 kFormatMajor = 10;
constexpr quint8 kFormatMinor = 7;

// Column numbers of the item table. The order must match the list itemCells() returns, because
// addItem() puts cell n into column n, while receipt() and remItem() read the cells back by these
// names. A column added in one place only shifts all values after it.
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

// QTableWidget::item() returns null for a cell that was never set; such a cell reads as empty text
// here, so callers need no null check of their own.
QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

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
    // Trimmed first, so that a label such as "Sum: " still ends with its colon when the check is
    // made.
    QString name = label->text().trimmed();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name;
}

// A free function has no tr() of its own; going through QuorvanWindow keeps the text in that
// class's translation context.
QString refusedFieldLine(const QString &name)
{
    return QuorvanWindow::tr("Некорректно заполнено поле '%1'").arg(name);
}

// One money field read by the page's sum rule; nothing when the text is not a sum.
struct SumField
{
    // Plain pointers, nothing is owned: the widgets belong to the form, and target points into a
    // request on the caller's stack, so the list is only good for the duration of the call.
    const QLineEdit *edit;
    const QLabel *label;
    CMoney *target;
};

// Reads every field; the names of the fields that are not sums are returned, in page order.
QStringList readSumFields(std::initializer_list<SumField> fields, const NumberTextRule &rule)
{
    // The loop goes on after a bad field, so the user sees all wrong fields at once. A refused
    // field leaves its target as it was, while the good ones are already written; callers must
    // therefore drop the request when the returned list is not empty.
    QStringList refused;
    for (const SumField &field : fields) {
        const std::optional<CMoney> sum = readSumText(field.edit->text(), rule);
        if (sum)
            *field.target = *sum;
        else
            refused.append(fieldName(field.label));
    }
    return refused;
}

// Turns a dialog entry into table text in ItemColumn order. Price 12.5 becomes "12.50" and
// quantity 1.5 becomes "1.500". A discounted price of -1.0 means there is none and gives an empty
// cell, which receipt() turns back into -1.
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

// Connects the buttons of the cash pages to the methods that send requests or edit the item table.
// The answers do not come through these connections but through dispatchCashPages().
void QuorvanWindow::setupCashPages()
{
    connect(m_ui->SORunB, &QPushButton::clicked, this, &QuorvanWindow::shift_open);
    connect(m_ui->SCRunB, &QPushButton::clicked, this, &QuorvanWindow::shift_close);
    connect(m_ui->RRunB, &QPushButton::clicked, this, &QuorvanWindow::receipt);
    connect(m_ui->CRunB, &QPushButton::clicked, this, &QuorvanWindow::correction);
    connect(m_ui->MOIncomB, &QPushButton::clicked, this, &QuorvanWindow::moneyoperation_income);
    connect(m_ui->MOOutcomeB, &QPushButton::clicked, this, &QuorvanWindow::moneyoperation_outcome);
    connect(m_ui->SettlXReportRunB, &QPushButton::clicked, this, &QuorvanWindow::getxreport);
    connect(m_ui->RItem_AddB, &QPushButton::clicked, this, &QuorvanWindow::addItem);
    connect(m_ui->RItem_RemB, &QPushButton::clicked, this, &QuorvanWindow::remItem);
    connect(m_ui->RCleanB, &QPushButton::clicked, this, &QuorvanWindow::cleanRec);
    connect(m_ui->RUseBuyerAddrCB, &QCheckBox::stateChanged, this,
            &QuorvanWindow::recBuyerAddrActivate);
    // In Qt 5 currentIndexChanged exists for int and for QString; qOverload names the int one, as
    // the bare member pointer would be ambiguous.
    connect(m_ui->RTaxSystemCB, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &QuorvanWindow::receiptTaxSystemChange);
    connect(m_ui->CTaxSystemCB, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &QuorvanWindow::correctionTaxSystemChange);

    // receipt() and correction() shift 1 by these indexes, so a selection has to exist: an index
    // of -1 would be an invalid shift count.
    m_ui->RTaxSystemCB->setCurrentIndex(0);
    m_ui->CTaxSystemCB->setCurrentIndex(0);

    // Every column title whole, in whatever font the desktop gives table headers.
    QHeaderView *header = m_ui->RItem_ListTW->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The description is the last column and takes whatever width the others leave.
    header->setStretchLastSection(true);
}

// Routes an answer by its command code to the method that fills the matching page. True means the
// answer was taken; false tells the caller that the code belongs to none of these pages.
bool QuorvanWindow::dispatchCashPages(const ZebArmResponse &response, const QString &resultText)
{
    const quint8 result = resultCode(response);
    const QString &body = response.m_responseData;
    const int code = response.m_command.toInt();
    switch (code) {
    case EXTCMD_POS_SHIFTOPEN_RESPONSE:
        shiftOpen(result, resultText, body);
        return true;
    // Both kinds of shift closing end on the same page; the code is passed on because shiftClose()
    // needs it to choose how the body is parsed.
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

// Appends the goods chosen in the dialog to the receipt table and raises the total shown below it.
// Cancelling the dialog leaves both unchanged.
void QuorvanWindow::addItem()
{
    if (m_addItemDialog->exec() != QDialog::Accepted)
        return;
    const QList<GoodsItemEntry> entries = m_addItemDialog->entries();
    QTableWidget *table = m_ui->RItem_ListTW;
    int row = table->rowCount();
    // The rows must exist before the cells are set: setItem() does not create a row. With 2 rows
    // and 3 entries the table grows to 5 and filling starts at row 2.
    table->setRowCount(row + entries.size());
    double sum = 0.0;
    for (const GoodsItemEntry &entry : entries) {
        const QStringList cells = itemCells(entry);
        // The table takes ownership of each new item and deletes it with its row.
        for (int column = 0; column < cells.size(); ++column)
            table->setItem(row, column, new QTableWidgetItem(cells[column]));
        // The discount is signed and counts for the whole position, not per unit: 2 pieces at
        // 50.00 with a discount of -10.00 add 90.00, with 10.00 they add 110.00.
        sum += entry.quantity * entry.price + entry.discount;
        ++row;
    }
    table->resizeColumnsToContents();
    // The running total lives only in the text of this field. After cleanRec() the text is empty
    // and reads as 0, so the next goods start a new sum.
    m_ui->RTotalLE->setText(QString::number(m_ui->RTotalLE->text().toDouble() + sum, 'f', 2));
}

// Removes the current row and takes its amount off the total, the reverse of addItem().
void QuorvanWindow::remItem()
{
    QTableWidget *table = m_ui->RItem_ListTW;
    const int row = table->currentRow();
    // currentRow() is -1 when no cell is current; there is nothing to remove then.
    if (row < 0)
        return;
    // The formula has to stay the same as in addItem(): a row with 50.00, 2.000 and -10.00 takes
    // 90.00 away. It is worked out before removeRow(), since afterwards the same row number would
    // mean the next position.
    const double position
        = cellNumber(table, row, PriceColumn) * cellNumber(table, row, QuantityColumn)
        + cellNumber(table, row, DiscountColumn);
    m_ui->RTotalLE->setText(QString::number(m_ui->RTotalLE->text().toDouble() - position, 'f', 2));
    table->removeRow(row);
}

void QuorvanWindow::cleanRec()
{
    // Dropping the rows deletes their items but keeps the columns and titles. The total has to go
    // with them, or the next addItem() would add to the old sum.
    m_ui->RItem_ListTW->setRowCount(0);
    m_ui->RTotalLE->clear();
}

void QuorvanWindow::recBuyerAddrActivate(int state)
{
    // Only the field's availability changes; a typed address stays in it. Whether the address is
    // sent is decided by the check box in receipt().
    m_ui->CustomerAddressLineEdit->setEnabled(state == Qt::Checked);
}

void QuorvanWindow::receiptTaxSystemChange(int index)
{
    Q_UNUSED(index)
}

void QuorvanWindow::correctionTaxSystemChange(int index)
{
    Q_UNUSED(index)
}

// Builds a receipt from the item table and the payment fields and sends it. The page is started
// before any check, so each refusal appears under the progress line. Goods are checked first, then
// the sums, then that there is a payment at all; a failed check ends the method with nothing sent.
void QuorvanWindow::receipt()
{
    QPlainTextEdit *out = m_ui->RResultTE;
    const QString progress = tr("Регистрация чека...");
    startPageRequest(out, progress);

    CReceipt request(kFormatMajor, kFormatMinor);
    request.m_userLoginName = m_ui->RCashierLE->text();
    request.m_dateTime = QDateTime::currentDateTime();
    // The order of the combo items defines the type: the first item sends 1, the second 2.
    // Reordering the items in the form changes what is sent.
    request.m_receiptType = quint16(m_ui->RTypeCB->currentIndex() + 1);
    request.m_headerText = m_receiptHeaderDialog.text();
    // The tax system is sent as one set bit, not as an index: index 0 gives 1, index 2 gives 4,
    // index 3 gives 8.
    request.m_taxSystem = quint8(1 << m_ui->RTaxSystemCB->currentIndex());

    const QTableWidget *table = m_ui->RItem_ListTW;
    // The table text is the only source of the positions; the dialog entries are not kept after
    // addItem().
    for (int row = 0; row < table->rowCount(); ++row) {
        auto item = QSharedPointer<CReceiptItem>::create();
        item->m_itemArticle = cellText(table, row, ArticleColumn);
        item->m_itemName = cellText(table, row, NameColumn);
        item->m_price = cellMoney(cellText(table, row, PriceColumn));
        // An empty cell means no discounted price and is sent as -1. A plain cellMoney() would
        // make it a zero sum, that is, a price of nothing.
        const QString priceWithDiscount = cellText(table, row, PriceWithDiscountColumn);
        item->m_priceWithDiscount
            = priceWithDiscount.isEmpty() ? CMoney::fromInt(-1) : cellMoney(priceWithDiscount);
        const QString quantity = cellText(table, row, QuantityColumn);
        item->m_quantity = quantity.isEmpty() ? CQuantity() : CQuantity::fromString(quantity);
        item->m_itemText = cellText(table, row, DescriptionColumn);
        // Each position carries exactly one discount record, even for a zero value. The sign picks
        // the name: -10.00 gives *BONUS*, while 10.00 and 0.00 give *MALUS*.
        auto discount = QSharedPointer<CDiscount>::create();
        discount->m_value = cellMoney(cellText(table, row, DiscountColumn));
        discount->m_name
            = discount->m_value.value() < 0 ? QStringLiteral("*BONUS*") : QStringLiteral("*MALUS*");
        item->m_itemDiscounts.append(discount);
        item->m_taxType = cellText(table, row, TaxColumn).toUShort();
        request.m_items.append(item);
    }
    if (request.m_items.isEmpty()) {
        appendLine(out, tr("Добавьте товары в чек"));
        return;
    }

    // With the box cleared the address keeps the request's initial value, even if the disabled
    // field still holds text.
    if (m_ui->RUseBuyerAddrCB->isChecked())
        request.m_customerAddress = m_ui->CustomerAddressLineEdit->text();
    // The order of this list is the order of the refusal lines on the page.
    const QStringList refused = readSumFields(
        {{m_ui->RPaymentCashLE, m_ui->RPaymentCashL, &request.m_cashSumm},
         {m_ui->RPaymentCashlessLE, m_ui->RPaymentCashlessL, &request.m_nonCashSumm},
         {m_ui->RPaymentPrepayLE, m_ui->LBPaymentPrepay, &request.m_prepaymentSumm},
         {m_ui->RPaymentPostpayLE, m_ui->LBPaymentPostpay, &request.m_postpaymentSumm},
         {m_ui->RPaymentOncomingLE, m_ui->LBPaymentOncoming, &request.m_oncomingSumm}},
        moneyFieldReadRule());
    if (!refused.isEmpty()) {
        for (const QString &name : refused)
            appendLine(out, refusedFieldLine(name));
        return;
    }
    // A default CMoney serves as the zero sum here. One payment form that differs from it is
    // enough, whichever it is.
    const CMoney none;
    if (request.m_cashSumm == none && request.m_nonCashSumm == none
        && request.m_prepaymentSumm == none && request.m_postpaymentSumm == none
        && request.m_oncomingSumm == none) {
        appendLine(out, tr("Добавьте оплату в чек"));
        return;
    }
    request.m_footer = m_receiptFooterDialog.text();

    // The body is built here from the finished request; a field of the request set after this line
    // would not be sent.
    PageRequest page {out, progress, QStringLiteral("receipt"), EXTCMD_POS_RECEIPT,
                      request.buildBody()};
    page.fiscalOperation = tr("Регистрация чека");
    sendPageRequest(page);
}

// Sends a correction receipt, which has sums but no positions. All fields are read before the page
// is started, and the total is worked out from the five sums, not typed by the user.
void QuorvanWindow::correction()
{
    CCorrection request(kFormatMajor, kFormatMinor);
    request.m_userLoginName = m_ui->CCashierLE->text();
    request.m_dateTime = QDateTime::currentDateTime();
    request.m_paymentType = m_ui->CTypeCINRB->isChecked() ? 1 : 3;
    request.m_taxSystem = quint8(1 << m_ui->CTaxSystemCB->currentIndex());
    QPlainTextEdit *out = m_ui->CResultTE;
    const QString progress = tr("Чек коррекции...");
    // Only the cash sum has the money validator; the others take any sum CMoney holds.
    QStringList refused = readSumFields({{m_ui->CSumCashLE, m_ui->CSumCashL, &request.m_cashSumm}},
                                        moneyFieldReadRule());
    // Blank fields of the other payment forms count as zero, so only those in use need filling in.
    // The cash name, if refused, is already in the list and stays first.
    NumberTextRule other = sumRule();
    other.emptyIsZero = true;
    refused += readSumFields(
        {{m_ui->CSumCashlessLE, m_ui->CSumCashlessL, &request.m_nonCashSumm},
         {m_ui->CSumPrepaymentLE, m_ui->CSumPrepaymentL, &request.m_prepaymentSumm},
         {m_ui->CSumPostpaymentLE, m_ui->CSumPostpaymentL, &request.m_postpaymentSumm},
         {m_ui->CSumOncomingLE, m_ui->CSumOncomingL, &request.m_oncomingSumm}},
        other);
    // The sums are added only when each of them was read, since a refused field would enter the
    // total with its initial value. No total therefore means either a refused field or a sum that
    // addSums() could not give.
    const std::optional<CMoney> total = refused.isEmpty()
        ? addSums({request.m_cashSumm, request.m_nonCashSumm, request.m_prepaymentSumm,
                   request.m_postpaymentSumm, request.m_oncomingSumm})
        : std::nullopt;
    if (!total) {
        startPageRequest(out, progress);
        for (const QString &name : refused)
            appendLine(out, refusedFieldLine(name));
        // No refused field but still no total: the addition itself failed, so this line takes the
        // place of the field names.
        if (refused.isEmpty())
            appendLine(out, tr("Итог чека коррекции слишком велик"));
        return;
    }
    request.m_total = *total;

    PageRequest page {out, progress, QStringLiteral("correction"), EXTCMD_POS_CORRECTION,
                      request.buildBody()};
    page.fiscalOperation = tr("Чек коррекции");
    runPageRequest(page);
}

// Sends the request to open a shift; its answer is shown by shiftOpen(), the similarly named
// method further down.
void QuorvanWindow::shift_open()
{
    CShiftOpen request;
    request.m_userLoginName = m_ui->SOCashierLE->text();
    request.m_dateTime = QDateTime::currentDateTime();

    PageRequest page {m_ui->SOResultTE, tr("Открытие смены..."), QStringLiteral("shift_open"),
                      EXTCMD_POS_SHIFTOPEN, request.toByteArray()};
    page.fiscalOperation = tr("Открытие смены");
    runPageRequest(page);
}

void QuorvanWindow::shift_close()
{
    // Read once, because the flag decides both the form of the CShiftClose body and the command
    // code, and the two must agree.
    const bool withReport = m_ui->SCZReportCB->isChecked();
    CShiftClose request(withReport);
    request.m_userLoginName = m_ui->SCCashierLE->text();
    request.m_dateTime = QDateTime::currentDateTime();
    request.m_headerReport = m_zReportHeaderDialog.text();
    request.m_footerReport = m_zReportFooterDialog.text();

    PageRequest page {m_ui->SCResultTE, tr("Закрытие смены..."), QStringLiteral("shift_close"),
                      quint32(withReport ? EXTCMD_POS_SHIFTCLOSE_Z_REPORT : EXTCMD_POS_SHIFTCLOSE),
                      request.toByteArray()};
    page.fiscalOperation = tr("Закрытие смены");
    runPageRequest(page);
}

void QuorvanWindow::moneyoperation_income()
{
    sendMoneyOperation(1, tr("Внесение..."), tr("Внесение"));
}

void QuorvanWindow::moneyoperation_outcome()
{
    sendMoneyOperation(2, tr("Изъятие..."), tr("Изъятие"));
}

// Common part of cash in and cash out. The direction is carried by type, 1 for in and 2 for out;
// the two texts differ only for the user.
void QuorvanWindow::sendMoneyOperation(quint8 type, const QString &progressText,
                                       const QString &operation)
{
    CMoneyOperation request;
    request.m_userLoginName = m_ui->MOCashierLE->text();
    request.m_dateTime = QDateTime::currentDateTime();
    request.m_moneyOperationType = type;
    request.m_headerText = m_moneyOperationHeaderDialog.text();
    const QStringList refused
        = readSumFields({{m_ui->MOSumLE, m_ui->MOSumL, &request.m_cashSumm}}, moneyFieldReadRule());
    // Only one field was read, so a list that is not empty holds exactly its name and first() is
    // valid.
    if (!refused.isEmpty()) {
        startPageRequest(m_ui->MOResultTE, progressText);
        appendLine(m_ui->MOResultTE, refusedFieldLine(refused.first()));
        return;
    }
    request.m_footer = m_moneyOperationFooterDialog.text();

    PageRequest page {m_ui->MOResultTE, progressText, QStringLiteral("moneyoperation"),
                      EXTCMD_POS_MONEY_OPERATION, request.toByteArray()};
    page.fiscalOperation = operation;
    runPageRequest(page);
}

// Sends the X report request. It gives a failure text with a place for the reason and, unlike the
// shift, receipt and money requests, sets no fiscalOperation.
void QuorvanWindow::getxreport()
{
    CXReport request;
    request.m_userLoginName = m_ui->SettlInputXReportCashierLE->text();
    request.m_dateTime = QDateTime::currentDateTime();
    request.m_headerReport = m_xReportHeaderDialog.text();
    request.m_footerReport = m_xReportFooterDialog.text();

    runPageRequest({m_ui->SettlXReportResultTE, tr("Печать X-отчёта..."),
                    QStringLiteral("getxreport"), EXTCMD_POS_SX_REPORT, request.toByteArray(),
                    tr("X-Отчёт... %1")});
}

// Shows the answer to shift_open(). As in the methods below, PageResponse describes the page and
// the callback turns the answer body into result lines; showPageResponse() does the rest.
void QuorvanWindow::shiftOpen(quint8 result, const QString &resultText, const QString &body)
{
    const PageResponse page {m_ui->SOResultTE,
                             shiftOpenErrorHeader(),
                             QStringLiteral("shiftOpen"),
                             QStringLiteral("SO"),
                             QString(),
                             false};
    showPageResponse(page, result, resultText, body, [](const QString &text) {
        CShiftOpen answer;
        answer.fromString(text);
        return shiftOpenLines(answer);
    });
}

void QuorvanWindow::shiftClose(quint8 result, const QString &resultText, const QString &body,
                               int code)
{
    const PageResponse page {m_ui->SCResultTE,
                             shiftCloseErrorHeader(),
                             QStringLiteral("shiftClose"),
                             QStringLiteral("SC"),
                             QString(),
                             false};
    showPageResponse(page, result, resultText, body, [code](const QString &text) {
        // The flag mirrors withReport in shift_close(). dispatchCashPages() passes two codes only,
        // so anything but the plain answer is the one with the Z report.
        CShiftClose answer(code != EXTCMD_POS_SHIFTCLOSE_RESPONSE);
        answer.fromString(text);
        return shiftCloseLines(answer);
    });
}

void QuorvanWindow::processKKTResponse_Receipt(quint8 result, const QString &resultText,
                                               const QString &body)
{
    const PageResponse page {m_ui->RResultTE,
                             receiptErrorHeader(),
                             QStringLiteral("receipt"),
                             QStringLiteral("Rec"),
                             QString(),
                             false};
    showPageResponse(page, result, resultText, body, [](const QString &text) {
        // The answer is read by the class that built the request, with the same format version,
        // but through parseAnswer() instead of fromString().
        CReceipt answer(kFormatMajor, kFormatMinor);
        answer.parseAnswer(text);
        return receiptLines(answer);
    });
}

void QuorvanWindow::correctionReceipt(quint8 result, const QString &resultText, const QString &body)
{
    const PageResponse page {m_ui->CResultTE,
                             correctionErrorHeader(),
                             QStringLiteral("correctionReceipt"),
                             QStringLiteral("Cor"),
                             QString(),
                             false};
    showPageResponse(page, result, resultText, body, [](const QString &text) {
        CCorrection answer(kFormatMajor, kFormatMinor);
        answer.parseAnswer(text);
        return correctionLines(answer);
    });
}

// Shows the answer to cash in and cash out alike, as both are sent with one command. It is the one
// cash page that asks for the AfterLines data log; the others keep the default.
void QuorvanWindow::moneyoperationResult(quint8 result, const QString &resultText,
                                         const QString &body)
{
    const PageResponse page {m_ui->MOResultTE,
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
    const PageResponse page {m_ui->SettlXReportResultTE,
                             xReportErrorHeader(),
                             QStringLiteral("XReport"),
                             QStringLiteral("SO"),
                             QString(),
                             false};
    // The callback ignores the body: the lines for an X report do not depend on what the answer
    // carries.
    showPageResponse(page, result, resultText, body,
                     [](const QString &) { return xReportLines(); });
}
