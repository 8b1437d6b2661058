#pragma once

#include "cmodelrecords.h"
#include "saxserializerbase.h"

namespace ofdfnarm {

// Closes the fiscal drive.
class CFNClose : public SaxSerializerBase, public CModelUserLoginName, public CModelFDocSign
{
public:
    CFNClose();

    void writeBody(QXmlStreamWriter &writer) const override;
    void readBody(QXmlStreamReader &reader) override;
};

} // namespace ofdfnarm
