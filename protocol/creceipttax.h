#pragma once

#include "cmoney.h"
#include "domserializerbase.h"
#include "saxserializerbase.h"

#include <QDomDocument>
#include <QDomElement>

namespace ofdfnarm {

// Tax amounts of a receipt, by the rates of TaxType 1 to 6.
struct ReceiptTax
{
    CMoney m_nds18;
    CMoney m_nds10;
    CMoney m_nds00;
    CMoney m_ndsNo;
    CMoney m_nds18_118;
    CMoney m_nds10_110;
};

// The tax element of a receipt (ArmReceiptTax).
class CReceiptTax : public ReceiptTax, public SaxSerializerBase, public DomSerializerBase
{
public:
    CReceiptTax();

    void writeBody(QXmlStreamWriter &writer) const override;
    void readBody(QXmlStreamReader &reader) override;

    void writeDom(QDomDocument &document, QDomElement &element) const;
    void readDom(const QDomElement &element);

private:
    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor);
};

} // namespace ofdfnarm
