/*
 * Lets the C++ type of a value select how its element is written and read, through two parallel
 * sets of overloads, and adds templates for lists of shared items. Reading is strictly sequential,
 * so a message must read its elements in the order it writes them. A field of a new type needs an
 * overload in both sets.
 */
#pragma once

#include "cmoney.h"
#include "cquantity.h"

#include <QDateTime>
#include <QSharedPointer>
#include <QString>
#include <QVector>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

// Element-level writers and readers of the streaming form.
namespace ofdfnarm {

// Built during static initialisation of its source file, so static initialisers elsewhere cannot
// count on it being ready.
extern const QString kDateTimeFormat; // "yyyy-MM-dd HH:mm:ss"

QString filterControlChars(const QString &text);
QString dateTimeToText(const QDateTime &value);
QDateTime dateTimeFromText(const QString &text);

void skipWhitespace(QXmlStreamReader &reader);
void expectStartElement(QXmlStreamReader &reader, const QString &name);
void expectEndElement(QXmlStreamReader &reader, const QString &name);
QString readTextElement(QXmlStreamReader &reader, const QString &name);

void writeElement(QXmlStreamWriter &writer, const QString &name, qint8 value);
void writeElement(QXmlStreamWriter &writer, const QString &name, quint8 value);
void writeElement(QXmlStreamWriter &writer, const QString &name, qint16 value);
void writeElement(QXmlStreamWriter &writer, const QString &name, quint16 value);
void writeElement(QXmlStreamWriter &writer, const QString &name, qint32 value);
void writeElement(QXmlStreamWriter &writer, const QString &name, quint32 value);
// A bare string literal passed as the value would land here, because pointer to bool is a standard
// conversion and wins over the conversion to QString. Wrap text in QStringLiteral.
void writeElement(QXmlStreamWriter &writer, const QString &name, bool value);
void writeElement(QXmlStreamWriter &writer, const QString &name, const QString &value);
void writeElement(QXmlStreamWriter &writer, const QString &name, const QDateTime &value);
void writeElement(QXmlStreamWriter &writer, const QString &name, CMoney value);
void writeElement(QXmlStreamWriter &writer, const QString &name, CQuantity value);

// The readers bind a non-const reference, so the variable must have exactly the overload's type;
// an enum has to be read through an integer variable.
void readElement(QXmlStreamReader &reader, const QString &name, qint8 &value);
void readElement(QXmlStreamReader &reader, const QString &name, quint8 &value);
void readElement(QXmlStreamReader &reader, const QString &name, qint16 &value);
void readElement(QXmlStreamReader &reader, const QString &name, quint16 &value);
void readElement(QXmlStreamReader &reader, const QString &name, qint32 &value);
// Unsigned int: text that is not a number reads as 0.
void readElement(QXmlStreamReader &reader, const QString &name, quint32 &value);
void readElement(QXmlStreamReader &reader, const QString &name, bool &value);
void readElement(QXmlStreamReader &reader, const QString &name, QString &value);
void readElement(QXmlStreamReader &reader, const QString &name, QDateTime &value);
void readElement(QXmlStreamReader &reader, const QString &name, CMoney &value);
void readElement(QXmlStreamReader &reader, const QString &name, CQuantity &value);
// Unsigned long: a checked unsigned 32-bit number.
void readULongElement(QXmlStreamReader &reader, const QString &name, quint32 &value);
void readFilteredElement(QXmlStreamReader &reader, const QString &name, QString &value);

// A list element holding each item's own enclosing element.
template <class Item>
void writeList(QXmlStreamWriter &writer, const QString &listName,
               const QVector<QSharedPointer<Item>> &items)
{
    // The list element is written even for an empty vector, because readList requires it. The
    // pointers are dereferenced unchecked and must not be null.
    writer.writeStartElement(listName);
    for (const QSharedPointer<Item> &item : items)
        item->write(writer);
    writer.writeEndElement();
}

// ownerRootName is the root of the message that holds the list.
template <class Item>
void readList(QXmlStreamReader &reader, const QString &listName, const QString &ownerRootName,
              QVector<QSharedPointer<Item>> &items)
{
    // Reading into a used message replaces its items instead of adding to them.
    items.clear();
    expectStartElement(reader, listName);
    for (;;) {
        skipWhitespace(reader);
        // The end of the document or of the owner also ends the loop, so a list without its end
        // tag is reported by expectEndElement below instead of being read as another item.
        if (reader.atEnd()
            || (reader.isEndElement()
                && (reader.name() == listName || reader.name() == ownerRootName)))
            break;
        // Item needs a default constructor and a read that starts on its opening tag and moves
        // past its closing one; without that progress the loop would not end.
        QSharedPointer<Item> item(new Item);
        item->read(reader);
        items.append(item);
        skipWhitespace(reader);
        if (reader.isEndElement() && reader.name() == listName)
            break;
    }
    expectEndElement(reader, listName);
}

} // namespace ofdfnarm
