#pragma once

#include "xmlelements.h"

#include <QSharedPointer>
#include <QString>
#include <QVector>
#include <QXmlStreamReader>

namespace ofdfnarm {

// Reads a message's field list in the streaming form: every field is required, in order.
class StreamBodyReader
{
public:
    // ownerRootName ends the message's lists (see readList).
    StreamBodyReader(QXmlStreamReader &reader, const QString &ownerRootName)
        : m_reader(reader)
        , m_ownerRootName(ownerRootName)
    {
    }

    template <typename T> void field(const QString &name, T &value)
    {
        readElement(m_reader, name, value);
    }
    void filtered(const QString &name, QString &value)
    {
        readFilteredElement(m_reader, name, value);
    }
    template <typename T> void treeOnly(const QString &, T &) { }
    // Written as int, read as an unsigned byte.
    void lowByte(const QString &name, qint32 &value)
    {
        quint8 byte = 0;
        readElement(m_reader, name, byte);
        value = byte;
    }
    template <class Item> void list(const QString &name, QVector<QSharedPointer<Item>> &items)
    {
        readList(m_reader, name, m_ownerRootName, items);
    }
    template <class Item> void nested(QSharedPointer<Item> &item) { item->read(m_reader); }

private:
    QXmlStreamReader &m_reader;
    QString m_ownerRootName;
};

} // namespace ofdfnarm
