#pragma once

#include "cfieldlistmessage.h"
#include "cmodelrecords.h"

namespace ofdfnarm {

// Prints a fiscal document again by its number.
class CGetDocument : public CFieldListMessage<CGetDocument>, public CModelFiscalDocNumber
{
public:
    CGetDocument();

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        visitor.field(QStringLiteral("FiscalDocNumber"), self.m_fiscalDocNumber);
    }
};

} // namespace ofdfnarm
