#include "creceipttax.h"

#include "dombodyreader.h"
#include "dombodywriter.h"
#include "streambodyreader.h"
#include "streambodywriter.h"

namespace ofdfnarm {

CReceiptTax::CReceiptTax()
    : SaxSerializerBase(QStringLiteral("ArmReceiptTax"))
    , DomSerializerBase(QStringLiteral("ArmReceiptTax"))
{
}

template <class Self, class Visitor> void CReceiptTax::visitFields(Self &self, Visitor &visitor)
{
    visitor.field(QStringLiteral("nds18"), self.m_nds18);
    visitor.field(QStringLiteral("nds10"), self.m_nds10);
    visitor.field(QStringLiteral("nds00"), self.m_nds00);
    visitor.field(QStringLiteral("ndsNo"), self.m_ndsNo);
    visitor.field(QStringLiteral("nds18_118"), self.m_nds18_118);
    visitor.field(QStringLiteral("nds10_110"), self.m_nds10_110);
}

void CReceiptTax::writeBody(QXmlStreamWriter &writer) const
{
    StreamBodyWriter visitor(writer);
    visitFields(*this, visitor);
}

void CReceiptTax::readBody(QXmlStreamReader &reader)
{
    StreamBodyReader visitor(reader, rootName());
    visitFields(*this, visitor);
}

void CReceiptTax::writeDom(QDomDocument &document, QDomElement &element) const
{
    DomBodyWriter visitor(document, element);
    visitFields(*this, visitor);
}

void CReceiptTax::readDom(const QDomElement &element)
{
    DomBodyReader visitor(element);
    visitFields(*this, visitor);
}

} // namespace ofdfnarm
