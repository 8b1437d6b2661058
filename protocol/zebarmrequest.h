#pragma once

#include "saxserializerbase.h"

#include <QDateTime>
#include <QString>

namespace ofdfnarm {

extern const QString kRequestBodyElement; // "RequestBody"
extern const QString kRequestDataElement; // "RequestData"

QString protocolLabel(); // "ZIDOZADIVAV"
QString protocolVersion(); // "10.7"
// A new random identifier: lower-case registry form with braces, 38 characters.
QString newRequestId();

struct ModelZebArmRequest
{
    QString m_protocolLabel;
    QString m_protocolVersion;
    QString m_requestId;
    QDateTime m_dateTime;
    QString m_command;
    QString m_requestData;
};

// The request envelope: header fields and the body carried as CDATA.
class ZebArmRequest : public SaxSerializerBase, public ModelZebArmRequest
{
public:
    ZebArmRequest();

    void setCommandCode(quint32 code) { m_command = QString::number(code); }
    void setBody(const QByteArray &body) { m_requestData = QString::fromUtf8(body); }

    void writeBody(QXmlStreamWriter &writer) const override;
    void readBody(QXmlStreamReader &reader) override;

    // The whole document: declaration, no indentation, one line feed at the end.
    QByteArray toByteArray() const;
    void fromString(const QString &text);
};

} // namespace ofdfnarm
