#pragma once

#include "cfieldmessage.h"
#include "currentsettings.h"

#include <QString>

namespace ofdfnarm {

struct CItemFreeString
{
    bool m_useItemFreeString = false;
};

// Free-form printing of goods items.
class CItemFreeStringSettings : public CFieldMessage<CItemFreeStringSettings, CItemFreeString>
{
public:
    static constexpr int kKind = CS_ITEM_FREE_STRING;

    CItemFreeStringSettings()
        : CFieldMessage(QStringLiteral("ItemFreeString"))
    {
    }

    template <class Self, class Visit> static void visitFields(Self &self, Visit &&visit)
    {
        visit(QStringLiteral("useItemFreeString"), self.m_useItemFreeString);
    }
};

} // namespace ofdfnarm
