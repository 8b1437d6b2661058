#pragma once

#include "cfieldmessage.h"
#include "currentsettings.h"

#include <QString>

namespace ofdfnarm {

struct CItemCutMode
{
    int m_cutMode = 0;
};

// Long item names: 0 wrapped, 1 cut.
class CItemCutModeSettings : public CFieldMessage<CItemCutModeSettings, CItemCutMode>
{
public:
    static constexpr int kKind = CS_ITEM_CUT_MODE;

    CItemCutModeSettings()
        : CFieldMessage(QStringLiteral("ItemCutMode"))
    {
    }

    template <class Self, class Visit> static void visitFields(Self &self, Visit &&visit)
    {
        visit(QStringLiteral("CutMode"), self.m_cutMode);
    }
};

} // namespace ofdfnarm
