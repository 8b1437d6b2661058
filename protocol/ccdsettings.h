/*
 * Keeps the customer display values in a plain struct, so they can be held apart from the message
 * class that names them for a visitor.
 */
#pragma once

#include "cfieldlistmessage.h"
#include "currentsettings.h"

#include <QString>

namespace ofdfnarm {

struct CDSettings
{
    int m_cdType = 0;
    bool m_useCD = false;
};

// Customer display: CDType 0 BA-63, 1 LD-202.
class CCDSettings : public CFieldListMessage<CCDSettings>, public CDSettings
{
public:
    static constexpr int kKind = CS_CD;

    CCDSettings()
        : CFieldListMessage(QStringLiteral("CDSettings"))
    {
    }

    // Self is deduced, so const and mutable objects share this one field list.
    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        visitor.field(QStringLiteral("CDType"), self.m_cdType);
        visitor.field(QStringLiteral("UseCD"), self.m_useCD);
    }
};

} // namespace ofdfnarm
