#pragma once

#include "cfieldlisttreemessage.h"
#include "cmoney.h"

#include <QString>

namespace ofdfnarm {

struct Discount
{
    QString m_name;
    CMoney m_value; // signed: the item dialog decides how a surcharge is carried
};

// One discount of a receipt item (ArmDiscount).
class CDiscount : public CFieldListTreeMessage<CDiscount>, public Discount
{
public:
    CDiscount();

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        visitor.filtered(QStringLiteral("Name"), self.m_name);
        visitor.field(QStringLiteral("Value"), self.m_value);
    }
};

} // namespace ofdfnarm
