#pragma once

#include "cfieldlistmessage.h"
#include "cmodelrecords.h"

namespace ofdfnarm {

// Opens a shift; the answer carries the opening report and the shift number.
class CShiftOpen : public CFieldListMessage<CShiftOpen>,
                   public CModelUserLoginName,
                   public CModelFiscalDoc
{
public:
    CShiftOpen();

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        fiscalDocFields(self, visitor);
        userLoginNameFields(self, visitor);
    }
};

} // namespace ofdfnarm
