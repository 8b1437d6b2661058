#pragma once

#include "cmodelrecords.h"
#include "saxserializerbase.h"

namespace ofdfnarm {

// Registration or re-registration of the KKT, also the answer with the current registration.
class CRegistration : public SaxSerializerBase,
                      public CModelRegistrationRequest,
                      public CModelFDocSign
{
public:
    CRegistration();

    void writeBody(QXmlStreamWriter &writer) const override;
    void readBody(QXmlStreamReader &reader) override;
};

} // namespace ofdfnarm
