/*
 * Checks how protocol values travel between XML text and C++ types, in a stream form built on
 * QXmlStreamReader and QXmlStreamWriter and in a tree form built on QDomDocument. Two small
 * fixture types carry the list and structure tests, while readStream and readTree turn a type name
 * from a data row into a call of the matching reader and return the value as text. Rows hold
 * either an expected value or an expected error text, and errorOf yields the text to compare,
 * empty when nothing failed. The last tests compare the date-time text reader and the local clock
 * with Qt's own results while the process's TZ is changed, which is shared state that has to be
 * put back afterwards.
 */
#include "domelements.h"
#include "domserializerbase.h"
#include "localclock.h"
#include "protocolerror.h"
#include "protocoltest.h"
#include "saxserializerbase.h"
#include "xmlelements.h"

#include <QtTest>

#include <ctime>
#include <functional>

using namespace ofdfnarm;

namespace {

// A small list item and its owner, enough to exercise the list functions.
class TestItem : public SaxSerializerBase, public DomSerializerBase
{
public:
    // Both bases get the same name, so the item has the same tag, ArmTestItem, in stream and tree
    // output.
    TestItem()
        : SaxSerializerBase(QStringLiteral("ArmTestItem"))
        , DomSerializerBase(QStringLiteral("ArmTestItem"))
    {
    }
    void writeBody(QXmlStreamWriter &writer) const override
    {
        writeElement(writer, QStringLiteral("Name"), m_name);
        writeElement(writer, QStringLiteral("Price"), m_price);
    }
    // Reads in the order writeBody writes. The stream readers take elements strictly in sequence,
    // so a change of order has to be made in both methods.
    void readBody(QXmlStreamReader &reader) override
    {
        readElement(reader, QStringLiteral("Name"), m_name);
        readElement(reader, QStringLiteral("Price"), m_price);
    }
    void writeDom(QDomDocument &document, QDomElement &element) const
    {
        writeDomElement(document, element, QStringLiteral("Name"), m_name);
        writeDomElement(document, element, QStringLiteral("Price"), m_price);
    }
    // Looks each element up by name below the given one, so unlike readBody it does not walk
    // through the elements in sequence.
    void readDom(const QDomElement &element)
    {
        readDomElement(element, QStringLiteral("Name"), m_name);
        readDomElement(element, QStringLiteral("Price"), m_price);
    }

    QString m_name;
    CMoney m_price;
};

// Puts a list ahead of a plain element, so a list reader that stops too early or too late makes
// the read of Flag fail.
class TestOwner : public SaxSerializerBase
{
public:
    TestOwner()
        : SaxSerializerBase(QStringLiteral("ArmTestOwner"))
    {
    }
    void writeBody(QXmlStreamWriter &writer) const override
    {
        writeList(writer, QStringLiteral("Items"), m_items);
        writeElement(writer, QStringLiteral("Flag"), m_flag);
    }
    // The order Items, then Flag, is part of what structuralErrors checks: its expected messages
    // name the element due at each of these two steps.
    void readBody(QXmlStreamReader &reader) override
    {
        readList(reader, QStringLiteral("Items"), rootName(), m_items);
        readElement(reader, QStringLiteral("Flag"), m_flag);
    }

