#include "creceiptitem.h"

#include "dombodyreader.h"
#include "dombodywriter.h"
#include "streambodyreader.h"
#include "streambodywriter.h"

namespace ofdfnarm {

CReceiptItem::CReceiptItem()
    : SaxSerializerBase(QStringLiteral("ArmReceiptItem"))
    , DomSerializerBase(QStringLiteral("ArmReceiptItem"))
{
}

template <class Self, class Visitor> void CReceiptItem::visitFields(Self &self, Visitor &visitor)
{
    visitor.field(QStringLiteral("ItemArticle"), self.m_itemArticle);
    visitor.filtered(QStringLiteral("ItemName"), self.m_itemName);
    visitor.field(QStringLiteral("Price"), self.m_price);
    visitor.treeOnly(QStringLiteral("PriceWithDiscount"), self.m_priceWithDiscount);
    visitor.field(QStringLiteral("Quantity"), self.m_quantity);
    visitor.field(QStringLiteral("ItemTotal"), self.m_itemTotal);
    visitor.lowByte(QStringLiteral("TaxType"), self.m_taxType);
    visitor.field(QStringLiteral("Tax"), self.m_tax);
    visitor.list(QStringLiteral("ItemDiscounts"), self.m_itemDiscounts);
    visitor.field(QStringLiteral("ItemText"), self.m_itemText);
}

void CReceiptItem::writeBody(QXmlStreamWriter &writer) const
{
    StreamBodyWriter visitor(writer);
    visitFields(*this, visitor);
}

void CReceiptItem::readBody(QXmlStreamReader &reader)
{
    StreamBodyReader visitor(reader, rootName());
    visitFields(*this, visitor);
}

void CReceiptItem::writeDom(QDomDocument &document, QDomElement &element) const
{
    DomBodyWriter visitor(document, element);
    visitFields(*this, visitor);
}

void CReceiptItem::readDom(const QDomElement &element)
{
    DomBodyReader visitor(element);
    visitFields(*this, visitor);
}

} // namespace ofdfnarm
