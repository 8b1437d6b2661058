#pragma once

#include "xmlelements.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamWriter>

namespace ofdfnarm {

// Writes the fields of a message body in the order its field list visits them.
class StreamFieldWriter
{
public:
    explicit StreamFieldWriter(QXmlStreamWriter &writer)
        : m_writer(writer)
    {
    }

    template <class T> void operator()(const QString &name, const T &value) const
    {
        writeElement(m_writer, name, value);
    }

    // Byte fields travel as their UTF-8 text.
    void operator()(const QString &name, const QByteArray &value) const
    {
        writeElement(m_writer, name, QString::fromUtf8(value));
    }

    // Filtering applies to reading only.
    void filtered(const QString &name, const QString &value) const
    {
        writeElement(m_writer, name, value);
    }

private:
    QXmlStreamWriter &m_writer;
};

} // namespace ofdfnarm
