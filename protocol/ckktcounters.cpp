#include "ckktcounters.h"

#include "domelements.h"
#include "formversion.h"

namespace ofdfnarm {

CKktCounters::CKktCounters(quint8 versionMajor, quint8 versionMinor)
    : CFieldMessage(QStringLiteral("ArmKktCounters"))
    , DomSerializerBase(QStringLiteral("ArmKktCounters"))
    , m_versionMajor(versionMajor)
    , m_versionMinor(versionMinor)
{
}

bool CKktCounters::usesTreeForm() const
{
    return ofdfnarm::usesTreeForm(m_versionMajor, m_versionMinor);
}

void CKktCounters::parseAnswer(const QString &text)
{
    parseVersionedAnswer(
        *this, m_versionMajor, m_versionMinor, text,
        QStringLiteral(
            "Ошибка при разборе команды GetKKTCounters: %1    errorLine = %2, errorColumn = %3"),
        QStringLiteral("Ошибка при разборе команды GetKKTCounters: Отсутствует таг %1"));
}

void CKktCounters::writeDom(QDomDocument &document, QDomElement &element) const
{
    const auto write = [&document, &element](const QString &name, const auto &value) {
        writeDomElement(document, element, name, value);
    };
    visitFields(*this, write);
    visitTreeOnlyFields(*this, write);
}

void CKktCounters::readDom(const QDomElement &element)
{
    const auto read
        = [&element](const QString &name, auto &value) { readDomElement(element, name, value); };
    visitFields(*this, read);
    visitTreeOnlyFields(*this, read);
}

QByteArray CKktCounters::toDomByteArray() const
{
    QDomDocument document;
    QDomElement root = createChild(document, QDomNode(), tagName());
    writeDom(document, root);
    return domToByteArray(document);
}

} // namespace ofdfnarm
