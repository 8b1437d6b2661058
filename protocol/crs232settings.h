#pragma once

#include "cfieldmessage.h"
#include "currentsettings.h"

#include <QString>

namespace ofdfnarm {

struct RS232Settings
{
    bool m_rs232PPPSetup = false;
};

// PPP mode of the KKT's serial line.
class CRS232Settings : public CFieldMessage<CRS232Settings, RS232Settings>
{
public:
    static constexpr int kKind = CS_RS232;

    CRS232Settings()
        : CFieldMessage(QStringLiteral("RS232Settings"))
    {
    }

    template <class Self, class Visit> static void visitFields(Self &self, Visit &&visit)
    {
        visit(QStringLiteral("RS232PPPSetup"), self.m_rs232PPPSetup);
    }
};

} // namespace ofdfnarm