    QVector<QSharedPointer<TestItem>> m_items;
    // Starts false so that lists() can tell from a true value that the element after the list was
    // really read.
    bool m_flag = false;
};

// Reads <R><E>text</E></R> with the reader of the named type; the value as text.
QString readStream(const QString &type, const QString &text)
{
    // The text goes in as raw markup, not escaped, so rows can pass character references such as
    // &#10; or a whole CDATA section.
    QXmlStreamReader reader(QStringLiteral("<R><E>%1</E></R>").arg(text));
    // The first readNext reports the start of the document, even without an XML declaration; the
    // second reaches the R tag that is checked next.
    reader.readNext();
    reader.readNext();
    expectStartElement(reader, QStringLiteral("R"));
    const QString e = QStringLiteral("E");
    QString out;
    // Each branch declares a variable of the exact type, since that type selects the readElement
    // overload under test. A type name without a branch leaves the result empty.
    if (type == QLatin1String("int8")) {
        qint8 v = 0;
        readElement(reader, e, v);
        out = QString::number(v);
    } else if (type == QLatin1String("uint8")) {
        quint8 v = 0;
        readElement(reader, e, v);
        out = QString::number(v);
    } else if (type == QLatin1String("int16")) {
        qint16 v = 0;
        readElement(reader, e, v);
        out = QString::number(v);
    } else if (type == QLatin1String("uint16")) {
        quint16 v = 0;
        readElement(reader, e, v);
        out = QString::number(v);
    } else if (type == QLatin1String("int32")) {
        qint32 v = 0;
        readElement(reader, e, v);
        out = QString::number(v);
    } else if (type == QLatin1String("uint32")) {
        // Starts at 7 so that the row expecting 0 for "zz" shows the reader storing zero, not
        // leaving the variable alone.
        quint32 v = 7;
        readElement(reader, e, v);
        out = QString::number(v);
    } else if (type == QLatin1String("ulong")) {
        // Uses the same quint32 storage as the branch above but a separately named reader, because
        // the two differ on bad input: "zz" gives 0 there and an error here.
        quint32 v = 0;
        readULongElement(reader, e, v);
        out = QString::number(v);
    } else if (type == QLatin1String("bool")) {
        // Starts true, so the row where the text "true" reads as false proves that the reader
        // overwrote the value.
        bool v = true;
        readElement(reader, e, v);
        out = v ? QStringLiteral("true") : QStringLiteral("false");
    } else if (type == QLatin1String("filtered")) {
        readFilteredElement(reader, e, out);
    } else if (type == QLatin1String("datetime")) {
        // Starts from a real time, so a "null" result can only come from the reader having
        // replaced it with a null date-time.
        QDateTime v = QDateTime::currentDateTime();
        readElement(reader, e, v);
        out = v.isNull() ? QStringLiteral("null") : dateTimeToText(v);
    } else if (type == QLatin1String("money")) {
        CMoney v;
        readElement(reader, e, v);
        out = v.toString();
    } else if (type == QLatin1String("quantity")) {
        CQuantity v;
        readElement(reader, e, v);
        out = v.toString();
    }
    // Confirms that the value reader consumed E up to and including its end tag, leaving the
    // stream at the end of R.
    expectEndElement(reader, QStringLiteral("R"));
    return out;
}

// Reads the tree-form element E below R; "default" when the reader reports none.
QString readTree(const QString &type, const QString &xml)
{
    QDomDocument document;
    // A row whose XML does not parse returns a text that matches no expected value, so a typing
    // mistake in the table shows up as a failed comparison.
    if (!document.setContent(xml))
        return QStringLiteral("bad fixture");
    const QDomElement root = document.documentElement();
    const QString e = QStringLiteral("E");
    bool found = false;
    QString out;
    if (type == QLatin1String("uint8")) {
        // The starting value 9 differs from the default passed below, 5, so the two can be told
        // apart in the result.
        quint8 v = 9;
        found = readDomElement(root, e, v, quint8(5));
        out = QString::number(v);
    } else if (type == QLatin1String("int16")) {
        qint16 v = 9;
        found = readDomElement(root, e, v);
        out = QString::number(v);
    } else if (type == QLatin1String("uint16")) {
        quint16 v = 9;
        found = readDomElement(root, e, v);
        out = QString::number(v);
    } else if (type == QLatin1String("int32")) {
        qint32 v = 9;
        // The explicit default of -1 is what the row with a missing element expects, as "default
        // -1".
        found = readDomElement(root, e, v, -1);
        out = QString::number(v);
    } else if (type == QLatin1String("uint32")) {
        quint32 v = 9;
        found = readDomElement(root, e, v);
        out = QString::number(v);
    } else if (type == QLatin1String("string")) {
        // The result string is read into directly, with "dflt" as the value for a missing element.
        found = readDomElement(root, e, out, QStringLiteral("dflt"));
    } else if (type == QLatin1String("filtered")) {
        found = readDomFilteredElement(root, e, out);
    } else if (type == QLatin1String("datetime")) {
        QDateTime v;
        found = readDomElement(root, e, v);
        out = v.isNull() ? QStringLiteral("null") : dateTimeToText(v);
    } else if (type == QLatin1String("money")) {
        CMoney v(1);
        found = readDomElement(root, e, v);
        out = v.toString();
    } else if (type == QLatin1String("quantity")) {
        CQuantity v(1);
        found = readDomElement(root, e, v);
        out = v.toString();
    }
    // Puts the reader's return value in front of the text, so one column checks both whether the
    // element counted as present and what was stored.
    return (found ? QStringLiteral("found ") : QStringLiteral("default ")) + out;
}

} // namespace

