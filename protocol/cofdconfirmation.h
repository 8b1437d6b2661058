#pragma once

#include "cmodelrecords.h"
#include "saxserializerbase.h"

namespace ofdfnarm {

// Prints the OFD confirmation of a fiscal document.
class COFDConfirmation : public SaxSerializerBase,
                         public CModelOFDConfirmationRequest,
                         public CModelOFDConfirmationResponse
{
public:
    COFDConfirmation();

    void writeBody(QXmlStreamWriter &writer) const override;
    void readBody(QXmlStreamReader &reader) override;
};

} // namespace ofdfnarm
