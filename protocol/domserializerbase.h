#pragma once

#include <QString>

namespace ofdfnarm {

// Second base of the messages that also have a document-tree form.
class DomSerializerBase
{
public:
    explicit DomSerializerBase(const QString &tagName)
        : m_tagName(tagName)
    {
    }

    QString tagName() const { return m_tagName; }

protected:
    QString m_tagName;
};

} // namespace ofdfnarm
