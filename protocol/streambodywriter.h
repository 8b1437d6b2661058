#pragma once

#include "xmlelements.h"

#include <QByteArray>
#include <QSharedPointer>
#include <QString>
#include <QVector>
#include <QXmlStreamWriter>

namespace ofdfnarm {

// Writes a message's field list in the streaming form (tree-only fields are left out).
class StreamBodyWriter
{
public:
    explicit StreamBodyWriter(QXmlStreamWriter &writer)
        : m_writer(writer)
    {
    }

    template <typename T> void field(const QString &name, const T &value)
    {
        writeElement(m_writer, name, value);
    }
    // Byte fields travel as their UTF-8 text.
    void field(const QString &name, const QByteArray &value)
    {
        writeElement(m_writer, name, QString::fromUtf8(value));
    }
    void filtered(const QString &name, const QString &value)
    {
        writeElement(m_writer, name, value);
    }
    void unsignedLong(const QString &name, quint32 value) { writeElement(m_writer, name, value); }
    template <typename T> void treeOnly(const QString &, const T &) { }
    void lowByte(const QString &name, qint32 value) { writeElement(m_writer, name, value); }
    template <class Item> void list(const QString &name, const QVector<QSharedPointer<Item>> &items)
    {
        writeList(m_writer, name, items);
    }
    template <class Item> void nested(const QSharedPointer<Item> &item) { item->write(m_writer); }
    // A null part is left out.
    template <class Part> void optional(const QSharedPointer<Part> &part)
    {
        if (part)
            part->write(m_writer);
    }

private:
    QXmlStreamWriter &m_writer;
};

} // namespace ofdfnarm
