/*
 * Joins the cashier record and the document sign record in one message. The same four elements, in
 * the same order, serve both writing and reading.
 */
#pragma once

#include "cfieldlistmessage.h"
#include "cmodelrecords.h"

namespace ofdfnarm {

// Closes the fiscal drive.
class CFNClose : public CFieldListMessage<CFNClose>,
                 public CModelUserLoginName,
                 public CModelFDocSign
{
public:
    CFNClose();

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        // The helper visits UserLoginName, then DateTime; it must stay ahead of the sign fields to
        // keep the document order.
        userLoginNameFields(self, visitor);
        fDocSignFields(self, visitor);
    }
};

} // namespace ofdfnarm
