#pragma once

#include "cmodelrecords.h"
#include "saxserializerbase.h"

namespace ofdfnarm {

// Cash deposit or withdrawal; the answer repeats the request.
class CMoneyOperation : public SaxSerializerBase, public CModelMoneyOperationRequest
{
public:
    CMoneyOperation();

    void writeBody(QXmlStreamWriter &writer) const override;
    void readBody(QXmlStreamReader &reader) override;
};

} // namespace ofdfnarm
