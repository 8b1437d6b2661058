/*
 * Describes the request for a registration report and its answer, assembled from three base
 * structs.
 */
#pragma once

#include "cfieldlistmessage.h"
#include "cmodelrecords.h"

namespace ofdfnarm {

// Prints the report of one registration, chosen by its ordinal number.
class CRegistrationReport : public CFieldListMessage<CRegistrationReport>,
                            public CModelZebRpiDateTime,
                            public CModelRegistrationReport,
                            public CModelFDocSign
{
public:
    CRegistrationReport();

    // The ordinal number comes first, then the date and time, then the document signature; the
    // last two are listed by helpers shared with other messages.
    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        visitor.field(QStringLiteral("RegistrationNum"), self.m_registrationNum);
        zebRpiDateTimeFields(self, visitor);
        fDocSignFields(self, visitor);
    }
};

} // namespace ofdfnarm
