#pragma once

#include "cfieldmessage.h"
#include "currentsettings.h"

#include <QString>

namespace ofdfnarm {

struct CCOMPortParams
{
    int m_baudrate = 0;
    int m_databits = 0;
    int m_parity = 0;
    int m_stopbits = 0;
    int m_flowcontrol = 0;
};

// The KKT's serial line to the POS, numbered like Qt's serial port enumerations.
class CCOMPortSettings : public CFieldMessage<CCOMPortSettings, CCOMPortParams>
{
public:
    static constexpr int kKind = CS_COMPORT;

    CCOMPortSettings()
        : CFieldMessage(QStringLiteral("COMPort"))
    {
    }

    template <class Self, class Visit> static void visitFields(Self &self, Visit &&visit)
    {
        visit(QStringLiteral("Baudrate"), self.m_baudrate);
        visit(QStringLiteral("Databits"), self.m_databits);
        visit(QStringLiteral("Parity"), self.m_parity);
        visit(QStringLiteral("Stopbits"), self.m_stopbits);
        visit(QStringLiteral("Flowcontrol"), self.m_flowcontrol);
    }
};

} // namespace ofdfnarm
