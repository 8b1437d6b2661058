#pragma once

#include "cfieldmessage.h"
#include "currentsettings.h"

#include <QString>

namespace ofdfnarm {

struct KKTRegNum
{
    QString m_kktRegistrationNumber;
};

// Registration number of the KKT.
class CKKTRegNum : public CFieldMessage<CKKTRegNum, KKTRegNum>
{
public:
    static constexpr int kKind = CS_KKT_REG_NUM;

    CKKTRegNum()
        : CFieldMessage(QStringLiteral("KKTRegNum"))
    {
    }

    template <class Self, class Visit> static void visitFields(Self &self, Visit &&visit)
    {
        visit(QStringLiteral("KKTRegistrationNumber"), self.m_kktRegistrationNumber);
    }
};

} // namespace ofdfnarm
