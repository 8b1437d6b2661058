#pragma once

#include "cfieldlistmessage.h"
#include "cmodelrecords.h"

#include <QDateTime>

namespace ofdfnarm {

// Sets the KKT's clock; the body is that of CGetDateTime under another root.
class CSetDateTime : public CFieldListMessage<CSetDateTime>, public CModelZebRpiDateTime
{
public:
    CSetDateTime();

    // The years the register's clock takes.
    static constexpr int kFirstYear = 2000;
    static constexpr int kLastYear = 2099;
    static bool isSettable(const QDateTime &time)
    {
        return time.isValid() && time.date().year() >= kFirstYear
            && time.date().year() <= kLastYear;
    }

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        zebRpiDateTimeFields(self, visitor);
    }
};

} // namespace ofdfnarm
