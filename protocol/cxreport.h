#pragma once

#include "cmodelrecords.h"
#include "saxserializerbase.h"

namespace ofdfnarm {

// Prints an X report.
class CXReport : public SaxSerializerBase, public CModelUserLoginName, public CXReportRequest
{
public:
    CXReport();

    void writeBody(QXmlStreamWriter &writer) const override;
    void readBody(QXmlStreamReader &reader) override;
};

} // namespace ofdfnarm