// Qt Test runs the private slots in the order declared and calls a slot ending in _data first to
// fill the table for the slot of the same name. The names of such a pair therefore have to change
// together.
class XmlElementsTest : public QObject
{
    Q_OBJECT

private slots:
    void streamReaders_data();
    void streamReaders();
    void treeReaders_data();
    void treeReaders();
    void writersProduceTableTexts();
    void structuralErrors_data();
    void structuralErrors();
    void lists_data();
    void lists();
    void treeLists();
    void treeMessageErrors();
    void filterControlChars();
    void dateTimesReadAsTheFormatReadsThem();
    void localClockAsTheZoneGivesIt();
};

void XmlElementsTest::streamReaders_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("error");

    // Bytes are not range checked: 255 is 0xFF, whose low eight bits read as a signed byte are -1.
    QTest::newRow("signed byte keeps low bits") << "int8"
                                                << "255"
                                                << "-1"
                                                << "";
    QTest::newRow("signed byte not a number") << "int8"
                                              << "x"
                                              << ""
                                              << "Bad int value";
    // 300 is 256 + 44, so the low eight bits leave 44.
    QTest::newRow("unsigned byte keeps low bits") << "uint8"
                                                  << "300"
                                                  << "44"
                                                  << "";
    // A minus sign is refused for the unsigned byte, although a positive value that is too large
    // wraps.
    QTest::newRow("unsigned byte not a number") << "uint8"
                                                << "-1"
                                                << ""
                                                << "Bad int value";
    QTest::newRow("short") << "int16"
                           << "-32768"
                           << "-32768"
                           << "";
    // One above the largest short, 32767. Unlike the bytes, 16-bit values out of range are an
    // error.
    QTest::newRow("short overflow") << "int16"
                                    << "32768"
                                    << ""
                                    << "Неверное значение тега. Ожидается short.";
    QTest::newRow("unsigned short") << "uint16"
                                    << "65535"
                                    << "65535"
                                    << "";
    QTest::newRow("unsigned short overflow") << "uint16"
                                             << "65536"
                                             << ""
                                             << "Неверное значение тега. Ожидается unsigned short.";
    QTest::newRow("int") << "int32"
                         << "-2147483648"
                         << "-2147483648"
                         << "";
    QTest::newRow("int not a number") << "int32"
                                      << "12a"
                                      << ""
                                      << "Bad int value";
    // The one numeric type here for which text that is no number gives zero without an error; the
    // ulong row below has the same text and expects a failure.
    QTest::newRow("unsigned int not a number reads as zero") << "uint32"
                                                             << "zz"
                                                             << "0"
                                                             << "";
    QTest::newRow("unsigned int") << "uint32"
                                  << "4294967295"
                                  << "4294967295"
                                  << "";
    QTest::newRow("unsigned long") << "ulong"
                                   << "4294967295"
                                   << "4294967295"
                                   << "";
    QTest::newRow("unsigned long not a number")
        << "ulong"
        << "zz"
        << ""
        << "Неверное значение тега. Ожидается unsigned long.";
    QTest::newRow("flag one") << "bool"
                              << "1"
                              << "true"
                              << "";
    // Only the row with "1" gives true; the word "true" gives false and no error.
    QTest::newRow("flag true reads as false") << "bool"
                                              << "true"
                                              << "false"
                                              << "";
    // The tab stands in the text itself and the line feed comes from a character reference; each
    // becomes one space.
    QTest::newRow("filtered string") << "filtered"
                                     << "a\tb&#10;c"
                                     << "a b c"
                                     << "";
    QTest::newRow("date-time") << "datetime"
                               << "2017-08-11 14:03:27"
                               << "2017-08-11 14:03:27"
                               << "";
    // A date-time in another layout is not an error in the stream form, it just reads as null.
    QTest::newRow("date-time with T is null") << "datetime"
                                              << "2017-08-11T14:03:27"
                                              << "null"
                                              << "";
    // Text in a CDATA section counts as the element's text. Money prints two decimals, so the
    // third decimal of 12.345 is dropped.
    QTest::newRow("money from CDATA") << "money"
                                      << "<![CDATA[12.345]]>"
                                      << "12.34"
                                      << "";
    QTest::newRow("quantity") << "quantity"
                              << "12.345"
                              << "12.345"
                              << "";
    // Empty amounts have their own message, different from the one for malformed text. In the tree
    // form an empty money element gives the default instead.
    QTest::newRow("empty money") << "money"
                                 << ""
                                 << ""
                                 << "Введено некорректное значение: пустая строка.";
    QTest::newRow("empty quantity") << "quantity"
                                    << ""
                                    << ""
                                    << "Введено некорректное значение: пустая строка.";
    QTest::newRow("money with two points") << "money"
                                           << "12.3.4"
                                           << ""
                                           << "Bad money value";
    // The leading blank is not trimmed, so it makes the amount malformed.
    QTest::newRow("money with a blank") << "money"
                                        << " 5.00"
                                        << ""
                                        << "Bad money value";
    QTest::newRow("quantity not a number") << "quantity"
                                           << "abc"
                                           << ""
                                           << "Bad quantity value";
}

