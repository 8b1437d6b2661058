#include "xmlelements.h"

#include "protocolerror.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace ofdfnarm {

// Neither fractions of a second nor a time zone are carried, so a value read back is local time
// with zero milliseconds.
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

namespace {

// An unexpected but well-formed tag is no error to the reader itself, so in that case nothing
// follows the colon.
QString lineAndError(const QXmlStreamReader &reader)
{
    return QStringLiteral("%1 : %2").arg(reader.lineNumber()).arg(reader.errorString());
}

const QString kBadInt = QStringLiteral("Bad int value");
const QString kBadMoney = QStringLiteral("Bad money value");
const QString kBadQuantity = QStringLiteral("Bad quantity value");

} // namespace

QString filterControlChars(const QString &text)
{
    // Static, so the pattern is compiled once. Tab, carriage return and line feed fall in the
    // range too, and each match becomes one space, which keeps the text length.
    static const QRegularExpression controlChars(QStringLiteral("[\\x00-\\x1F]"));
    QString out = text;
    out.replace(controlChars, QStringLiteral(" "));
    return out;
}

QString dateTimeToText(const QDateTime &value)
{
    // A null date becomes an empty element, which dateTimeFromText turns back into a null date.
    return value.isNull() ? QString() : value.toString(kDateTimeFormat);
}

QDateTime dateTimeFromText(const QString &text)
{
    // "yyyy-MM-dd HH:mm:ss" read directly; the format parser, much slower, reads the rest.
    static constexpr char kPattern[] = "dddd-dd-dd dd:dd:dd";
    bool plain = text.size() == int(sizeof kPattern) - 1;
    for (int i = 0; plain && i < text.size(); ++i) {
        const ushort c = text.at(i).unicode();
        plain = kPattern[i] == 'd' ? c >= '0' && c <= '9' : c == ushort(kPattern[i]);
    }
    if (plain) {
        const auto number = [&text](int from, int digits) {
            int value = 0;
            for (int i = from; i < from + digits; ++i)
                value = value * 10 + (text.at(i).unicode() - '0');
            return value;
        };
        const QDate date(number(0, 4), number(5, 2), number(8, 2));
        const QTime time(number(11, 2), number(14, 2), number(17, 2));
        const QDateTime value(date, time);
        if (date.isValid() && time.isValid() && value.isValid())
            return value;
    }
    const QDateTime value = QDateTime::fromString(text, kDateTimeFormat);
    return value.isValid() ? value : QDateTime();
}

void skipWhitespace(QXmlStreamReader &reader)
{
    // Only character tokens made up of white space are passed over. A comment stops the loop, and
    // the caller's check then refuses it.
    while (reader.isWhitespace())
        reader.readNext();
}

void expectStartElement(QXmlStreamReader &reader, const QString &name)
{
    skipWhitespace(reader);
    if (!reader.isStartElement())
        raiseError(
            QStringLiteral("Неверный тэг. Ожидается открывающий (%1)").arg(lineAndError(reader)));
    if (reader.name() != name)
        raiseError(
            QStringLiteral("Неверный открывающий тэг. Ожидается <%1> / Предлагается <%2> (%3)")
                .arg(name, reader.name().toString(), lineAndError(reader)));
    // Steps into the element, so the next call sees its first child or its text.
    reader.readNext();
}

void expectEndElement(QXmlStreamReader &reader, const QString &name)
{
    skipWhitespace(reader);
    if (reader.isEndElement()) {
        if (reader.name() == name) {
            // Steps past the end tag, ready for the next sibling or the parent's end tag.
            reader.readNext();
            return;
        }
        raiseError(QStringLiteral("Неверный закрывающий тэг. Ожидается <%1> (%2)")
                       .arg(name, lineAndError(reader)));
    }
    raiseError(
        QStringLiteral("Неверный тэг. Ожидается закрывающий (%1)").arg(lineAndError(reader)));
}

QString readTextElement(QXmlStreamReader &reader, const QString &name)
{
    skipWhitespace(reader);
    if (reader.name() != name)
        raiseError(QCoreApplication::translate(
                       "ofdfnarm", "Неверный текстовый элемент. Ожидается %1, предлагается: %2")
                       .arg(name, reader.name().toString()));
    // Joins adjacent text and CDATA sections into one string and stops on the end tag, which the
    // following readNext leaves behind. A child element puts the reader into its error state.
    const QString text = reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    reader.readNext();
    return text;
}

void writeElement(QXmlStreamWriter &writer, const QString &name, qint8 value)
{
    writer.writeTextElement(name, QString::number(int(value)));
}

void writeElement(QXmlStreamWriter &writer, const QString &name, quint8 value)
{
    writer.writeTextElement(name, QString::number(uint(value)));
}

