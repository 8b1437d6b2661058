#pragma once

#include "cmodelrecords.h"
#include "saxserializerbase.h"

namespace ofdfnarm {

// Opens a shift; the answer carries the opening report and the shift number.
class CShiftOpen : public SaxSerializerBase, public CModelUserLoginName, public CModelFiscalDoc
{
public:
    CShiftOpen();

    void writeBody(QXmlStreamWriter &writer) const override;
    void readBody(QXmlStreamReader &reader) override;
};

} // namespace ofdfnarm
