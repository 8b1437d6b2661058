/*
 * Carries one flag under the root ItemFreeString. It is off by default, so free-form printing has
 * to be switched on explicitly.
 */
#pragma once

#include "cfieldlistmessage.h"
#include "currentsettings.h"

#include <QString>

namespace ofdfnarm {

struct CItemFreeString
{
    bool m_useItemFreeString = false;
};

// Free-form printing of goods items.
class CItemFreeStringSettings : public CFieldListMessage<CItemFreeStringSettings>,
                                public CItemFreeString
{
public:
    static constexpr int kKind = CS_ITEM_FREE_STRING;

    CItemFreeStringSettings()
        : CFieldListMessage(QStringLiteral("ItemFreeString"))
    {
    }

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        // The element name starts with a small letter, unlike those of the other settings
        // messages; XML names are case-sensitive, so it must stay that way.
        visitor.field(QStringLiteral("useItemFreeString"), self.m_useItemFreeString);
    }
};

} // namespace ofdfnarm
