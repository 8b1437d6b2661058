#pragma once

#include "saxserializerbase.h"

#include <QString>

namespace ofdfnarm {

// A text for the customer display.
class CCustomerDisplay : public SaxSerializerBase
{
public:
    CCustomerDisplay();

    void writeBody(QXmlStreamWriter &writer) const override;
    void readBody(QXmlStreamReader &reader) override;

    QString m_displayText;
};

} // namespace ofdfnarm
