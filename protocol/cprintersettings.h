#pragma once

#include "cfieldmessage.h"
#include "currentsettings.h"

#include <QString>

namespace ofdfnarm {

struct PrinterSettings
{
    quint8 m_paperWidth = 0;
    bool m_compactPrint = false;
    bool m_narrowWidth = false;
};

// Printer paper width (characters per line), dense print and narrow tape.
class CPrinterSettings : public CFieldMessage<CPrinterSettings, PrinterSettings>
{
public:
    static constexpr int kKind = CS_PRINTER;

    CPrinterSettings()
        : CFieldMessage(QStringLiteral("PrinterSettings"))
    {
    }

    template <class Self, class Visit> static void visitFields(Self &self, Visit &&visit)
    {
        visit(QStringLiteral("PaperWidth"), self.m_paperWidth);
        visit(QStringLiteral("CompactPrint"), self.m_compactPrint);
        visit(QStringLiteral("NarrowWidth"), self.m_narrowWidth);
    }
};

} // namespace ofdfnarm
