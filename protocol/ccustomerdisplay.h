/*
 * Carries one string as the DisplayText element of a field-list message. Writing and reading share
 * visitFields, so the element name cannot differ between them.
 */
#pragma once

#include "cfieldlistmessage.h"

#include <QString>

namespace ofdfnarm {

// A text for the customer display.
class CCustomerDisplay : public CFieldListMessage<CCustomerDisplay>
{
public:
    CCustomerDisplay();

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        visitor.field(QStringLiteral("DisplayText"), self.m_displayText);
    }

    QString m_displayText;
};

} // namespace ofdfnarm
