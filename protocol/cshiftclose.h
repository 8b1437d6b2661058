#pragma once

#include "cmodelrecords.h"
#include "saxserializerbase.h"

namespace ofdfnarm {

// Closes a shift; with the report flag the Z report's header and footer travel too.
class CShiftClose : public SaxSerializerBase,
                    public CModelUserLoginName,
                    public CModelShiftCloseRequest,
                    public CModelShiftCloseResponse
{
public:
    explicit CShiftClose(bool withReport = false);

    void writeBody(QXmlStreamWriter &writer) const override;
    void readBody(QXmlStreamReader &reader) override;
};

} // namespace ofdfnarm
