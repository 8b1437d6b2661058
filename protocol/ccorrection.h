#pragma once

#include "cformatmessage.h"
#include "cmodelrecords.h"
#include "cmoney.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace ofdfnarm {

struct CModelCorrectionRequest : CModelPaymentSumms
{
    QString m_userLoginName;
    QDateTime m_dateTime;
    quint8 m_taxSystem = 0;
    int m_paymentType = 0;
};

// Fiscal data that the KKT assigns; unsigned, unlike the receipt's.
struct CModelCorrectionResponse
{
    quint32 m_fiscalDocNumber = 0;
    quint32 m_fiscalSign = 0;
    quint16 m_shiftNumber = 0;
    quint32 m_receiptNumber = 0;
};

// A correction receipt (ArmCorrection): the request of the correction page and the answer.
class CCorrection : public CFormatMessage<CCorrection>,
                    public CModelCorrectionRequest,
                    public CModelCorrectionResponse
{
public:
    CCorrection(quint8 formatMajor, quint8 formatMinor);

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        userLoginNameFields(self, visitor);
        visitor.field(QStringLiteral("TaxSystem"), self.m_taxSystem);
        visitor.field(QStringLiteral("PaymentType"), self.m_paymentType);
        paymentSummsFields(self, visitor);
        fiscalDocFields(self, visitor);
        visitor.field(QStringLiteral("ReceiptNumber"), self.m_receiptNumber);
    }
};

} // namespace ofdfnarm
