/*
 * Carries the registration number as the only element of a KKTRegNum message, with one field list
 * for writing and reading.
 */
#pragma once

#include "cfieldlistmessage.h"
#include "currentsettings.h"

#include <QString>

namespace ofdfnarm {

struct KKTRegNum
{
    // Kept as text because an integer would drop leading zeros: 0012 would come back as 12.
    QString m_kktRegistrationNumber;
};

// Registration number of the KKT.
class CKKTRegNum : public CFieldListMessage<CKKTRegNum>, public KKTRegNum
{
public:
    static constexpr int kKind = CS_KKT_REG_NUM;

    CKKTRegNum()
        : CFieldListMessage(QStringLiteral("KKTRegNum"))
    {
    }

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        visitor.field(QStringLiteral("KKTRegistrationNumber"), self.m_kktRegistrationNumber);
    }
};

} // namespace ofdfnarm
