#pragma once

#include "xmlelements.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

namespace ofdfnarm {

// Reads the fields of a message body in the order its field list visits them;
// every element is required, in that order.
class StreamFieldReader
{
public:
    explicit StreamFieldReader(QXmlStreamReader &reader)
        : m_reader(reader)
    {
    }

    template <class T> void operator()(const QString &name, T &value) const
    {
        readElement(m_reader, name, value);
    }

    // Byte fields: the element text is appended as UTF-8.
    void operator()(const QString &name, QByteArray &value) const
    {
        value.append(readTextElement(m_reader, name).toUtf8());
    }

    // Control characters become spaces.
    void filtered(const QString &name, QString &value) const
    {
        readFilteredElement(m_reader, name, value);
    }

private:
    QXmlStreamReader &m_reader;
};

} // namespace ofdfnarm
