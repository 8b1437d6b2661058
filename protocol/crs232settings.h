/*
 * Describes the PPP switch of the serial line as one record of CSettings.
 */
#pragma once

#include "cfieldlistmessage.h"
#include "currentsettings.h"

#include <QString>

namespace ofdfnarm {

struct RS232Settings
{
    // Off in a new record.
    bool m_rs232PPPSetup = false;
};

// PPP mode of the KKT's serial line.
class CRS232Settings : public CFieldListMessage<CRS232Settings>, public RS232Settings
{
public:
    // Slot index of this record in CSettings; no other record type may use the same value.
    static constexpr int kKind = CS_RS232;

    CRS232Settings()
        : CFieldListMessage(QStringLiteral("RS232Settings"))
    {
    }

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        visitor.field(QStringLiteral("RS232PPPSetup"), self.m_rs232PPPSetup);
    }
};

} // namespace ofdfnarm
