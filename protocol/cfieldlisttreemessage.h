#pragma once

#include "cfieldlistmessage.h"
#include "dombodyreader.h"
#include "dombodywriter.h"
#include "domelements.h"
#include "domserializerbase.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QString>

namespace ofdfnarm {

// A field-list message that also has the tree form, its element named like its root.
template <class Derived>
class CFieldListTreeMessage : public CFieldListMessage<Derived>, public DomSerializerBase
{
public:
    explicit CFieldListTreeMessage(const QString &rootName)
        : CFieldListMessage<Derived>(rootName)
        , DomSerializerBase(rootName)
    {
    }

    // Fields below the message's own element.
    void writeDom(QDomDocument &document, QDomElement &element) const
    {
        DomBodyWriter visitor(document, element);
        Derived::visitFields(static_cast<const Derived &>(*this), visitor);
    }

    void readDom(const QDomElement &element)
    {
        DomBodyReader visitor(element);
        Derived::visitFields(static_cast<Derived &>(*this), visitor);
    }

    // Tree form of the whole message: indented by one space, no declaration.
    QByteArray toDomByteArray() const
    {
        QDomDocument document;
        QDomElement root = createChild(document, QDomNode(), tagName());
        writeDom(document, root);
        return domToByteArray(document);
    }
};

} // namespace ofdfnarm
