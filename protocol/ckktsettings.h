#pragma once

#include "cfieldmessage.h"
#include "currentsettings.h"

#include <QString>

namespace ofdfnarm {

struct KKTSettings
{
    QString m_kktFactoryNumber;
};

// The KKT's factory number, the source of its model.
class CKKTSettings : public CFieldMessage<CKKTSettings, KKTSettings>
{
public:
    static constexpr int kKind = CS_KKT;

    CKKTSettings()
        : CFieldMessage(QStringLiteral("KKTSettings"))
    {
    }

    template <class Self, class Visit> static void visitFields(Self &self, Visit &&visit)
    {
        visit(QStringLiteral("KKTFactoryNumber"), self.m_kktFactoryNumber);
    }
};

} // namespace ofdfnarm
