#pragma once

#include "cfieldlistmessage.h"
#include "cmodelrecords.h"

namespace ofdfnarm {

// The KKT's clock, as answered to a time request.
class CGetDateTime : public CFieldListMessage<CGetDateTime>, public CModelZebRpiDateTime
{
public:
    CGetDateTime();

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        zebRpiDateTimeFields(self, visitor);
    }
};

} // namespace ofdfnarm
