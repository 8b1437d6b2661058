/*
 * Turns a message into a flat list of strings by acting as the visitor of its static visitFields.
 * The constructor runs the whole visit: each callback appends to one shared list, and list items
 * and nested records re-enter the same visitor, so the entries stand in visiting order. A flag is
 * lowered along the way by any money or quantity finer than expected and is not raised again.
 */
#pragma once

#include "cmoney.h"
#include "cquantity.h"
#include "fuzzinput.h"

#include <QByteArray>
#include <QDateTime>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <type_traits>

// A message's fields, its items' and nested records' too, as "name=value" texts that do not
// depend on the message's own writers (line breaks as the XML reader gives them), and whether
// every money holds whole kopecks and every quantity whole thousandths: all that a reader of
// two (three) decimals can give.
class MessageFields
{
public:
    template <class Message> explicit MessageFields(const Message &message)
    {
        Message::visitFields(message, *this);
    }

    QStringList values() const { return m_values; }
    bool wholeFixedPoint() const { return m_whole; }

    void field(const QString &name, const ofdfnarm::CMoney &value)
    {
        // A value() of 12300 keeps the flag and 12345, with 45 left over, lowers it. Once false it
        // stays false.
        m_whole = m_whole && value.value() % 100 == 0;
        add(name, QString::number(value.value()));
    }
    void field(const QString &name, const ofdfnarm::CQuantity &value)
    {
        // Here the step is 10: 1230 passes, 1234 does not.
        m_whole = m_whole && value.value() % 10 == 0;
        add(name, QString::number(value.value()));
    }
    void field(const QString &name, const QString &value) { add(name, xmlLineBreaks(value)); }
    void field(const QString &name, const QByteArray &value)
    {
        // Hex keeps any byte readable in a failure message. Line breaks are evened out first, so
        // 0d0a and 0a both end as 0a.
        add(name, QString::fromLatin1(xmlLineBreaks(value).toHex()));
    }
    void field(const QString &name, const QDateTime &value)
    {
        // Milliseconds since the epoch make the same instant equal whatever zone it is written in.
        add(name,
            value.isValid() ? QString::number(value.toMSecsSinceEpoch()) : QStringLiteral("null"));
    }
    void field(const QString &name, bool value)
    {
        add(name, value ? QStringLiteral("true") : QStringLiteral("false"));
    }
    template <typename T> void field(const QString &name, const T &value)
    {
        // A field type without an overload stops the build here instead of being converted
        // silently.
        static_assert(std::is_integral<T>::value || std::is_enum<T>::value,
                      "a field of a new type");
        // An enum is not "signed" to this trait, so it takes the unsigned branch.
        if constexpr (std::is_signed<T>::value)
            add(name, QString::number(qint64(value)));
        else
            add(name, QString::number(quint64(value)));
    }
    void filtered(const QString &name, const QString &value) { field(name, value); }
    template <typename T> void treeOnly(const QString &name, const T &value) { field(name, value); }
    void lowByte(const QString &name, qint32 value) { field(name, value); }
    void unsignedLong(const QString &name, quint32 value) { field(name, value); }
    template <class Item> void list(const QString &name, const QVector<QSharedPointer<Item>> &items)
    {
        // The count goes first, so an item that moves from one list to the next changes the texts.
        add(name, QString::number(items.size()));
        for (const QSharedPointer<Item> &item : items)
            nested(item);
    }
    template <class Item> void nested(const QSharedPointer<Item> &item)
    {
        if (item)
            Item::visitFields(*item, *this);
        else
            m_values.append(QStringLiteral("(none)"));
    }
    template <class Part> void optional(const QSharedPointer<Part> &part) { nested(part); }

private:
    void add(const QString &name, const QString &value)
    {
        m_values.append(name + QLatin1Char('=') + value);
    }

    QStringList m_values;
    bool m_whole = true;
};
