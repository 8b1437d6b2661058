/*
 * Turns an XML body into JSON or into an ordered list of name and text pairs, and writes such a
 * list back as XML. Both readers go to the root element with readRootStart() and carry on from
 * there with the same stream reader. toJson() recurses through nested elements, while flatFields()
 * takes the root's direct children and flattens what lies below them. Malformed XML ends in a
 * std::runtime_error with the parser's message, line and column.
 */
#include "bodyfields.h"

#include <QJsonArray>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <stdexcept>

namespace bodyfields {

namespace {

[[noreturn]] void fail(const QXmlStreamReader &reader)
{
    throw std::runtime_error(QStringLiteral("%1 (%2:%3)")
                                 .arg(reader.errorString())
                                 .arg(reader.lineNumber())
                                 .arg(reader.columnNumber())
                                 .toStdString());
}

void readRootStart(QXmlStreamReader &reader)
{
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            return;
    }
    if (reader.hasError())
        fail(reader);
    throw std::runtime_error("empty body");
}

// The current start element's content; the reader ends on its end element.
QJsonValue readElement(QXmlStreamReader &reader)
{
    QJsonObject object;
    QString text;
    bool hasChildren = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            hasChildren = true;
            const QString name = reader.name().toString();
            const QJsonValue value = readElement(reader);
            // A repeated name becomes an array at its second occurrence: "1", then ["1","2"]. A
            // single one stays a plain value.
            if (!object.contains(name)) {
                object.insert(name, value);
            } else {
                QJsonArray array = object.value(name).isArray() ? object.value(name).toArray()
                                                                : QJsonArray {object.value(name)};
                array.append(value);
                object.insert(name, array);
            }
            break;
        }
        case QXmlStreamReader::Characters:
            text += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            // Text beside child elements is dropped. An element without children gives its text,
            // which is empty for an empty element.
            if (hasChildren)
                return object;
            return text;
        default:
            break;
        }
    }
    fail(reader);
}

} // namespace

QJsonObject toJson(const QString &xml)
{
    if (xml.trimmed().isEmpty())
        return QJsonObject();
    QXmlStreamReader reader(xml);
    readRootStart(reader);
    const QJsonValue value = readElement(reader);
    // A root that holds only text also gives an empty object.
    return value.isObject() ? value.toObject() : QJsonObject();
}

QList<Field> flatFields(const QString &xml, QString *rootName)
{
    QXmlStreamReader reader(xml);
    readRootStart(reader);
    *rootName = reader.name().toString();
    QList<Field> fields;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // Copied first, because readElementText() moves the reader to the child's end element.
            // The next end element seen here is therefore the root's.
            const QString name = reader.name().toString();
            fields.append({name, reader.readElementText(QXmlStreamReader::IncludeChildElements)});
        } else if (token == QXmlStreamReader::EndElement) {
            return fields;
        }
    }
    fail(reader);
}

QString flatXml(const QString &rootName, const QList<Field> &fields)
{
    QString xml;
    QXmlStreamWriter writer(&xml);
    writer.writeStartElement(rootName);
    for (const Field &field : fields)
        writer.writeTextElement(field.first, field.second);
    writer.writeEndElement();
    return xml;
}

} // namespace bodyfields
