/*
 * Builds request bodies for a simulated cash register, so that a test can name the few values it
 * cares about and get ready bytes. Each function fills a body object from the product's own
 * classes with fixed sample data plus its arguments, then serialises it. Amounts and quantities
 * come in as text and are parsed by the money and quantity classes. Nothing is checked for
 * consistency, so a caller can also build a body whose figures don't agree. Bodies with a date
 * take the current time, so two calls needn't give equal bytes.
 */
#include "simbodies.h"

#include "ccorrection.h"
#include "cfnclose.h"
#include "cgetdocument.h"
#include "cmoneyoperation.h"
#include "cofdconfirmation.h"
#include "creceipt.h"
#include "cregistration.h"
#include "cregistrationreport.h"
#include "csettings.h"
#include "csettlementreport.h"
#include "cshiftclose.h"
#include "cshiftopen.h"
#include "cxreport.h"

#include <QDateTime>

using namespace ofdfnarm;

namespace simbodies {

namespace {
const QString kCashier = QStringLiteral("Кассир Иванова");
}

QByteArray registration(int reason, bool autonomous)
{
    CRegistration body;
    body.m_userLoginName = kCashier;
    // The cast keeps the low 8 bits, so a reason above 127 would not arrive as given.
    body.m_reason = qint8(reason);
    body.m_dateTime = QDateTime::currentDateTime();
    body.m_enterpriseName = QStringLiteral("ООО \"Тест\"");
    body.m_address = QStringLiteral("г. Тверь, ул. Советская, 1");
    body.m_inn = QStringLiteral("6950000000");
    body.m_kktRegistrationNumber = QStringLiteral("0000000002054321");
    // A set of bit flags: 1 | 2 gives 3, two taxing schemes at once.
    body.m_taxingScheme = 1 | 2;
    body.m_autonomousMode = autonomous;
    body.m_ofdInn = QStringLiteral("7704211201");
    body.m_checkUrl1 = QStringLiteral("nalog.ru");
    body.m_ofdHost = QStringLiteral("ofd.test");
    body.m_ofdPort = 21101;
    return body.toByteArray();
}

QByteArray shiftOpen()
{
    CShiftOpen body;
    body.m_userLoginName = kCashier;
    body.m_dateTime = QDateTime::currentDateTime();
    return body.toByteArray();
}

QByteArray shiftClose(bool withReport)
{
    // The flag goes to the constructor as well as to the condition below; the header and footer
    // are filled just for the variant with a report.
    CShiftClose body(withReport);
    body.m_userLoginName = kCashier;
    body.m_dateTime = QDateTime::currentDateTime();
    if (withReport) {
        body.m_headerReport = QStringLiteral("Z-отчёт");
        body.m_footerReport = QStringLiteral("Спасибо");
    }
    return body.toByteArray();
}

// The item list may be empty, which gives a receipt with payments alone. The payments are copied
// as given and not compared with the sum of the items.
QByteArray receipt(int type, const QVector<Item> &items, const Payments &payments)
{
    CReceipt body(10, 7);
    body.m_userLoginName = kCashier;
    body.m_dateTime = QDateTime::currentDateTime();
    body.m_receiptType = quint16(type);
    body.m_taxSystem = 1;
    for (const Item &item : items) {
        QSharedPointer<CReceiptItem> entry(new CReceiptItem);
        entry->m_itemArticle = QStringLiteral("10001");
        entry->m_itemName = QStringLiteral("Товар");
        entry->m_price = CMoney::fromString(item.price);
        // Taken from the caller, not worked out from the price and the discount, so the three must
        // be kept in step by whoever fills the item.
        entry->m_priceWithDiscount = CMoney::fromString(item.priceWithDiscount);
        entry->m_quantity = CQuantity::fromString(item.quantity);
        entry->m_taxType = item.taxType;
        // Every item gets exactly one discount entry, even when its value is zero.
        QSharedPointer<CDiscount> discount(new CDiscount);
        discount->m_value = CMoney::fromString(item.discount);
        // The sign picks the name: "-5.00" becomes *BONUS*, while "5.00" and a zero value become
        // *MALUS*.
        discount->m_name
            = discount->m_value.value() < 0 ? QStringLiteral("*BONUS*") : QStringLiteral("*MALUS*");
        entry->m_itemDiscounts.append(discount);
        body.m_items.append(entry);
    }
    body.m_cashSumm = CMoney::fromString(payments.cash);
    body.m_nonCashSumm = CMoney::fromString(payments.nonCash);
    body.m_prepaymentSumm = CMoney::fromString(payments.prepayment);
    body.m_postpaymentSumm = CMoney::fromString(payments.postpayment);
    body.m_oncomingSumm = CMoney::fromString(payments.oncoming);
    return body.buildBody();
}

QByteArray correction(int paymentType, const Payments &payments, const QString &total)
{
    CCorrection body(10, 7);
    body.m_userLoginName = kCashier;
    body.m_dateTime = QDateTime::currentDateTime();
    body.m_taxSystem = 1;
    body.m_paymentType = paymentType;
    body.m_cashSumm = CMoney::fromString(payments.cash);
    body.m_nonCashSumm = CMoney::fromString(payments.nonCash);
    body.m_prepaymentSumm = CMoney::fromString(payments.prepayment);
    body.m_postpaymentSumm = CMoney::fromString(payments.postpayment);
    body.m_oncomingSumm = CMoney::fromString(payments.oncoming);
    // An empty total means "add up the five payments": 100.00 in cash and 50.00 non-cash, with the
    // rest zero, give 150.00. A given total is used as it stands, so it can differ from the sum on
    // purpose.
    body.m_total = !total.isEmpty()
        ? CMoney::fromString(total)
        : CMoney(body.m_cashSumm.value() + body.m_nonCashSumm.value()
                 + body.m_prepaymentSumm.value() + body.m_postpaymentSumm.value()
                 + body.m_oncomingSumm.value());
    return body.buildBody();
}

QByteArray moneyOperation(int type, const QString &sum)
{
    CMoneyOperation body;
    body.m_userLoginName = kCashier;
    body.m_dateTime = QDateTime::currentDateTime();
    // Narrowed to 8 bits without a check, so the type has to lie between 0 and 255.
    body.m_moneyOperationType = quint8(type);
    body.m_cashSumm = CMoney::fromString(sum);
    return body.toByteArray();
}

QByteArray settlementReport()
{
    CSettlementReport body;
    body.m_userLoginName = kCashier;
    body.m_dateTime = QDateTime::currentDateTime();
    return body.toByteArray();
}

// Names the document by its number alone; unlike the shift and receipt bodies it sets neither
// cashier nor time.
QByteArray documentNumber(quint32 number)
{
    CGetDocument body;
    body.m_fiscalDocNumber = number;
    return body.toByteArray();
}

QByteArray ofdConfirmation(quint32 number)
{
    COFDConfirmation body;
    body.m_fiscalDocNumber = number;
    return body.toByteArray();
}

QByteArray registrationReport(int number)
{
    CRegistrationReport body;
    // Must fit in 8 bits: 256 would become 0 and ask for another report.
    body.m_registrationNum = quint8(number);
    return body.toByteArray();
}

QByteArray fnClose()
{
    CFNClose body;
    body.m_userLoginName = kCashier;
    body.m_dateTime = QDateTime::currentDateTime();
    return body.toByteArray();
}

QByteArray xReport()
{
    CXReport body;
    body.m_userLoginName = kCashier;
    body.m_dateTime = QDateTime::currentDateTime();
    return body.toByteArray();
}

QByteArray settingsRequest(int kind)
{
    CSettings body(kind);
    // The kind is written to the field as well as passed to the constructor, so the body carries
    // the requested kind whatever the constructor does with it. No settings record is filled in
    // here.
    body.m_Cs = kind;
    return body.toByteArray();
}

} // namespace simbodies
