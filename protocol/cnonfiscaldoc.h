#pragma once

#include "cfieldlistmessage.h"

#include <QString>

namespace ofdfnarm {

// A non-fiscal text to print, line breaks included.
class CNonFiscalDoc : public CFieldListMessage<CNonFiscalDoc>
{
public:
    CNonFiscalDoc();

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        visitor.field(QStringLiteral("NonFiscalText"), self.m_nonFiscalText);
    }

    QString m_nonFiscalText;
};

} // namespace ofdfnarm
