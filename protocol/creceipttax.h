#pragma once

#include "cfieldlisttreemessage.h"
#include "cmoney.h"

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
class CReceiptTax : public CFieldListTreeMessage<CReceiptTax>, public ReceiptTax
{
public:
    CReceiptTax();

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        visitor.field(QStringLiteral("nds18"), self.m_nds18);
        visitor.field(QStringLiteral("nds10"), self.m_nds10);
        visitor.field(QStringLiteral("nds00"), self.m_nds00);
        visitor.field(QStringLiteral("ndsNo"), self.m_ndsNo);
        visitor.field(QStringLiteral("nds18_118"), self.m_nds18_118);
        visitor.field(QStringLiteral("nds10_110"), self.m_nds10_110);
    }
};

} // namespace ofdfnarm
