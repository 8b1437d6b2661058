#pragma once

#include "cfieldlistmessage.h"
#include "cmodelrecords.h"

namespace ofdfnarm {

// Sets the KKT's clock; the body is that of CGetDateTime under another root.
class CSetDateTime : public CFieldListMessage<CSetDateTime>, public CModelZebRpiDateTime
{
public:
    CSetDateTime();

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        zebRpiDateTimeFields(self, visitor);
    }
};

} // namespace ofdfnarm
