/*
 * Wraps a message body in its root element when writing and expects that same element when
 * reading. Derived messages override writeBody and readBody; write and read add the enclosing tags
 * around them.
 */
#include "saxserializerbase.h"

#include "xmlelements.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace ofdfnarm {

SaxSerializerBase::SaxSerializerBase(const QString &rootName)
    : m_rootName(rootName)
{
}

SaxSerializerBase::~SaxSerializerBase() = default;

// Empty by default, so a message without fields is just its root element.
void SaxSerializerBase::writeBody(QXmlStreamWriter &) const { }

void SaxSerializerBase::readBody(QXmlStreamReader &) { }

void SaxSerializerBase::write(QXmlStreamWriter &writer) const
{
    writer.writeStartElement(m_rootName);
    writeBody(writer);
    writer.writeEndElement();
}

void SaxSerializerBase::read(QXmlStreamReader &reader)
{
    expectStartElement(reader, m_rootName);
    readBody(reader);
    expectEndElement(reader, m_rootName);
}

QByteArray SaxSerializerBase::toByteArray() const
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    write(writer);
    return bytes;
}

void SaxSerializerBase::fromString(const QString &text)
{
    QXmlStreamReader reader(text);
    // The first step reaches the document start, the second the root element that read expects.
    reader.readNext();
    reader.readNext();
    read(reader);
}

} // namespace ofdfnarm
