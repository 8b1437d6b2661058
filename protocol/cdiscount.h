#pragma once

#include "cmoney.h"
#include "domserializerbase.h"
#include "saxserializerbase.h"

#include <QDomDocument>
#include <QDomElement>
#include <QString>

namespace ofdfnarm {

struct Discount
{
    QString m_name;
    CMoney m_value; // signed: the item dialog decides how a surcharge is carried
};

// One discount of a receipt item (ArmDiscount).
class CDiscount : public Discount, public SaxSerializerBase, public DomSerializerBase
{
public:
    CDiscount();

    void writeBody(QXmlStreamWriter &writer) const override;
    void readBody(QXmlStreamReader &reader) override;

    // Fields below the item's own element.
    void writeDom(QDomDocument &document, QDomElement &element) const;
    void readDom(const QDomElement &element);

private:
    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor);
};

} // namespace ofdfnarm
