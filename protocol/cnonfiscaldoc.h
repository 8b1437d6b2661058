#pragma once

#include "saxserializerbase.h"

#include <QString>

namespace ofdfnarm {

// A non-fiscal text to print, line breaks included.
class CNonFiscalDoc : public SaxSerializerBase
{
public:
    CNonFiscalDoc();

    void writeBody(QXmlStreamWriter &writer) const override;
    void readBody(QXmlStreamReader &reader) override;

    QString m_nonFiscalText;
};

} // namespace ofdfnarm
