#pragma once

#include "cdiscount.h"
#include "cmoney.h"
#include "cquantity.h"
#include "domserializerbase.h"
#include "saxserializerbase.h"

#include <QDomDocument>
#include <QDomElement>
#include <QSharedPointer>
#include <QString>
#include <QVector>

namespace ofdfnarm {

struct ReceiptItem
{
    QString m_itemArticle;
    QString m_itemName;
    CMoney m_price;
    CMoney m_priceWithDiscount; // -1.00 leaves the computation to the KKT
    CQuantity m_quantity;
    CMoney m_itemTotal;
    int m_taxType = 0;
    CMoney m_tax;
    QVector<QSharedPointer<CDiscount>> m_itemDiscounts;
    QString m_itemText;
};

// One goods item of a receipt (ArmReceiptItem).
class CReceiptItem : public SaxSerializerBase, public DomSerializerBase, public ReceiptItem
{
public:
    CReceiptItem();

    void writeBody(QXmlStreamWriter &writer) const override;
    void readBody(QXmlStreamReader &reader) override;

    void writeDom(QDomDocument &document, QDomElement &element) const;
    void readDom(const QDomElement &element);

private:
    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor);
};

} // namespace ofdfnarm
