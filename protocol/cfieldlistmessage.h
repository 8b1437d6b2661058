#pragma once

#include "saxserializerbase.h"
#include "streambodyreader.h"
#include "streambodywriter.h"

#include <QString>

namespace ofdfnarm {

// A message whose body is its field list: Derived::visitFields(self, visitor) calls the
// visitor once per element in document order (field, filtered, unsignedLong, treeOnly,
// lowByte, list, nested, optional; see StreamBodyWriter and DomBodyWriter). The list may
// branch on the message's own flags.
template <class Derived> class CFieldListMessage : public SaxSerializerBase
{
public:
    explicit CFieldListMessage(const QString &rootName)
        : SaxSerializerBase(rootName)
    {
    }

    void writeBody(QXmlStreamWriter &writer) const override
    {
        StreamBodyWriter visitor(writer);
        Derived::visitFields(static_cast<const Derived &>(*this), visitor);
    }

    void readBody(QXmlStreamReader &reader) override
    {
        StreamBodyReader visitor(reader, rootName());
        Derived::visitFields(static_cast<Derived &>(*this), visitor);
    }
};

} // namespace ofdfnarm
