#pragma once

#include "cfieldmessage.h"
#include "currentsettings.h"

#include <QString>

namespace ofdfnarm {

struct CPrinterHeader
{
    QString m_cliche;
};

// The receipt header (cliche), its lines joined with line breaks.
class CPrinterHeaderSettings : public CFieldMessage<CPrinterHeaderSettings, CPrinterHeader>
{
public:
    static constexpr int kKind = CS_PRINTER_HEADER;

    CPrinterHeaderSettings()
        : CFieldMessage(QStringLiteral("PrinterHeader"))
    {
    }

    template <class Self, class Visit> static void visitFields(Self &self, Visit &&visit)
    {
        visit(QStringLiteral("cliche"), self.m_cliche);
    }
};

} // namespace ofdfnarm
