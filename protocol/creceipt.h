/*
 * Describes a fiscal receipt, request and answer in one object. The request struct holds what the
 * till sends, with goods items and tax as separate messages behind shared pointers, and the
 * response struct holds what the KKT assigns. visitFields walks both parts as one list.
 */
#pragma once

#include "cformatmessage.h"
#include "cmodelrecords.h"
#include "cmoney.h"
#include "creceiptitem.h"
#include "creceipttax.h"

#include <QByteArray>
#include <QDateTime>
#include <QSharedPointer>
#include <QString>
#include <QVector>

namespace ofdfnarm {

struct CModelReceiptRequest : CModelPaymentSumms
{
    QString m_userLoginName;
    QDateTime m_dateTime;
    quint16 m_receiptType = 0;
    quint8 m_taxSystem = 0;
    QString m_headerText;
    // Copying the vector copies the pointers, so both copies then refer to the same items.
    QVector<QSharedPointer<CReceiptItem>> m_items;
    QString m_customerAddress;
    // Null in a bare request struct; the CReceipt constructor allocates it.
    QSharedPointer<CReceiptTax> m_tax;
    QString m_footer;
    int m_posNum = 0;
    int m_posShiftNum = 0;
    int m_posReceiptNum = 0;
};

// Fiscal data that the KKT assigns to the receipt.
struct CModelReceiptResponse
{
    // The four response values are 0 in a new receipt.
    int m_fiscalDocNumber = 0;
    quint32 m_fiscalSign = 0;
    qint16 m_shiftNumber = 0;
    int m_receiptNumber = 0;
};

// A fiscal receipt (ArmReceipt): the request of the receipt page and the KKT's answer.
class CReceipt : public CFormatMessage<CReceipt>,
                 public CModelReceiptRequest,
                 public CModelReceiptResponse
{
public:
    CReceipt(quint8 formatMajor, quint8 formatMinor);

    // The payment sums sit between the customer address and the till's numbers, and the fiscal
    // data comes near the end. Request and answer use this same order.
    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        visitor.filtered(QStringLiteral("UserLoginName"), self.m_userLoginName);
        visitor.field(QStringLiteral("ReceiptType"), self.m_receiptType);
        visitor.field(QStringLiteral("DateTime"), self.m_dateTime);
        visitor.field(QStringLiteral("TaxSystem"), self.m_taxSystem);
        visitor.field(QStringLiteral("HeaderText"), self.m_headerText);
        visitor.list(QStringLiteral("Items"), self.m_items);
        visitor.filtered(QStringLiteral("CustomerAddress"), self.m_customerAddress);
        paymentSummsFields(self, visitor);
        visitor.field(QStringLiteral("PosNum"), self.m_posNum);
        visitor.field(QStringLiteral("PosShiftNum"), self.m_posShiftNum);
        visitor.field(QStringLiteral("PosReceiptNum"), self.m_posReceiptNum);
        visitor.nested(self.m_tax);
        visitor.field(QStringLiteral("Footer"), self.m_footer);
        fiscalDocFields(self, visitor);
        // Visited separately, after the shared fiscal document fields.
        visitor.field(QStringLiteral("ReceiptNumber"), self.m_receiptNumber);
    }
};

} // namespace ofdfnarm