void XmlElementsTest::streamReaders()
{
    QFETCH(QString, type);
    QFETCH(QString, text);
    QFETCH(QString, value);
    QFETCH(QString, error);

    QString got;
    // When a reader fails, got stays empty and only the error text is compared. An empty error
    // column means the read has to succeed, and then the value is compared too.
    QCOMPARE(errorOf([&] { got = readStream(type, text); }), error);
    if (error.isEmpty())
        QCOMPARE(got, value);
}

void XmlElementsTest::treeReaders_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("error");

    QTest::newRow("missing element gives the default") << "int32"
                                                       << "<R/>"
                                                       << "default -1"
                                                       << "";
    // An empty element counts as absent in the tree form: the reader reports false and stores the
    // default amount.
    QTest::newRow("empty element gives the default") << "money"
                                                     << "<R><E/></R>"
                                                     << "default 0.00"
                                                     << "";
    // The search covers all descendants, not just direct children, so the E inside X wins because
    // it comes first in the document.
    QTest::newRow("first element in document order") << "string"
                                                     << "<R><X><E>deep</E></X><E>top</E></R>"
                                                     << "found deep"
                                                     << "";
    // The element's text includes that of nested elements: "a" and the "c" inside b join to "ac".
    QTest::newRow("text below nested elements is joined") << "string"
                                                          << "<R><E>a<b>c</b></E></R>"
                                                          << "found ac"
                                                          << "";
    QTest::newRow("string default") << "string"
                                    << "<R/>"
                                    << "default dflt"
                                    << "";
    // Wraps as in the stream form, 300 - 256 = 44, but the error in the next row has a different
    // wording from the stream reader's.
    QTest::newRow("unsigned byte keeps low bits") << "uint8"
                                                  << "<R><E>300</E></R>"
                                                  << "found 44"
                                                  << "";
    QTest::newRow("unsigned byte error") << "uint8"
                                         << "<R><E>x</E></R>"
                                         << ""
                                         << "Bad quint8 value";
    QTest::newRow("short error") << "int16"
                                 << "<R><E>40000</E></R>"
                                 << ""
                                 << "Bad short value";
    QTest::newRow("unsigned short error") << "uint16"
                                          << "<R><E>65536</E></R>"
                                          << ""
                                          << "Bad unsigned short value";
    QTest::newRow("int error") << "int32"
                               << "<R><E>1.5</E></R>"
                               << ""
                               << "Bad int value";
    // The stream form reads the same text as 0; the tree form refuses it.
    QTest::newRow("unsigned int error") << "uint32"
                                        << "<R><E>zz</E></R>"
                                        << ""
                                        << "Bad quint32 value";
    QTest::newRow("filtered") << "filtered"
                              << "<R><E>a&#9;b&#13;c</E></R>"
                              << "found a b c"
                              << "";
    QTest::newRow("date-time") << "datetime"
                               << "<R><E>2020-01-02 03:04:05</E></R>"
                               << "found 2020-01-02 03:04:05"
                               << "";
    // The element is there and has text, so the reader reports it found even though the value is
    // null. Callers cannot take true as proof of a usable date-time.
    QTest::newRow("date-time not matching is null") << "datetime"
                                                    << "<R><E>02.01.2020</E></R>"
                                                    << "found null"
                                                    << "";
    QTest::newRow("quantity") << "quantity"
                              << "<R><E>-0.5</E></R>"
                              << "found -0.500"
                              << "";
    // Only a point separates decimals; a comma is refused.
    QTest::newRow("money not a number") << "money"
                                        << "<R><E>1,5</E></R>"
                                        << ""
                                        << "Bad money value";
    QTest::newRow("quantity with two points") << "quantity"
                                              << "<R><E>1.2.3</E></R>"
                                              << ""
                                              << "Bad quantity value";
}

