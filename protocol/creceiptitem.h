/*
 * Describes one goods line of a receipt, with its price, quantity, tax and list of discounts.
 * CReceipt holds these items behind shared pointers and passes them to its visitor as a list.
 */
#pragma once

#include "cdiscount.h"
#include "cfieldlisttreemessage.h"
#include "cmoney.h"
#include "cquantity.h"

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
    // The starting 0 is none of the TaxType rates 1 to 6, so a rate has to be set.
    int m_taxType = 0;
    CMoney m_tax;
    QVector<QSharedPointer<CDiscount>> m_itemDiscounts;
    QString m_itemText;
};

// One goods item of a receipt (ArmReceiptItem).
class CReceiptItem : public CFieldListTreeMessage<CReceiptItem>, public ReceiptItem
{
public:
    CReceiptItem();

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        visitor.field(QStringLiteral("ItemArticle"), self.m_itemArticle);
        visitor.filtered(QStringLiteral("ItemName"), self.m_itemName);
        visitor.field(QStringLiteral("Price"), self.m_price);
        // Goes through treeOnly, unlike the other amounts, so a visitor can treat it differently
        // from Price.
        visitor.treeOnly(QStringLiteral("PriceWithDiscount"), self.m_priceWithDiscount);
        visitor.field(QStringLiteral("Quantity"), self.m_quantity);
        visitor.field(QStringLiteral("ItemTotal"), self.m_itemTotal);
        // The member is an int but the visitor is asked for its low byte; rates 1 to 6 fit in one.
        visitor.lowByte(QStringLiteral("TaxType"), self.m_taxType);
        visitor.field(QStringLiteral("Tax"), self.m_tax);
        visitor.list(QStringLiteral("ItemDiscounts"), self.m_itemDiscounts);
        visitor.field(QStringLiteral("ItemText"), self.m_itemText);
    }
};

} // namespace ofdfnarm
