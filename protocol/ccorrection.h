#pragma once

#include "cmoney.h"
#include "domserializerbase.h"
#include "saxserializerbase.h"

#include <QByteArray>
#include <QDateTime>
#include <QDomDocument>
#include <QDomElement>
#include <QString>

namespace ofdfnarm {

struct CModelCorrectionRequest
{
    QString m_userLoginName;
    QDateTime m_dateTime;
    quint8 m_taxSystem = 0;
    int m_paymentType = 0;
    CMoney m_total;
    CMoney m_cashSumm;
    CMoney m_nonCashSumm;
    CMoney m_prepaymentSumm;
    CMoney m_postpaymentSumm;
    CMoney m_oncomingSumm;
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
class CCorrection : public SaxSerializerBase,
                    public DomSerializerBase,
                    public CModelCorrectionRequest,
                    public CModelCorrectionResponse
{
public:
    CCorrection(quint8 formatMajor, quint8 formatMinor);

    quint8 formatMajor() const { return m_formatMajor; }
    quint8 formatMinor() const { return m_formatMinor; }

    // Tree form above format 10.4, streaming form up to it.
    QByteArray buildBody() const;
    void parseAnswer(const QString &text);

    void writeBody(QXmlStreamWriter &writer) const override;
    void readBody(QXmlStreamReader &reader) override;

    void writeDom(QDomDocument &document, QDomElement &element) const;
    void readDom(const QDomElement &element);

private:
    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor);

    quint8 m_formatMajor;
    quint8 m_formatMinor;
};

} // namespace ofdfnarm