void XmlElementsTest::treeReaders()
{
    QFETCH(QString, type);
    QFETCH(QString, xml);
    QFETCH(QString, value);
    QFETCH(QString, error);

    QString got;
    QCOMPARE(errorOf([&] { got = readTree(type, xml); }), error);
    if (error.isEmpty())
        QCOMPARE(got, value);
}

void XmlElementsTest::writersProduceTableTexts()
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.writeStartElement(QStringLiteral("R"));
    // The casts select the byte overloads, and the expected text shows that these write numbers,
    // not characters.
    writeElement(writer, QStringLiteral("A"), qint8(-1));
    writeElement(writer, QStringLiteral("B"), quint8(255));
    writeElement(writer, QStringLiteral("C"), true);
    // A null date-time still produces its element, with no text in it.
    writeElement(writer, QStringLiteral("D"), QDateTime());
    writeElement(writer, QStringLiteral("E"), QDateTime(QDate(2017, 8, 11), QTime(14, 3, 27)));
    // The raw value counts ten-thousandths: 1234567 is 123.4567, written as 123.45 because further
    // decimals are cut, not rounded. By the same scale the quantity -2500 below is -0.25, written
    // with three decimals as -0.250.
    writeElement(writer, QStringLiteral("F"), CMoney(1234567));
    writeElement(writer, QStringLiteral("G"), CQuantity(-2500));
    writeElement(writer, QStringLiteral("H"), QStringLiteral("<a&b>"));
    writer.writeEndElement();
    // There is no XML declaration because writeStartDocument is never called. Receivers of such
    // text depend on the exact bytes compared here, including <D></D> with both tags.
    QCOMPARE(bytes,
             QByteArray("<R><A>-1</A><B>255</B><C>1</C><D></D><E>2017-08-11 14:03:27</E>"
                        "<F>123.45</F><G>-0.250</G><H>&lt;a&amp;b&gt;</H></R>"));

    QDomDocument document;
    // With a null node as parent, the new element becomes the root of the document.
    QDomElement root = createChild(document, QDomNode(), QStringLiteral("R"));
    QDomElement list = createChild(document, root, QStringLiteral("L"));
    writeDomElement(document, list, QStringLiteral("S"), qint16(-5));
    writeDomElement(document, root, QStringLiteral("T"), QDateTime());
    writeDomElement(document, root, QStringLiteral("M"), CMoney::fromInt(3));
    // The tree form is indented by one space per level and ends with a newline, whereas the stream
    // form above is written without any breaks.
    QCOMPARE(domToByteArray(document),
             QByteArray("<R>\n <L>\n  <S>-5</S>\n </L>\n <T></T>\n <M>3.00</M>\n</R>\n"));
}

void XmlElementsTest::structuralErrors_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("error");

    // In these messages the brackets hold the line number and the XML reader's own error text.
    // That text is empty when the XML is well formed and only its structure is wrong.
    QTest::newRow("wrong start tag")
        << "<ArmTestOwner><Things/></ArmTestOwner>"
        << "Неверный открывающий тэг. Ожидается <Items> / Предлагается <Things> (1 : )";
    QTest::newRow("text where a start tag is expected")
        << "<ArmTestOwner>text</ArmTestOwner>"
        << "Неверный тэг. Ожидается открывающий (1 : )";
    // Items is read without trouble, so the failure arises at Flag. A misplaced text element has
    // its own message, naming the expected and the offered element.
    QTest::newRow("misplaced text element")
        << "<ArmTestOwner><Items/><Other>1</Other></ArmTestOwner>"
        << "Неверный текстовый элемент. Ожидается Flag, предлагается: Other";
    QTest::newRow("extra element before the end tag")
        << "<ArmTestOwner><Items/><Flag>1</Flag><More/></ArmTestOwner>"
        << "Неверный тэг. Ожидается закрывающий (1 : )";
    // Here the XML itself is broken, so the XML reader's message appears after the line number.
    QTest::newRow("truncated document")
        << "<ArmTestOwner><Items/><Flag>1</Flag>"
        << "Неверный тэг. Ожидается закрывающий (1 : Premature end of document.)";
    QTest::newRow("wrong root")
        << "<Other/>"
        << "Неверный открывающий тэг. Ожидается <ArmTestOwner> / Предлагается <Other> (1 : )";
    QTest::newRow("not xml") << "garbage"
                             << "Неверный тэг. Ожидается открывающий (1 : Start tag expected.)";
}

