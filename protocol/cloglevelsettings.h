#pragma once

#include "cfieldlistmessage.h"
#include "currentsettings.h"

#include <QString>

namespace ofdfnarm {

struct LogLevel
{
    int m_logLevel = 0;
};

// Logging level of the KKT: 0 debug, 1 info, 2 warning, 3 fatal, 4 tech.
class CLogLevelSettings : public CFieldListMessage<CLogLevelSettings>, public LogLevel
{
public:
    static constexpr int kKind = CS_LOGLEVEL;

    CLogLevelSettings()
        : CFieldListMessage(QStringLiteral("Log"))
    {
    }

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        visitor.field(QStringLiteral("LogLevel"), self.m_logLevel);
    }
};

} // namespace ofdfnarm
