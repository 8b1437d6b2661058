/*
 * Carries one integer as the CutMode element under the root ItemCutMode. The default 0 means
 * wrapped names until a body is read or the member is set.
 */
#pragma once

#include "cfieldlistmessage.h"
#include "currentsettings.h"

#include <QString>

namespace ofdfnarm {

struct CItemCutMode
{
    int m_cutMode = 0;
};

// Long item names: 0 wrapped, 1 cut.
class CItemCutModeSettings : public CFieldListMessage<CItemCutModeSettings>, public CItemCutMode
{
public:
    // A class constant, so template code can get the settings kind from the type without creating
    // a message.
    static constexpr int kKind = CS_ITEM_CUT_MODE;

    CItemCutModeSettings()
        : CFieldListMessage(QStringLiteral("ItemCutMode"))
    {
    }

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        visitor.field(QStringLiteral("CutMode"), self.m_cutMode);
    }
};

} // namespace ofdfnarm
