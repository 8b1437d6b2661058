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
#include "requestbuilders.h"
#include "sumtext.h"
#include "zebarmresponse.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

using namespace ofdfnarm;

namespace {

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
    QString name = label->text().trimmed();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name;
}

QString refusedFieldLine(const QString &name)
{
    return QuorvanWindow::tr("Некорректно заполнено поле '%1'").arg(name);
}

// One money field read by the page's sum rule; nothing when the text is not a sum.
struct SumField
{
    const QLineEdit *edit;
    const QLabel *label;
    CMoney *target;
};

// What the page read from its money fields.
struct SumReading
{
    QStringList refused; // the names of the fields that are not sums, in page order
    QStringList notes; // a line for each field whose digits past the kopecks were dropped
};

SumReading readSumFields(std::initializer_list<SumField> fields, const NumberTextRule &rule)
{
    NumberTextRule exact = rule;
    exact.maxDigits = rule.keptDigits;
    SumReading reading;
    for (const SumField &field : fields) {
        const QString text = field.edit->text();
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
    connect(m_ui->RTaxSystemCB, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &QuorvanWindow::receiptTaxSystemChange);
    connect(m_ui->CTaxSystemCB, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &QuorvanWindow::correctionTaxSystemChange);

    m_ui->RTaxSystemCB->setCurrentIndex(0);
    m_ui->CTaxSystemCB->setCurrentIndex(0);

    // Every column title whole, in whatever font the desktop gives table headers.
    QHeaderView *header = m_ui->RItem_ListTW->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setStretchLastSection(true);
}

bool QuorvanWindow::dispatchCashPages(const ZebArmResponse &response, const QString &resultText)
{
    const quint8 result = resultCode(response);
    const QString &body = response.m_responseData;
    const int code = response.m_command.toInt();
    switch (code) {
    case EXTCMD_POS_SHIFTOPEN_RESPONSE:
        shiftOpen(result, resultText, body);
        return true;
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

void QuorvanWindow::addItem()
{
    if (m_addItemDialog->exec() != QDialog::Accepted)
        return;
    const QList<GoodsItemEntry> entries = m_addItemDialog->entries();
    QTableWidget *table = m_ui->RItem_ListTW;
    int row = table->rowCount();
    table->setRowCount(row + entries.size());
    double sum = 0.0;
    for (const GoodsItemEntry &entry : entries) {
        const QStringList cells = itemCells(entry);
        for (int column = 0; column < cells.size(); ++column)
            table->setItem(row, column, new QTableWidgetItem(cells[column]));
        sum += entry.quantity * entry.price + entry.discount;
        ++row;
    }
    table->resizeColumnsToContents();
    m_ui->RTotalLE->setText(QString::number(m_ui->RTotalLE->text().toDouble() + sum, 'f', 2));
}

void QuorvanWindow::remItem()
{
    QTableWidget *table = m_ui->RItem_ListTW;
    const int row = table->currentRow();
    if (row < 0)
        return;
    const double position
        = cellNumber(table, row, PriceColumn) * cellNumber(table, row, QuantityColumn)
        + cellNumber(table, row, DiscountColumn);
    m_ui->RTotalLE->setText(QString::number(m_ui->RTotalLE->text().toDouble() - position, 'f', 2));
    table->removeRow(row);
}

void QuorvanWindow::cleanRec()
{
    m_ui->RItem_ListTW->setRowCount(0);
    m_ui->RTotalLE->clear();
}

void QuorvanWindow::recBuyerAddrActivate(int state)
{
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

void QuorvanWindow::receipt()
{
    QPlainTextEdit *out = m_ui->RResultTE;
    const QString progress = tr("Регистрация чека...");
    startPageRequest(out, progress);

    ReceiptFields fields;
    fields.cashier = m_ui->RCashierLE->text();
    fields.dateTime = QDateTime::currentDateTime();
    fields.receiptType = quint16(m_ui->RTypeCB->currentIndex() + 1);
    fields.headerText = m_receiptHeaderDialog.text();
    fields.taxSystemIndex = m_ui->RTaxSystemCB->currentIndex();
    const QTableWidget *table = m_ui->RItem_ListTW;
    for (int row = 0; row < table->rowCount(); ++row) {
        ReceiptItemFields item;
        item.article = cellText(table, row, ArticleColumn);
        item.name = cellText(table, row, NameColumn);
        item.price = cellMoney(cellText(table, row, PriceColumn));
        const QString priceWithDiscount = cellText(table, row, PriceWithDiscountColumn);
        if (!priceWithDiscount.isEmpty())
            item.priceWithDiscount = cellMoney(priceWithDiscount);
        const QString quantity = cellText(table, row, QuantityColumn);
        item.quantity = quantity.isEmpty() ? CQuantity() : CQuantity::fromString(quantity);
        item.discount = cellMoney(cellText(table, row, DiscountColumn));
        item.taxType = cellText(table, row, TaxColumn).toUShort();
        item.description = cellText(table, row, DescriptionColumn);
        fields.items.append(item);
    }

    // Without items the payments are not read: that refusal comes first.
    if (!fields.items.isEmpty()) {
        if (m_ui->RUseBuyerAddrCB->isChecked())
            fields.customerAddress = m_ui->CustomerAddressLineEdit->text();
        const SumReading sums
            = readSumFields({{m_ui->RPaymentCashLE, m_ui->RPaymentCashL, &fields.cash},
                             {m_ui->RPaymentCashlessLE, m_ui->RPaymentCashlessL, &fields.nonCash},
                             {m_ui->RPaymentPrepayLE, m_ui->LBPaymentPrepay, &fields.prepayment},
                             {m_ui->RPaymentPostpayLE, m_ui->LBPaymentPostpay, &fields.postpayment},
                             {m_ui->RPaymentOncomingLE, m_ui->LBPaymentOncoming, &fields.oncoming}},
                            moneyFieldReadRule());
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
    if (!request) {
        appendLine(out, refusal);
        return;
    }

    PageRequest page {out, progress, QStringLiteral("receipt"), EXTCMD_POS_RECEIPT,
                      request->buildBody()};
    page.fiscalOperation = tr("Регистрация чека");
    sendPageRequest(page);
}

void QuorvanWindow::correction()
{
    CorrectionFields fields;
    fields.cashier = m_ui->CCashierLE->text();
    fields.dateTime = QDateTime::currentDateTime();
    fields.income = m_ui->CTypeCINRB->isChecked();
    fields.taxSystemIndex = m_ui->CTaxSystemCB->currentIndex();
    QPlainTextEdit *out = m_ui->CResultTE;
    const QString progress = tr("Чек коррекции...");
    // Only the cash sum has the money validator; the others take any sum CMoney holds.
    SumReading sums
        = readSumFields({{m_ui->CSumCashLE, m_ui->CSumCashL, &fields.cash}}, moneyFieldReadRule());
    NumberTextRule other = sumRule();
    other.emptyIsZero = true;
    const SumReading others
        = readSumFields({{m_ui->CSumCashlessLE, m_ui->CSumCashlessL, &fields.nonCash},
                         {m_ui->CSumPrepaymentLE, m_ui->CSumPrepaymentL, &fields.prepayment},
                         {m_ui->CSumPostpaymentLE, m_ui->CSumPostpaymentL, &fields.postpayment},
                         {m_ui->CSumOncomingLE, m_ui->CSumOncomingL, &fields.oncoming}},
                        other);
    sums.refused += others.refused;
    sums.notes += others.notes;
    startPageRequest(out, progress);
    appendLines(out, sums.notes);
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

void QuorvanWindow::sendMoneyOperation(quint8 type, const QString &progressText,
                                       const QString &operation)
{
    CMoneyOperation request;
    request.m_userLoginName = m_ui->MOCashierLE->text();
    request.m_dateTime = QDateTime::currentDateTime();
    request.m_moneyOperationType = type;
    request.m_headerText = m_moneyOperationHeaderDialog.text();
    const SumReading sum
        = readSumFields({{m_ui->MOSumLE, m_ui->MOSumL, &request.m_cashSumm}}, moneyFieldReadRule());
    startPageRequest(m_ui->MOResultTE, progressText);
    appendLines(m_ui->MOResultTE, sum.notes);
    if (!sum.refused.isEmpty()) {
        appendLine(m_ui->MOResultTE, refusedFieldLine(sum.refused.first()));
        return;
    }
    request.m_footer = m_moneyOperationFooterDialog.text();

    PageRequest page {m_ui->MOResultTE, progressText, QStringLiteral("moneyoperation"),
                      EXTCMD_POS_MONEY_OPERATION, request.toByteArray()};
    page.fiscalOperation = operation;
    sendPageRequest(page);
}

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
        CReceipt answer(kRequestFormatMajor, kRequestFormatMinor);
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
        CCorrection answer(kRequestFormatMajor, kRequestFormatMinor);
        answer.parseAnswer(text);
        return correctionLines(answer);
    });
}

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
    showPageResponse(page, result, resultText, body,
                     [](const QString &) { return xReportLines(); });
}
