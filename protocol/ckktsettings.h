/*
 * Carries the factory number as the only element, KKTFactoryNumber, of a KKTSettings message. The
 * record beneath it can be passed around without the XML code.
 */
#pragma once

#include "cfieldlistmessage.h"
#include "currentsettings.h"

#include <QString>

namespace ofdfnarm {

struct KKTSettings
{
    // Text, not a number, so leading zeros stay part of it; empty until set or read.
    QString m_kktFactoryNumber;
};

// The KKT's factory number, the source of its model.
class CKKTSettings : public CFieldListMessage<CKKTSettings>, public KKTSettings
{
public:
    static constexpr int kKind = CS_KKT;

    CKKTSettings()
        : CFieldListMessage(QStringLiteral("KKTSettings"))
    {
    }

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        visitor.field(QStringLiteral("KKTFactoryNumber"), self.m_kktFactoryNumber);
    }
};

} // namespace ofdfnarm
