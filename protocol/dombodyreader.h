#pragma once

#include "domelements.h"

#include <QDomElement>
#include <QSharedPointer>
#include <QString>
#include <QVector>

namespace ofdfnarm {

// Reads a message's field list in the tree form: a missing or empty element gives the
// neutral value, a missing nested element leaves the nested object as it is.
class DomBodyReader
{
public:
    explicit DomBodyReader(const QDomElement &parent)
        : m_parent(parent)
    {
    }

    template <typename T> void field(const QString &name, T &value)
    {
        readDomElement(m_parent, name, value);
    }
    void filtered(const QString &name, QString &value)
    {
        readDomFilteredElement(m_parent, name, value);
    }
    template <typename T> void treeOnly(const QString &name, T &value) { field(name, value); }
    // Written as int, read as an unsigned byte.
    void lowByte(const QString &name, qint32 &value)
    {
        quint8 byte = 0;
        readDomElement(m_parent, name, byte);
        value = byte;
    }
    template <class Item> void list(const QString &name, QVector<QSharedPointer<Item>> &items)
    {
        readDomList(m_parent, name, items);
    }
    template <class Item> void nested(QSharedPointer<Item> &item)
    {
        const QDomElement element = findFirstElement(m_parent, item->tagName());
        if (!element.isNull())
            item->readDom(element);
    }

private:
    QDomElement m_parent;
};

} // namespace ofdfnarm
