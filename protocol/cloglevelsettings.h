#pragma once

#include "cfieldmessage.h"
#include "currentsettings.h"

#include <QString>

namespace ofdfnarm {

struct LogLevel
{
    int m_logLevel = 0;
};

// Logging level of the KKT: 0 debug, 1 info, 2 warning, 3 fatal, 4 tech.
class CLogLevelSettings : public CFieldMessage<CLogLevelSettings, LogLevel>
{
public:
    static constexpr int kKind = CS_LOGLEVEL;

    CLogLevelSettings()
        : CFieldMessage(QStringLiteral("Log"))
    {
    }

    template <class Self, class Visit> static void visitFields(Self &self, Visit &&visit)
    {
        visit(QStringLiteral("LogLevel"), self.m_logLevel);
    }
};

} // namespace ofdfnarm
