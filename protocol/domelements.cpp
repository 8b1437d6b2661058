#include "domelements.h"

#include "protocolerror.h"
#include "xmlelements.h"

#include <QTextStream>

namespace ofdfnarm {

namespace {

void appendText(QDomDocument &document, QDomElement &parent, const QString &name,
                const QString &text)
{
    QDomElement element = document.createElement(name);
    element.appendChild(document.createTextNode(text));
    parent.appendChild(element);
}

// The element's text, or a null string when it is missing or empty.
QString elementText(const QDomElement &parent, const QString &name)
{
    const QDomElement element = findFirstElement(parent, name);
    if (element.isNull())
        return QString();
    return element.text();
}

template <typename T, typename Convert>
bool readNumber(const QDomElement &parent, const QString &name, T &value, T defaultValue,
                Convert convert, const char *error)
{
    const QString text = elementText(parent, name);
    if (text.isEmpty()) {
        value = defaultValue;
        return false;
    }
    bool ok = false;
    const auto n = convert(text, &ok);
    if (!ok)
        raiseError(QString::fromUtf8(error));
    value = T(n);
    return true;
}

} // namespace

QDomElement createChild(QDomDocument &document, QDomNode parent, const QString &name)
{
    QDomElement element = document.createElement(name);
    if (parent.isNull())
        document.appendChild(element);
    else
        parent.appendChild(element);
    return element;
}

QDomElement findFirstElement(const QDomElement &parent, const QString &name)
{
    return parent.elementsByTagName(name).item(0).toElement();
}

QDomElement findFirstElement(const QDomDocument &document, const QString &name)
{
    return document.elementsByTagName(name).item(0).toElement();
}

void writeDomElement(QDomDocument &document, QDomElement &parent, const QString &name,
                     const QString &value)
{
    appendText(document, parent, name, value);
}

void writeDomElement(QDomDocument &document, QDomElement &parent, const QString &name, quint8 value)
{
    appendText(document, parent, name, QString::number(uint(value)));
}

void writeDomElement(QDomDocument &document, QDomElement &parent, const QString &name, qint16 value)
{
    appendText(document, parent, name, QString::number(value));
}

void writeDomElement(QDomDocument &document, QDomElement &parent, const QString &name,
                     quint16 value)
{
    appendText(document, parent, name, QString::number(value));
}

void writeDomElement(QDomDocument &document, QDomElement &parent, const QString &name, qint32 value)
{
    appendText(document, parent, name, QString::number(value));
}

void writeDomElement(QDomDocument &document, QDomElement &parent, const QString &name,
                     quint32 value)
{
    appendText(document, parent, name, QString::number(value));
}

void writeDomElement(QDomDocument &document, QDomElement &parent, const QString &name,
                     const QDateTime &value)
{
    appendText(document, parent, name, dateTimeToText(value));
}

void writeDomElement(QDomDocument &document, QDomElement &parent, const QString &name, CMoney value)
{
    appendText(document, parent, name, value.toString());
}

void writeDomElement(QDomDocument &document, QDomElement &parent, const QString &name,
                     CQuantity value)
{
    appendText(document, parent, name, value.toString());
}

bool readDomElement(const QDomElement &parent, const QString &name, QString &value,
                    const QString &defaultValue)
{
    const QString text = elementText(parent, name);
    value = text.isEmpty() ? defaultValue : text;
    return !text.isEmpty();
}

bool readDomFilteredElement(const QDomElement &parent, const QString &name, QString &value,
                            const QString &defaultValue)
{
    const bool found = readDomElement(parent, name, value, defaultValue);
    if (found)
        value = filterControlChars(value);
    return found;
}

bool readDomElement(const QDomElement &parent, const QString &name, quint8 &value,
                    quint8 defaultValue)
{
    return readNumber(
        parent, name, value, defaultValue,
        [](const QString &t, bool *ok) { return t.toUInt(ok, 10); }, "Bad quint8 value");
}

bool readDomElement(const QDomElement &parent, const QString &name, qint16 &value,
                    qint16 defaultValue)
{
    return readNumber(
        parent, name, value, defaultValue,
        [](const QString &t, bool *ok) { return t.toShort(ok, 10); }, "Bad short value");
}

bool readDomElement(const QDomElement &parent, const QString &name, quint16 &value,
                    quint16 defaultValue)
{
    return readNumber(
        parent, name, value, defaultValue,
        [](const QString &t, bool *ok) { return t.toUShort(ok, 10); }, "Bad unsigned short value");
}

bool readDomElement(const QDomElement &parent, const QString &name, qint32 &value,
                    qint32 defaultValue)
{
    return readNumber(
        parent, name, value, defaultValue,
        [](const QString &t, bool *ok) { return t.toInt(ok, 10); }, "Bad int value");
}

bool readDomElement(const QDomElement &parent, const QString &name, quint32 &value,
                    quint32 defaultValue)
{
    return readNumber(
        parent, name, value, defaultValue,
        [](const QString &t, bool *ok) { return t.toUInt(ok, 10); }, "Bad quint32 value");
}

bool readDomElement(const QDomElement &parent, const QString &name, QDateTime &value,
                    const QDateTime &defaultValue)
{
    const QString text = elementText(parent, name);
    value = text.isEmpty() ? defaultValue : dateTimeFromText(text);
    return !text.isEmpty();
}

bool readDomElement(const QDomElement &parent, const QString &name, CMoney &value,
                    CMoney defaultValue)
{
    const QString text = elementText(parent, name);
    if (text.isEmpty()) {
        value = defaultValue;
        return false;
    }
    bool ok = false;
    value = CMoney::fromString(text, &ok);
    if (!ok)
        raiseError(QStringLiteral("Bad money value"));
    return true;
}

bool readDomElement(const QDomElement &parent, const QString &name, CQuantity &value,
                    CQuantity defaultValue)
{
    const QString text = elementText(parent, name);
    if (text.isEmpty()) {
        value = defaultValue;
        return false;
    }
    bool ok = false;
    value = CQuantity::fromString(text, &ok);
    if (!ok)
        raiseError(QStringLiteral("Bad quantity value"));
    return true;
}

QByteArray domToByteArray(const QDomDocument &document)
{
    return document.toByteArray(1);
}

QDomElement parseDomMessage(QDomDocument &document, const QString &text, const QString &tagName,
                            const QString &parseErrorText, const QString &missingTagText)
{
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(text, false, &message, &line, &column))
        raiseError(parseErrorText.arg(message, QString::number(line), QString::number(column)));
    const QDomElement element = findFirstElement(document, tagName);
    if (element.isNull())
        raiseError(missingTagText.arg(tagName));
    return element;
}

} // namespace ofdfnarm
