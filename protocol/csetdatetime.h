#pragma once

#include "cmodelrecords.h"
#include "saxserializerbase.h"

namespace ofdfnarm {

// Sets the KKT's clock; the body is that of CGetDateTime under another root.
class CSetDateTime : public SaxSerializerBase, public CModelZebRpiDateTime
{
public:
    CSetDateTime();

    void writeBody(QXmlStreamWriter &writer) const override;
    void readBody(QXmlStreamReader &reader) override;
};

} // namespace ofdfnarm
