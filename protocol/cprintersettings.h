/*
 * Describes the printer's paper and density settings as one record of CSettings, with the values
 * in a struct and their names in the visitor list.
 */
#pragma once

#include "cfieldlistmessage.h"
#include "currentsettings.h"

#include <QString>

namespace ofdfnarm {

struct PrinterSettings
{
    // One unsigned byte, so at most 255 characters; 0 until a width is set.
    quint8 m_paperWidth = 0;
    bool m_compactPrint = false;
    bool m_narrowWidth = false;
};

// Printer paper width (characters per line), dense print and narrow tape.
class CPrinterSettings : public CFieldListMessage<CPrinterSettings>, public PrinterSettings
{
public:
    // Slot index of this record in CSettings.
    static constexpr int kKind = CS_PRINTER;

    CPrinterSettings()
        : CFieldListMessage(QStringLiteral("PrinterSettings"))
    {
    }

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        visitor.field(QStringLiteral("PaperWidth"), self.m_paperWidth);
        visitor.field(QStringLiteral("CompactPrint"), self.m_compactPrint);
        visitor.field(QStringLiteral("NarrowWidth"), self.m_narrowWidth);
    }
};

} // namespace ofdfnarm
