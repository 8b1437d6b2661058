#pragma once

#include "cmodelrecords.h"
#include "saxserializerbase.h"

namespace ofdfnarm {

// Prints the settlement report; the answer carries its numbers and the OFD queue.
class CSettlementReport : public SaxSerializerBase,
                          public CModelUserLoginName,
                          public CModelSettlementReportResponse,
                          public CModelFiscalDoc
{
public:
    CSettlementReport();

    void writeBody(QXmlStreamWriter &writer) const override;
    void readBody(QXmlStreamReader &reader) override;
};

} // namespace ofdfnarm
