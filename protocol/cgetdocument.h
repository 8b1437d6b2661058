#pragma once

#include "cmodelrecords.h"
#include "saxserializerbase.h"

namespace ofdfnarm {

// Prints a fiscal document again by its number.
class CGetDocument : public SaxSerializerBase, public CModelFiscalDocNumber
{
public:
    CGetDocument();

    void writeBody(QXmlStreamWriter &writer) const override;
    void readBody(QXmlStreamReader &reader) override;
};

} // namespace ofdfnarm
