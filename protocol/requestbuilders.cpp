#include "requestbuilders.h"

#include "ccustomerdisplay.h"
#include "cfnclose.h"
#include "cgetdocument.h"
#include "cnonfiscaldoc.h"
#include "cofdconfirmation.h"
#include "cregistrationreport.h"
#include "sumtext.h"

#include <QCoreApplication>

namespace ofdfnarm {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("QuorvanWindow", text);
}

} // namespace

quint8 taxSystemBit(int index)
{
    return quint8(1 << index);
}

QSharedPointer<CReceiptItem> buildReceiptItem(const ReceiptItemFields &fields)
{
    auto item = QSharedPointer<CReceiptItem>::create();
    item->m_itemArticle = fields.article;
    item->m_itemName = fields.name;
    item->m_price = fields.price;
    item->m_priceWithDiscount = fields.priceWithDiscount.value_or(CMoney::fromInt(-1));
    item->m_quantity = fields.quantity;
    item->m_itemText = fields.description;
    auto discount = QSharedPointer<CDiscount>::create();
    discount->m_value = fields.discount;
    discount->m_name
        = fields.discount.value() < 0 ? QStringLiteral("*BONUS*") : QStringLiteral("*MALUS*");
    item->m_itemDiscounts.append(discount);
    item->m_taxType = fields.taxType;
    return item;
}

std::optional<CReceipt> buildReceipt(const ReceiptFields &fields, QString *refusal)
{
    CReceipt request(kRequestFormatMajor, kRequestFormatMinor);
    request.m_userLoginName = fields.cashier;
    request.m_dateTime = fields.dateTime;
    request.m_receiptType = fields.receiptType;
    request.m_headerText = fields.headerText;
    request.m_taxSystem = taxSystemBit(fields.taxSystemIndex);
    for (const ReceiptItemFields &item : fields.items)
        request.m_items.append(buildReceiptItem(item));
    if (request.m_items.isEmpty()) {
        *refusal = tr("Добавьте товары в чек");
        return std::nullopt;
    }
    request.m_customerAddress = fields.customerAddress;
    request.m_cashSumm = fields.cash;
    request.m_nonCashSumm = fields.nonCash;
    request.m_prepaymentSumm = fields.prepayment;
    request.m_postpaymentSumm = fields.postpayment;
    request.m_oncomingSumm = fields.oncoming;
    const CMoney none;
    if (fields.cash == none && fields.nonCash == none && fields.prepayment == none
        && fields.postpayment == none && fields.oncoming == none) {
        *refusal = tr("Добавьте оплату в чек");
        return std::nullopt;
    }
    request.m_footer = fields.footer;
    return request;
}

std::optional<CCorrection> buildCorrection(const CorrectionFields &fields, QString *refusal)
{
    CCorrection request(kRequestFormatMajor, kRequestFormatMinor);
    request.m_userLoginName = fields.cashier;
    request.m_dateTime = fields.dateTime;
    request.m_paymentType = fields.income ? 1 : 3;
    request.m_taxSystem = taxSystemBit(fields.taxSystemIndex);
    request.m_cashSumm = fields.cash;
    request.m_nonCashSumm = fields.nonCash;
    request.m_prepaymentSumm = fields.prepayment;
    request.m_postpaymentSumm = fields.postpayment;
    request.m_oncomingSumm = fields.oncoming;
    const std::optional<CMoney> total = addSums(
        {fields.cash, fields.nonCash, fields.prepayment, fields.postpayment, fields.oncoming});
    if (!total) {
        *refusal = tr("Итог чека коррекции слишком велик");
        return std::nullopt;
    }
    request.m_total = *total;
    return request;
}

QString noTaxSystemText()
{
    return tr("Необходимо выбрать хотя бы одну систему налогооблажения");
}

QString kktSettingsReasonText()
{
    return tr("Операция смены настроек ККТ не применима в связи со спецификой области "
              "применения. В ходе эксплуатации ККТ не предполагается изменение настроек после "
              "регистрации.");
}

std::optional<CRegistration> buildRegistration(const RegistrationFields &fields, QString *refusal)
{
    if (fields.reason < 0 || fields.reason >= kReasonKktSettings) {
        *refusal = kktSettingsReasonText();
        return std::nullopt;
    }
    CRegistration request;
    request.m_userLoginName = fields.cashier;
    request.m_reason = qint8(fields.reason);
    request.m_dateTime = fields.dateTime;
    request.m_enterpriseName = fields.enterpriseName;
    request.m_address = fields.address;
    request.m_inn = fields.inn;
    request.m_kktRegistrationNumber = fields.kktRegistrationNumber;
    request.m_taxingScheme = fields.taxingScheme;
    if (request.m_taxingScheme == 0) {
        *refusal = noTaxSystemText();
        return std::nullopt;
    }
    request.m_autonomousMode = fields.autonomousMode;
    request.m_service = fields.service;
    request.m_encription = fields.encription;
    request.m_internetMode = fields.internetMode;
    request.m_ofdInn = fields.ofdInn;
    request.m_checkUrl1 = fields.checkUrl1.trimmed();
    request.m_checkUrl2 = fields.checkUrl2.trimmed();
    request.m_ofdHost = fields.ofdHost.trimmed();
    request.m_ofdPort = fields.ofdPortText.toInt(nullptr, 10);
    return request;
}

quint32 unsignedFieldValue(const QString &text)
{
    return text.toUInt(nullptr, 10);
}

QByteArray fnCloseBody(const QString &cashier, const QDateTime &dateTime)
{
    CFNClose request;
    request.m_userLoginName = cashier;
    request.m_dateTime = dateTime;
    return request.toByteArray();
}

QByteArray ofdConfirmationBody(quint32 fiscalDocNumber)
{
    COFDConfirmation request;
    request.m_fiscalDocNumber = fiscalDocNumber;
    return request.toByteArray();
}

QByteArray getDocumentBody(quint32 fiscalDocNumber)
{
    CGetDocument request;
    request.m_fiscalDocNumber = fiscalDocNumber;
    return request.toByteArray();
}

QByteArray registrationReportBody(quint8 registrationNumber)
{
    CRegistrationReport request;
    request.m_registrationNum = registrationNumber;
    return request.toByteArray();
}

QByteArray nonFiscalBody(const QString &text)
{
    CNonFiscalDoc request;
    request.m_nonFiscalText = text;
    return request.toByteArray();
}

QByteArray customerDisplayBody(const QString &text)
{
    CCustomerDisplay request;
    request.m_displayText = text;
    return request.toByteArray();
}

QByteArray registrationParamsBody()
{
    return CRegistration().toByteArray();
}

} // namespace ofdfnarm
