/*
 * Describes the receipt header text as one record of CSettings; the whole header travels as a
 * single string.
 */
#pragma once

#include "cfieldlistmessage.h"
#include "currentsettings.h"

#include <QString>

namespace ofdfnarm {

struct CPrinterHeader
{
    // Lines are not kept apart here, so a caller that needs them has to split the text.
    QString m_cliche;
};

// The receipt header (cliche), its lines joined with line breaks.
class CPrinterHeaderSettings : public CFieldListMessage<CPrinterHeaderSettings>,
                               public CPrinterHeader
{
public:
    static constexpr int kKind = CS_PRINTER_HEADER;

    CPrinterHeaderSettings()
        : CFieldListMessage(QStringLiteral("PrinterHeader"))
    {
    }

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        // This key is lower case, and XML names are case-sensitive.
        visitor.field(QStringLiteral("cliche"), self.m_cliche);
    }
};

} // namespace ofdfnarm
