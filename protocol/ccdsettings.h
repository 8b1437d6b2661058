#pragma once

#include "cfieldmessage.h"
#include "currentsettings.h"

#include <QString>

namespace ofdfnarm {

struct CDSettings
{
    int m_cdType = 0;
    bool m_useCD = false;
};

// Customer display: CDType 0 BA-63, 1 LD-202.
class CCDSettings : public CFieldMessage<CCDSettings, CDSettings>
{
public:
    static constexpr int kKind = CS_CD;

    CCDSettings()
        : CFieldMessage(QStringLiteral("CDSettings"))
    {
    }

    template <class Self, class Visit> static void visitFields(Self &self, Visit &&visit)
    {
        visit(QStringLiteral("CDType"), self.m_cdType);
        visit(QStringLiteral("UseCD"), self.m_useCD);
    }
};

} // namespace ofdfnarm
