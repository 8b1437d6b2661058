#pragma once

#include "ccorrection.h"
#include "cmoney.h"
#include "cquantity.h"
#include "creceipt.h"
#include "cregistration.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The requests of the fiscal, report and service pages built from plain values: the window's
// pages and quorvan-cli send the same bytes for the same input.
namespace ofdfnarm {

// The format the window and the CLI write receipts and corrections in.
constexpr quint8 kRequestFormatMajor = 10;
constexpr quint8 kRequestFormatMinor = 7;

// The tax system combo boxes: index 0 to 5, the message carries 1 shifted left by the index.
constexpr int kTaxSystemCount = 6;
quint8 taxSystemBit(int index);

// One row of the receipt page's item table.
struct ReceiptItemFields
{
    QString article;
    QString name;
    CMoney price;
    std::optional<CMoney> priceWithDiscount; // none: the KKT computes it (sent as -1.00)
    CQuantity quantity;
    CMoney discount; // signed: below zero a discount, otherwise a markup
    quint16 taxType = 1;
    QString description;
};

struct ReceiptFields
{
    QString cashier;
    QDateTime dateTime;
    quint16 receiptType = 1; // 1 to 4
    int taxSystemIndex = 0;
    QString headerText;
    QString footer;
    QList<ReceiptItemFields> items;
    QString customerAddress; // empty when none is used
    CMoney cash;
    CMoney nonCash;
    CMoney prepayment;
    CMoney postpayment;
    CMoney oncoming;
};

// The receipt the page sends; nothing and the page's line ("Добавьте товары в чек",
// "Добавьте оплату в чек") when it sends none.
std::optional<CReceipt> buildReceipt(const ReceiptFields &fields, QString *refusal);
QSharedPointer<CReceiptItem> buildReceiptItem(const ReceiptItemFields &fields);

struct CorrectionFields
{
    QString cashier;
    QDateTime dateTime;
    bool income = true; // "КОРРЕКЦИЯ ПРИХОДА", otherwise "КОРРЕКЦИЯ РАСХОДА"
    int taxSystemIndex = 0;
    CMoney cash;
    CMoney nonCash;
    CMoney prepayment;
    CMoney postpayment;
    CMoney oncoming;
};

// Total is the sum of the five payments; nothing and "Итог чека коррекции слишком велик" when
// it does not fit.
std::optional<CCorrection> buildCorrection(const CorrectionFields &fields, QString *refusal);

// The registration page's form.
struct RegistrationFields
{
    QString cashier;
    int reason = 0; // 0 to 4, the combo box index
    QDateTime dateTime;
    QString enterpriseName;
    QString address;
    QString inn;
    QString kktRegistrationNumber;
    quint8 taxingScheme = 0; // the bits of the checked tax systems
    bool autonomousMode = false;
    bool service = false;
    bool encription = false;
    bool internetMode = false;
    QString ofdInn;
    QString checkUrl1;
    QString checkUrl2;
    QString ofdHost;
    QString ofdPortText; // read as a decimal number, 0 when it does not read
};

constexpr int kRegistrationReasonCount = 5;
constexpr int kReasonKktSettings = 4;
// Nothing and the page's refusal when no tax system is chosen or the reason is one the page
// does not send (4, or one outside 0 to 4).
std::optional<CRegistration> buildRegistration(const RegistrationFields &fields, QString *refusal);
// "Необходимо выбрать хотя бы одну систему налогооблажения".
QString noTaxSystemText();
// The line the page shows for reason 4.
QString kktSettingsReasonText();

// The document number fields of the report pages: text that is not an unsigned decimal number
// sends 0, as the page does.
quint32 unsignedFieldValue(const QString &text);

QByteArray fnCloseBody(const QString &cashier, const QDateTime &dateTime);
QByteArray ofdConfirmationBody(quint32 fiscalDocNumber);
QByteArray getDocumentBody(quint32 fiscalDocNumber);
QByteArray registrationReportBody(quint8 registrationNumber);
QByteArray nonFiscalBody(const QString &text);
QByteArray customerDisplayBody(const QString &text);
// The request of the registration parameters: a registration with every field at its start.
QByteArray registrationParamsBody();

} // namespace ofdfnarm
