/*
 * Builds and parses the answer envelope, which places result and error fields between the request
 * id and the command and carries the payload as CDATA in a second element. Both directions list
 * the elements in the same order, and reading fails on a missing or misplaced one. toByteArray
 * wraps the body in a document; fromString undoes that.
 */
#include "zebarmresponse.h"

#include "xmlelements.h"
#include "zebarmrequest.h"

namespace ofdfnarm {

const QString kResponseBodyElement = QStringLiteral("ResponseBody");
const QString kResponseDataElement = QStringLiteral("ResponseData");

ZebArmResponse::ZebArmResponse()
    : SaxSerializerBase(QStringLiteral("ArmResponse"))
{
    // The request id stays empty here, unlike in a request, which makes its own; the code that
    // answers has to fill it in.
    m_protocolLabel = protocolLabel();
    m_protocolVersion = protocolVersion();
}

void ZebArmResponse::writeBody(QXmlStreamWriter &writer) const
{
    writer.writeStartElement(kResponseBodyElement);
    writeElement(writer, QStringLiteral("ProtocolLabel"), m_protocolLabel);
    writeElement(writer, QStringLiteral("ProtocolVersion"), m_protocolVersion);
    writeElement(writer, QStringLiteral("RequestId"), m_requestId);
    // The casts select the qint32 overload, so the numbers travel as plain decimal text, negative
    // ones with their sign.
    writeElement(writer, QStringLiteral("Result"), qint32(m_result));
    writeElement(writer, QStringLiteral("ErrorCategory"), qint32(m_errorCategory));
    writeElement(writer, QStringLiteral("ErrorSource"), m_errorSource);
    writeElement(writer, QStringLiteral("ErrorCode"), qint32(m_errorCode));
    writeElement(writer, QStringLiteral("ErrorDescription"), m_errorDescription);
    writeElement(writer, QStringLiteral("Command"), m_command);
    writer.writeEndElement();
    writer.writeStartElement(kResponseDataElement);
    writer.writeCDATA(m_responseData);
    writer.writeEndElement();
}

void ZebArmResponse::readBody(QXmlStreamReader &reader)
{
    // Fields are stored as they are read, so an error part way leaves the earlier ones already
    // replaced.
    expectStartElement(reader, kResponseBodyElement);
    readElement(reader, QStringLiteral("ProtocolLabel"), m_protocolLabel);
    readElement(reader, QStringLiteral("ProtocolVersion"), m_protocolVersion);
    readElement(reader, QStringLiteral("RequestId"), m_requestId);
    readElement(reader, QStringLiteral("Result"), m_result);
    readElement(reader, QStringLiteral("ErrorCategory"), m_errorCategory);
    readElement(reader, QStringLiteral("ErrorSource"), m_errorSource);
    readElement(reader, QStringLiteral("ErrorCode"), m_errorCode);
    readElement(reader, QStringLiteral("ErrorDescription"), m_errorDescription);
    readElement(reader, QStringLiteral("Command"), m_command);
    expectEndElement(reader, kResponseBodyElement);
    // This element follows the closed header as a sibling, so it is read only after the header's
    // end tag has been taken.
    m_responseData = readTextElement(reader, kResponseDataElement);
}

QByteArray ZebArmResponse::toByteArray() const
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.writeStartDocument(QStringLiteral("1.0"));
    write(writer);
    writer.writeEndDocument();
    return bytes;
}

void ZebArmResponse::fromString(const QString &text)
{
    QXmlStreamReader reader(text);
    reader.readNext();
    skipWhitespace(reader);
    reader.readNext();
    // The root tags are checked here around readBody, so the closing root tag must follow the data
    // element directly, with at most white space between.
    expectStartElement(reader, rootName());
    readBody(reader);
    expectEndElement(reader, rootName());
}

} // namespace ofdfnarm
