#pragma once

#include "cfieldlisttreemessage.h"
#include "formversion.h"

#include <QByteArray>
#include <QString>

namespace ofdfnarm {

// A field-list message whose form follows the format version: the tree form above
// format 10.4, the streaming form up to it.
template <class Derived> class CFormatMessage : public CFieldListTreeMessage<Derived>
{
public:
    quint8 formatMajor() const { return m_formatMajor; }
    quint8 formatMinor() const { return m_formatMinor; }

    QByteArray buildBody() const { return buildVersionedBody(*this, m_formatMajor, m_formatMinor); }

    // Tree-form errors name the command: "Ошибка при разборе команды <command>: ...".
    void parseAnswer(const QString &text)
    {
        const QString prefix
            = QStringLiteral("Ошибка при разборе команды ") + m_commandName + QStringLiteral(": ");
        parseVersionedAnswer(*this, m_formatMajor, m_formatMinor, text,
                             prefix + QStringLiteral("%1    errorLine = %2, errorColumn = %3"),
                             prefix + QStringLiteral("Отсутствует таг %1"));
    }

protected:
    CFormatMessage(const QString &rootName, const QString &commandName, quint8 formatMajor,
                   quint8 formatMinor)
        : CFieldListTreeMessage<Derived>(rootName)
        , m_commandName(commandName)
        , m_formatMajor(formatMajor)
        , m_formatMinor(formatMinor)
    {
    }

private:
    QString m_commandName;
    quint8 m_formatMajor;
    quint8 m_formatMinor;
};

} // namespace ofdfnarm