void XmlElementsTest::structuralErrors()
{
    QFETCH(QString, xml);
    QFETCH(QString, error);

    // The owner is built outside the lambda and fromString does the whole read, including the
    // check of the root tag that the last two rows exercise.
    TestOwner owner;
    QCOMPARE(errorOf([&] { owner.fromString(xml); }), error);
}

void XmlElementsTest::lists_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("count");

    // Every row has Flag set to 1, which lists() checks to see that reading went on correctly
    // behind the list.
    QTest::newRow("empty element form")
        << "<ArmTestOwner><Items/><Flag>1</Flag></ArmTestOwner>" << 0;
    QTest::newRow("start and end tag")
        << "<ArmTestOwner><Items></Items><Flag>1</Flag></ArmTestOwner>" << 0;
    // Whitespace between the list's tags must not be taken for an item or for misplaced text.
    QTest::newRow("only whitespace")
        << "<ArmTestOwner><Items>\n  \n</Items><Flag>1</Flag></ArmTestOwner>" << 0;
    QTest::newRow("two items with whitespace")
        << "<ArmTestOwner>\n<Items>\n "
           "<ArmTestItem><Name>a</Name><Price>1.00</Price></ArmTestItem>\n"
           " <ArmTestItem><Name>b</Name><Price>2.50</Price></ArmTestItem>\n</Items>\n<Flag>1</"
           "Flag>\n"
           "</ArmTestOwner>"
        << 2;
}

void XmlElementsTest::lists()
{
    QFETCH(QString, xml);
    QFETCH(int, count);

    TestOwner owner;
    owner.m_items.append(QSharedPointer<TestItem>(new TestItem)); // cleared by the reader
    owner.fromString(xml);
    QCOMPARE(owner.m_items.size(), count);
    QVERIFY(owner.m_flag);

    TestOwner copy;
    // Writes what was read, reads it again and compares the bytes of both, so a value lost in
    // either direction shows up.
    copy.fromString(QString::fromUtf8(owner.toByteArray()));
    QCOMPARE(copy.toByteArray(), owner.toByteArray());
    if (count == 2) {
        QCOMPARE(copy.m_items.at(1)->m_name, QStringLiteral("b"));
        // 2.50 is 25000 ten-thousandths.
        QCOMPARE(copy.m_items.at(1)->m_price, CMoney(25000));
        QCOMPARE(
            owner.toByteArray(),
            QByteArray("<ArmTestOwner><Items><ArmTestItem><Name>a</Name><Price>1.00</Price>"
                       "</ArmTestItem><ArmTestItem><Name>b</Name><Price>2.50</Price></ArmTestItem>"
                       "</Items><Flag>1</Flag></ArmTestOwner>"));
    }
}

