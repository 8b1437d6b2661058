#pragma once

#include "cmodelrecords.h"
#include "saxserializerbase.h"

namespace ofdfnarm {

// The KKT's clock, as answered to a time request.
class CGetDateTime : public SaxSerializerBase, public CModelZebRpiDateTime
{
public:
    CGetDateTime();

    void writeBody(QXmlStreamWriter &writer) const override;
    void readBody(QXmlStreamReader &reader) override;
};

} // namespace ofdfnarm
