#pragma once

#include "cmoney.h"
#include "creceiptitem.h"
#include "creceipttax.h"
#include "domserializerbase.h"
#include "saxserializerbase.h"

#include <QByteArray>
#include <QDateTime>
#include <QDomDocument>
#include <QDomElement>
#include <QSharedPointer>
#include <QString>
#include <QVector>

namespace ofdfnarm {

struct CModelReceiptRequest
{
    QString m_userLoginName;
    QDateTime m_dateTime;
    quint16 m_receiptType = 0;
    quint8 m_taxSystem = 0;
    QString m_headerText;
    QVector<QSharedPointer<CReceiptItem>> m_items;
    QString m_customerAddress;
    CMoney m_total;
    CMoney m_cashSumm;
    CMoney m_nonCashSumm;
    CMoney m_prepaymentSumm;
    CMoney m_postpaymentSumm;
    CMoney m_oncomingSumm;
    QSharedPointer<CReceiptTax> m_tax;
    QString m_footer;
    int m_posNum = 0;
    int m_posShiftNum = 0;
    int m_posReceiptNum = 0;
};

// Fiscal data that the KKT assigns to the receipt.
struct CModelReceiptResponse
{
    int m_fiscalDocNumber = 0;
    quint32 m_fiscalSign = 0;
    qint16 m_shiftNumber = 0;
    int m_receiptNumber = 0;
};

// A fiscal receipt (ArmReceipt): the request of the receipt page and the KKT's answer.
class CReceipt : public SaxSerializerBase,
                 public DomSerializerBase,
                 public CModelReceiptRequest,
                 public CModelReceiptResponse
{
public:
    CReceipt(quint8 formatMajor, quint8 formatMinor);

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