void XmlElementsTest::treeLists()
{
    QVector<QSharedPointer<TestItem>> items;
    for (const char *name : {"x", "y"}) {
        QSharedPointer<TestItem> item(new TestItem);
        item->m_name = QString::fromLatin1(name);
        item->m_price = CMoney::fromInt(1);
        items.append(item);
    }
    QDomDocument document;
    QDomElement root = createChild(document, QDomNode(), QStringLiteral("Owner"));
    writeDomList(document, root, QStringLiteral("Items"), items);
    const QByteArray text = domToByteArray(document);
    // Each item stands under its own root name, ArmTestItem, inside the list element, just as in
    // the stream form.
    QCOMPARE(
        text,
        QByteArray("<Owner>\n <Items>\n  <ArmTestItem>\n   <Name>x</Name>\n   <Price>1.00</Price>\n"
                   "  </ArmTestItem>\n  <ArmTestItem>\n   <Name>y</Name>\n   <Price>1.00</Price>\n"
                   "  </ArmTestItem>\n </Items>\n</Owner>\n"));

    QDomDocument parsed;
    // The last two arguments are message templates: the first takes the parser's message, line and
    // column, the second the name of the missing tag. No error is expected here, so bare
    // placeholders are enough.
    const QDomElement owner
        = parseDomMessage(parsed, QString::fromUtf8(text), QStringLiteral("Owner"),
                          QStringLiteral("%1 %2 %3"), QStringLiteral("%1"));
    QVector<QSharedPointer<TestItem>> back;
    readDomList(owner, QStringLiteral("Items"), back);
    QCOMPARE(back.size(), 2);
    QCOMPARE(back.at(1)->m_name, QStringLiteral("y"));

    // back still holds two items at this point, so an empty result shows that a missing list
    // clears the vector instead of leaving old items in it.
    readDomList(owner, QStringLiteral("Missing"), back);
    QVERIFY(back.isEmpty());
}

void XmlElementsTest::treeMessageErrors()
{
    const QString parseError = QStringLiteral(
        "Ошибка при разборе команды Receipt: %1    errorLine = %2, errorColumn = %3");
    const QString missing
        = QStringLiteral("Ошибка при разборе команды Receipt: Отсутствует таг %1");
    QDomDocument document;
    QCOMPARE(
        errorOf([&] {
            // The parser notices the mismatch at the last character of </a>: <a> and <b> fill
            // columns 1 to 6 and the closing tag 7 to 10.
            parseDomMessage(document, QStringLiteral("<a><b></a>"), QStringLiteral("ArmReceipt"),
                            parseError, missing);
        }),
        QStringLiteral(
            "Ошибка при разборе команды Receipt: tag mismatch    errorLine = 1, errorColumn = 10"));
    // Well-formed XML without the wanted element uses the second template, filled with the tag's
    // name.
    QCOMPARE(errorOf([&] {
                 parseDomMessage(document, QStringLiteral("<a><b/></a>"),
                                 QStringLiteral("ArmReceipt"), parseError, missing);
             }),
             QStringLiteral("Ошибка при разборе команды Receipt: Отсутствует таг ArmReceipt"));
    // The wanted element need not be the root; it is found below x as well.
    QVERIFY(!parseDomMessage(document, QStringLiteral("<x><ArmReceipt/></x>"),
                             QStringLiteral("ArmReceipt"), parseError, missing)
                 .isNull());
}

void XmlElementsTest::filterControlChars()
{
    // The function is qualified because this test method has the same name and would hide it.
    QCOMPARE(ofdfnarm::filterControlChars(QStringLiteral("a\tb\nc")), QStringLiteral("a b c"));
    // Each control character becomes a space of its own, so \x01 and \x1f give two. \x7f lies
    // above the replaced range and stays, as do the non-ASCII letters.
    QCOMPARE(ofdfnarm::filterControlChars(QString::fromUtf8("Чек\x01\x1f№ 5\x7f")),
             QString::fromUtf8("Чек  № 5\x7f"));
}

