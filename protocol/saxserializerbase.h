#pragma once

#include <QByteArray>
#include <QString>

class QXmlStreamReader;
class QXmlStreamWriter;

namespace ofdfnarm {

// Base of every protocol message: an enclosing element and its body, streamed.
class SaxSerializerBase
{
public:
    explicit SaxSerializerBase(const QString &rootName);
    virtual ~SaxSerializerBase();

    QString rootName() const { return m_rootName; }

    virtual void writeBody(QXmlStreamWriter &writer) const;
    virtual void readBody(QXmlStreamReader &reader);

    void write(QXmlStreamWriter &writer) const;
    void read(QXmlStreamReader &reader);

    // UTF-8, no declaration, no indentation.
    QByteArray toByteArray() const;
    void fromString(const QString &text);

protected:
    SaxSerializerBase(const SaxSerializerBase &) = default;
    SaxSerializerBase &operator=(const SaxSerializerBase &) = default;

private:
    QString m_rootName;
};

} // namespace ofdfnarm
