/*
 * Describes the receipt print mode as one record of CSettings, with the value in a plain struct
 * and the message class naming it for visitors.
 */
#pragma once

#include "cfieldlistmessage.h"
#include "currentsettings.h"

#include <QString>

namespace ofdfnarm {

struct PrintDesign
{
    // A new record asks for the default mode, 0.
    int m_printMode = 0;
};

// Receipt print mode: 0 default, 1 compressed, 2 compressed (second variant).
class CPrintDesignSettings : public CFieldListMessage<CPrintDesignSettings>, public PrintDesign
{
public:
    // Slot index of this record in CSettings.
    static constexpr int kKind = CS_PRINTDESIGN;

    CPrintDesignSettings()
        : CFieldListMessage(QStringLiteral("PrintDesign"))
    {
    }

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        visitor.field(QStringLiteral("PrintMode"), self.m_printMode);
    }
};

} // namespace ofdfnarm