void writeElement(QXmlStreamWriter &writer, const QString &name, qint16 value)
{
    writer.writeTextElement(name, QString::number(value));
}

void writeElement(QXmlStreamWriter &writer, const QString &name, quint16 value)
{
    writer.writeTextElement(name, QString::number(value));
}

void writeElement(QXmlStreamWriter &writer, const QString &name, qint32 value)
{
    writer.writeTextElement(name, QString::number(value));
}

void writeElement(QXmlStreamWriter &writer, const QString &name, quint32 value)
{
    writer.writeTextElement(name, QString::number(value));
}

void writeElement(QXmlStreamWriter &writer, const QString &name, bool value)
{
    // The reading side compares with exactly "1", so this spelling must stay; "true" would read
    // back as false.
    writer.writeTextElement(name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void writeElement(QXmlStreamWriter &writer, const QString &name, const QString &value)
{
    writer.writeTextElement(name, value);
}

void writeElement(QXmlStreamWriter &writer, const QString &name, const QDateTime &value)
{
    writer.writeTextElement(name, dateTimeToText(value));
}

void writeElement(QXmlStreamWriter &writer, const QString &name, CMoney value)
{
    writer.writeTextElement(name, value.toString());
}

void writeElement(QXmlStreamWriter &writer, const QString &name, CQuantity value)
{
    writer.writeTextElement(name, value.toString());
}

void readElement(QXmlStreamReader &reader, const QString &name, qint8 &value)
{
    bool ok = false;
    const int n = readTextElement(reader, name).toInt(&ok, 10);
    if (!ok)
        raiseError(kBadInt);
    value = qint8(n);
}

void readElement(QXmlStreamReader &reader, const QString &name, quint8 &value)
{
    bool ok = false;
    const uint n = readTextElement(reader, name).toUInt(&ok, 10);
    if (!ok)
        raiseError(kBadInt);
    value = quint8(n);
}

void readElement(QXmlStreamReader &reader, const QString &name, qint16 &value)
{
    bool ok = false;
    // toShort also fails on numbers outside 16 bits, so 40000 is refused rather than wrapped.
    const short n = readTextElement(reader, name).toShort(&ok, 10);
    if (!ok)
        raiseError(QStringLiteral("Неверное значение тега. Ожидается short."));
    value = n;
}

void readElement(QXmlStreamReader &reader, const QString &name, quint16 &value)
{
    bool ok = false;
    const ushort n = readTextElement(reader, name).toUShort(&ok, 10);
    if (!ok)
        raiseError(QStringLiteral("Неверное значение тега. Ожидается unsigned short."));
    value = n;
}

void readElement(QXmlStreamReader &reader, const QString &name, qint32 &value)
{
    bool ok = false;
    // Base 10 is fixed: "010" is ten and "0x10" is refused.
    const int n = readTextElement(reader, name).toInt(&ok, 10);
    if (!ok)
        raiseError(kBadInt);
    value = n;
}

void readElement(QXmlStreamReader &reader, const QString &name, quint32 &value)
{
    value = readTextElement(reader, name).toUInt(nullptr, 10);
}

// Takes the same types as the quint32 overload of readElement, hence the separate name. It raises
// an error where that one stores 0, for example for an empty element or for 4294967296.
void readULongElement(QXmlStreamReader &reader, const QString &name, quint32 &value)
{
    bool ok = false;
    const uint n = readTextElement(reader, name).toUInt(&ok, 10);
    if (!ok)
        raiseError(QStringLiteral("Неверное значение тега. Ожидается unsigned long."));
    value = n;
}

void readElement(QXmlStreamReader &reader, const QString &name, bool &value)
{
    value = readTextElement(reader, name) == QLatin1String("1");
}

void readElement(QXmlStreamReader &reader, const QString &name, QString &value)
{
    value = readTextElement(reader, name);
}

void readFilteredElement(QXmlStreamReader &reader, const QString &name, QString &value)
{
    // Filtering follows the reader's decoding, so a line feed written as a character reference
    // becomes a space too.
    value = filterControlChars(readTextElement(reader, name));
}

void readElement(QXmlStreamReader &reader, const QString &name, QDateTime &value)
{
    // A malformed date raises no error here; it is stored as null, just like an empty element.
    value = dateTimeFromText(readTextElement(reader, name));
}

// An amount that is not a number is an error, never a silent 0.
void readElement(QXmlStreamReader &reader, const QString &name, CMoney &value)
{
    bool ok = false;
    value = CMoney::fromString(readTextElement(reader, name), &ok);
    if (!ok)
        raiseError(kBadMoney);
}

void readElement(QXmlStreamReader &reader, const QString &name, CQuantity &value)
{
    bool ok = false;
    value = CQuantity::fromString(readTextElement(reader, name), &ok);
    if (!ok)
        raiseError(kBadQuantity);
}

} // namespace ofdfnarm
