#include "cdiscount.h"

#include "dombodyreader.h"
#include "dombodywriter.h"
#include "streambodyreader.h"
#include "streambodywriter.h"

namespace ofdfnarm {

CDiscount::CDiscount()
    : SaxSerializerBase(QStringLiteral("ArmDiscount"))
    , DomSerializerBase(QStringLiteral("ArmDiscount"))
{
}

template <class Self, class Visitor> void CDiscount::visitFields(Self &self, Visitor &visitor)
{
    visitor.filtered(QStringLiteral("Name"), self.m_name);
    visitor.field(QStringLiteral("Value"), self.m_value);
}

void CDiscount::writeBody(QXmlStreamWriter &writer) const
{
    StreamBodyWriter visitor(writer);
    visitFields(*this, visitor);
}

void CDiscount::readBody(QXmlStreamReader &reader)
{
    StreamBodyReader visitor(reader, rootName());
    visitFields(*this, visitor);
}

void CDiscount::writeDom(QDomDocument &document, QDomElement &element) const
{
    DomBodyWriter visitor(document, element);
    visitFields(*this, visitor);
}

void CDiscount::readDom(const QDomElement &element)
{
    DomBodyReader visitor(element);
    visitFields(*this, visitor);
}

} // namespace ofdfnarm
