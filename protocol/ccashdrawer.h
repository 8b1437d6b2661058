/*
 * Defines the cash drawer message, whose single flag is handed to a visitor under the name
 * "IsOpen".
 */
#pragma once

#include "cfieldlistmessage.h"

namespace ofdfnarm {

// The cash drawer state.
class CCashDrawer : public CFieldListMessage<CCashDrawer>
{
public:
    CCashDrawer();

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        visitor.field(QStringLiteral("IsOpen"), self.m_isOpen);
    }

    bool m_isOpen = false;
};

} // namespace ofdfnarm
