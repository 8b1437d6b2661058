#include "zebarmrequest.h"

#include "localclock.h"
#include "xmlelements.h"

#include <QUuid>

namespace ofdfnarm {

const QString kRequestBodyElement = QStringLiteral("RequestBody");
const QString kRequestDataElement = QStringLiteral("RequestData");

QString protocolLabel()
{
    return QStringLiteral("ZIDOZADIVAV");
}

QString protocolVersion()
{
    return QStringLiteral("%1.%2").arg(10).arg(7);
}

QString newRequestId()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toLower();
}

ZebArmRequest::ZebArmRequest()
    : SaxSerializerBase(QStringLiteral("ArmRequest"))
{
    m_protocolLabel = protocolLabel();
    m_protocolVersion = protocolVersion();
    m_requestId = newRequestId();
    m_dateTime = localDateTimeNow();
}

void ZebArmRequest::writeBody(QXmlStreamWriter &writer) const
{
    writer.writeStartElement(kRequestBodyElement);
    writeElement(writer, QStringLiteral("ProtocolLabel"), m_protocolLabel);
    writeElement(writer, QStringLiteral("ProtocolVersion"), m_protocolVersion);
    writeElement(writer, QStringLiteral("RequestId"), m_requestId);
    writeElement(writer, QStringLiteral("DateTime"), m_dateTime);
    writeElement(writer, QStringLiteral("Command"), m_command);
    writer.writeEndElement();
    writer.writeStartElement(kRequestDataElement);
    // Qt splits a "]]>" inside the payload over two CDATA sections, and readTextElement joins them
    // again, so a payload may itself contain CDATA.
    writer.writeCDATA(m_requestData);
    writer.writeEndElement();
}

void ZebArmRequest::readBody(QXmlStreamReader &reader)
{
    expectStartElement(reader, kRequestBodyElement);
    // Parsed values replace those set by the constructor. Label and version are stored without
    // being compared with this program's own.
    readElement(reader, QStringLiteral("ProtocolLabel"), m_protocolLabel);
    readElement(reader, QStringLiteral("ProtocolVersion"), m_protocolVersion);
    readElement(reader, QStringLiteral("RequestId"), m_requestId);
    readElement(reader, QStringLiteral("DateTime"), m_dateTime);
    readElement(reader, QStringLiteral("Command"), m_command);
    expectEndElement(reader, kRequestBodyElement);
    // Takes both tags of the data element itself, so no expect calls surround it.
    m_requestData = readTextElement(reader, kRequestDataElement);
}

QByteArray ZebArmRequest::toByteArray() const
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.writeStartDocument(QStringLiteral("1.0"));
    write(writer);
    writer.writeEndDocument();
    return bytes;
}

void ZebArmRequest::fromString(const QString &text)
{
    QXmlStreamReader reader(text);
    // The first readNext reports the start of the document, with or without an XML declaration;
    // the second moves on towards the root element.
    reader.readNext();
    skipWhitespace(reader);
    reader.readNext();
    read(reader);
}

} // namespace ofdfnarm