namespace {

// The process's TZ as it was, set again when the test ends.
struct ZoneKept
{
    const QByteArray tz = qgetenv("TZ");
    ~ZoneKept()
    {
        // qgetenv gives a null array for a variable that is not set and an empty one for a
        // variable set to nothing; the two are restored differently.
        if (tz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", tz);
        // Changing the variable is not enough by itself: tzset makes the C library take up the new
        // zone.
        tzset();
    }
};

} // namespace

void XmlElementsTest::dateTimesReadAsTheFormatReadsThem()
{
    // Every text read as QDateTime::fromString reads it with the format, in a zone with a
    // daylight saving gap (02:00 to 03:00 on 31 March 2024) and one without.
    const QStringList texts = {
        QStringLiteral("2024-05-17 09:03:41"),
        QStringLiteral("2024-02-29 23:59:59"),
        QStringLiteral("2023-02-29 10:00:00"),
        QStringLiteral("2024-13-01 10:00:00"),
        QStringLiteral("2024-00-10 10:00:00"),
        QStringLiteral("2024-04-31 10:00:00"),
        QStringLiteral("2024-05-17 24:00:00"),
        QStringLiteral("2024-05-17 23:60:00"),
        QStringLiteral("2024-05-17 23:59:60"),
        QStringLiteral("0000-01-01 00:00:00"),
        QStringLiteral("9999-12-31 23:59:59"),
        QStringLiteral("2024-03-31 02:30:00"),
        QStringLiteral("2024-5-17 09:03:41"),
        QStringLiteral("2024-05-17 9:03:41"),
        QStringLiteral("2024-05-17 09:03:41 "),
        QStringLiteral(" 2024-05-17 09:03:41"),
        QStringLiteral("2024-05-17T09:03:41"),
        QStringLiteral("2024/05/17 09:03:41"),
        QStringLiteral("2024-05-17"),
        QString(),
        QString::fromUtf8("٢٠٢٤-05-17 09:03:41"),
        QStringLiteral("2024-05-17 09:03:4x"),
    };
    const ZoneKept zone;
    for (const char *tz : {"Europe/Berlin", "Europe/Moscow", "UTC"}) {
        qputenv("TZ", tz);
        tzset();
        for (const QString &text : texts) {
            // Qt's result is the reference instead of a fixed list of outcomes, so a time inside
            // the gap, such as 02:30 in Berlin, has to be resolved the way Qt resolves it.
            const QDateTime expected
                = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            const QDateTime read = dateTimeFromText(text);
            // Names the text and zone in the failure message, since all combinations run within
            // one test function.
            const QString what = QStringLiteral("%1 in %2").arg(text, QLatin1String(tz));
            QVERIFY2(read.isValid() == expected.isValid(), qPrintable(what));
            // For texts that Qt refuses, only the refusal is compared.
            if (expected.isValid()) {
                QVERIFY2(read == expected, qPrintable(what));
                // Equality of QDateTime compares instants, so the time spec and the written text
                // are checked separately.
                QCOMPARE(read.timeSpec(), expected.timeSpec());
                QCOMPARE(dateTimeToText(read), dateTimeToText(expected));
            }
        }
    }
}

void XmlElementsTest::localClockAsTheZoneGivesIt()
{
    // Instants a second apart across the spring and autumn changes of a zone with summer
    // time, then across the zone's own change: the wall time and offset are the zone's.
    const ZoneKept zone;
    // A POSIX rule, in which the sign is reversed: CET is one hour ahead of UTC. Summer time runs
    // from the last Sunday in March at 02:00 to the last Sunday in October at 03:00, so both
    // changes fall at 01:00 UTC.
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
    // QCOMPARE returns from the lambda alone, so after a mismatch the loops below carry on with
    // the next instant.
    const auto check = [](qint64 msecs) {
        const QDateTime expected = QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
        const QDateTime read = localDateTime(msecs);
        QCOMPARE(read, expected);
        // In October the wall times from 02:00 to 03:00 occur twice, first at an offset of 7200
        // seconds and then at 3600; the offset tells the two apart.
        QCOMPARE(read.offsetFromUtc(), expected.offsetFromUtc());
        QCOMPARE(read.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                 expected.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    };
    for (const char *change : {"2024-03-31T00:59:00Z", "2024-10-27T00:59:00Z"}) {
        const qint64 at
            = QDateTime::fromString(QLatin1String(change), Qt::ISODate).toMSecsSinceEpoch();
        // Starts 1.5 seconds before 00:59:00 UTC and ends at 01:01:00.500, so it crosses three
        // minute boundaries with the zone change at the middle one. The half second keeps the
        // milliseconds nonzero: in March, 01:59:59.500 is followed by 03:00:00.500.
        for (qint64 msecs = at - 1500; msecs < at + 121000; msecs += 1000)
            check(msecs);
    }
    // Three hours ahead of UTC with no summer time, so the expected wall time of the first instant
    // below is 15:00:30.
    qputenv("TZ", "MSK-3");
    tzset();
    // Minutes cached for the old zone are looked up again once the minute changes.
    const qint64 later = QDateTime::fromString(QStringLiteral("2024-11-01T12:00:30Z"), Qt::ISODate)
                             .toMSecsSinceEpoch();
    check(later);
    check(later + 60000);
}

// Provides a main function with a QCoreApplication, so no display is needed. The moc file is
// included afterwards because a class with Q_OBJECT is defined in this source file, not in a
// header.
QTEST_GUILESS_MAIN(XmlElementsTest)
#include "tst_xmlelements.moc"
