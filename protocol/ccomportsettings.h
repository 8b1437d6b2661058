/*
 * Carries five serial line parameters as the XML message COMPort. A plain record holds the values
 * and the message class inherits it, so the record can be used without any XML code. The base's
 * writeBody and readBody both run visitFields, so one list fixes the element names and order for
 * both directions.
 */
#pragma once

#include "cfieldlistmessage.h"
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
class CCOMPortSettings : public CFieldListMessage<CCOMPortSettings>, public CCOMPortParams
{
public:
    static constexpr int kKind = CS_COMPORT;

    CCOMPortSettings()
        : CFieldListMessage(QStringLiteral("COMPort"))
    {
    }

    // Self is const when a body is written and non-const when it is read, so the list may only
    // hand members to the visitor; an assignment here would not compile for writing.
    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        visitor.field(QStringLiteral("Baudrate"), self.m_baudrate);
        visitor.field(QStringLiteral("Databits"), self.m_databits);
        visitor.field(QStringLiteral("Parity"), self.m_parity);
        visitor.field(QStringLiteral("Stopbits"), self.m_stopbits);
        visitor.field(QStringLiteral("Flowcontrol"), self.m_flowcontrol);
    }
};

} // namespace ofdfnarm
