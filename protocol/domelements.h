#pragma once

#include "cmoney.h"
#include "cquantity.h"

#include <QDateTime>
#include <QDomDocument>
#include <QDomElement>
#include <QSharedPointer>
#include <QString>
#include <QVector>

// Element-level writers and readers of the document-tree form.
namespace ofdfnarm {

// Appends a new element to parent; a null parent means the document itself.
QDomElement createChild(QDomDocument &document, QDomNode parent, const QString &name);

// First descendant of that name in document order, or a null element.
QDomElement findFirstElement(const QDomElement &parent, const QString &name);
QDomElement findFirstElement(const QDomDocument &document, const QString &name);

void writeDomElement(QDomDocument &document, QDomElement &parent, const QString &name,
                     const QString &value);
void writeDomElement(QDomDocument &document, QDomElement &parent, const QString &name,
                     quint8 value);
void writeDomElement(QDomDocument &document, QDomElement &parent, const QString &name,
                     qint16 value);
void writeDomElement(QDomDocument &document, QDomElement &parent, const QString &name,
                     quint16 value);
void writeDomElement(QDomDocument &document, QDomElement &parent, const QString &name,
                     qint32 value);
void writeDomElement(QDomDocument &document, QDomElement &parent, const QString &name,
                     quint32 value);
void writeDomElement(QDomDocument &document, QDomElement &parent, const QString &name,
                     const QDateTime &value);
void writeDomElement(QDomDocument &document, QDomElement &parent, const QString &name,
                     CMoney value);
void writeDomElement(QDomDocument &document, QDomElement &parent, const QString &name,
                     CQuantity value);

// Each reader gives the default and returns false when the element is missing or empty.
bool readDomElement(const QDomElement &parent, const QString &name, QString &value,
                    const QString &defaultValue = QString());
bool readDomFilteredElement(const QDomElement &parent, const QString &name, QString &value,
                            const QString &defaultValue = QString());
bool readDomElement(const QDomElement &parent, const QString &name, quint8 &value,
                    quint8 defaultValue = 0);
bool readDomElement(const QDomElement &parent, const QString &name, qint16 &value,
                    qint16 defaultValue = 0);
bool readDomElement(const QDomElement &parent, const QString &name, quint16 &value,
                    quint16 defaultValue = 0);
bool readDomElement(const QDomElement &parent, const QString &name, qint32 &value,
                    qint32 defaultValue = 0);
bool readDomElement(const QDomElement &parent, const QString &name, quint32 &value,
                    quint32 defaultValue = 0);
bool readDomElement(const QDomElement &parent, const QString &name, QDateTime &value,
                    const QDateTime &defaultValue = QDateTime());
bool readDomElement(const QDomElement &parent, const QString &name, CMoney &value,
                    CMoney defaultValue = CMoney());
bool readDomElement(const QDomElement &parent, const QString &name, CQuantity &value,
                    CQuantity defaultValue = CQuantity());

// The document as UTF-8 text, one space of indentation per level, no declaration.
QByteArray domToByteArray(const QDomDocument &document);

// Parses text and returns the first element named tagName. Raises
// parseErrorText (%1 message, %2 line, %3 column) or missingTagText (%1 tag).
QDomElement parseDomMessage(QDomDocument &document, const QString &text, const QString &tagName,
                            const QString &parseErrorText, const QString &missingTagText);

// Items are written with writeDom(document, element) and read with readDom(element)
// under an element named after the item's tagName().
template <class Item>
void writeDomList(QDomDocument &document, QDomElement &parent, const QString &listName,
                  const QVector<QSharedPointer<Item>> &items)
{
    QDomElement list = createChild(document, parent, listName);
    for (const QSharedPointer<Item> &item : items) {
        QDomElement element = createChild(document, list, item->tagName());
        item->writeDom(document, element);
    }
}

template <class Item>
void readDomList(const QDomElement &parent, const QString &listName,
                 QVector<QSharedPointer<Item>> &items)
{
    items.clear();
    const QDomElement list = findFirstElement(parent, listName);
    if (list.isNull())
        return;
    const QString itemTag = Item().tagName();
    const QDomNodeList nodes = list.elementsByTagName(itemTag);
    for (int i = 0; i < nodes.size(); ++i) {
        QSharedPointer<Item> item(new Item);
        item->readDom(nodes.at(i).toElement());
        items.append(item);
    }
}

} // namespace ofdfnarm
