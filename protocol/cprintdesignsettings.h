#pragma once

#include "cfieldmessage.h"
#include "currentsettings.h"

#include <QString>

namespace ofdfnarm {

struct PrintDesign
{
    int m_printMode = 0;
};

// Receipt print mode: 0 default, 1 compressed, 2 compressed (second variant).
class CPrintDesignSettings : public CFieldMessage<CPrintDesignSettings, PrintDesign>
{
public:
    static constexpr int kKind = CS_PRINTDESIGN;

    CPrintDesignSettings()
        : CFieldMessage(QStringLiteral("PrintDesign"))
    {
    }

    template <class Self, class Visit> static void visitFields(Self &self, Visit &&visit)
    {
        visit(QStringLiteral("PrintMode"), self.m_printMode);
    }
};

} // namespace ofdfnarm
