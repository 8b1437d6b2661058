#pragma once

#include "saxserializerbase.h"

namespace ofdfnarm {

// The cash drawer state.
class CCashDrawer : public SaxSerializerBase
{
public:
    CCashDrawer();

    void writeBody(QXmlStreamWriter &writer) const override;
    void readBody(QXmlStreamReader &reader) override;

    bool m_isOpen = false;
};

} // namespace ofdfnarm
