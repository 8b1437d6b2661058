#pragma once

#include "cmodelrecords.h"
#include "saxserializerbase.h"

namespace ofdfnarm {

// Prints the report of one registration, chosen by its ordinal number.
class CRegistrationReport : public SaxSerializerBase,
                            public CModelZebRpiDateTime,
                            public CModelRegistrationReport,
                            public CModelFDocSign
{
public:
    CRegistrationReport();

    void writeBody(QXmlStreamWriter &writer) const override;
    void readBody(QXmlStreamReader &reader) override;
};

} // namespace ofdfnarm
