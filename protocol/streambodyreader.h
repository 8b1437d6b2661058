#pragma once

#include "xmlelements.h"

#include <QByteArray>
#include <QSharedPointer>
#include <QString>
#include <QVector>
#include <QXmlStreamReader>

namespace ofdfnarm {

// Reads a message's field list in the streaming form: every field is required, in order,
// except the optional parts.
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
    // Byte fields: the element text is appended as UTF-8.
    void field(const QString &name, QByteArray &value)
    {
        value.append(readTextElement(m_reader, name).toUtf8());
    }
    void filtered(const QString &name, QString &value)
    {
        readFilteredElement(m_reader, name, value);
    }
    // Checked against the range of an unsigned long.
    void unsignedLong(const QString &name, quint32 &value)
    {
        readULongElement(m_reader, name, value);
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
    // Replaces part with a freshly read one when its element stands next; otherwise keeps it.
    template <class Part> void optional(QSharedPointer<Part> &part)
    {
        skipWhitespace(m_reader);
        QSharedPointer<Part> next(new Part);
        if (!m_reader.isStartElement() || m_reader.name() != next->rootName())
            return;
        part = next;
        part->read(m_reader);
    }

private:
    QXmlStreamReader &m_reader;
    QString m_ownerRootName;
};

} // namespace ofdfnarm
