#pragma once

#include "saxserializerbase.h"

#include <QString>

namespace ofdfnarm {

extern const QString kResponseBodyElement; // "ResponseBody"
extern const QString kResponseDataElement; // "ResponseData"

struct ModelZebArmResponse
{
    QString m_protocolLabel;
    QString m_protocolVersion;
    QString m_requestId;
    int m_result = 0;
    int m_errorCategory = 0;
    QString m_errorSource;
    int m_errorCode = 0;
    QString m_errorDescription;
    QString m_command;
    QString m_responseData;
};

// The answer envelope: header, result and error fields, the body as CDATA.
class ZebArmResponse : public SaxSerializerBase, public ModelZebArmResponse
{
public:
    ZebArmResponse();

    quint32 commandCode() const { return m_command.toUInt(); }
    void setCommandCode(quint32 code) { m_command = QString::number(code); }
    void setBody(const QByteArray &body) { m_responseData = QString::fromUtf8(body); }

    void writeBody(QXmlStreamWriter &writer) const override;
    void readBody(QXmlStreamReader &reader) override;

    // The whole document: declaration, no indentation, one line feed at the end.
    QByteArray toByteArray() const;
    void fromString(const QString &text);
};

} // namespace ofdfnarm
