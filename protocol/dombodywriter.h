#pragma once

#include "domelements.h"

#include <QDomDocument>
#include <QDomElement>
#include <QSharedPointer>
#include <QString>
#include <QVector>

namespace ofdfnarm {

// Writes a message's field list in the tree form, below one element. The tree-form messages
// carry no unsigned-long, byte or optional fields, so those calls exist in the stream form only.
class DomBodyWriter
{
public:
    DomBodyWriter(QDomDocument &document, QDomElement &parent)
        : m_document(document)
        , m_parent(parent)
    {
    }

    template <typename T> void field(const QString &name, const T &value)
    {
        writeDomElement(m_document, m_parent, name, value);
    }
    void filtered(const QString &name, const QString &value) { field(name, value); }
    template <typename T> void treeOnly(const QString &name, const T &value) { field(name, value); }
    void lowByte(const QString &name, qint32 value) { field(name, value); }
    template <class Item> void list(const QString &name, const QVector<QSharedPointer<Item>> &items)
    {
        writeDomList(m_document, m_parent, name, items);
    }
    // An element named after the item's tag, holding the item's fields.
    template <class Item> void nested(const QSharedPointer<Item> &item)
    {
        QDomElement element = createChild(m_document, m_parent, item->tagName());
        item->writeDom(m_document, element);
    }

private:
    QDomDocument &m_document;
    QDomElement &m_parent;
};

} // namespace ofdfnarm
