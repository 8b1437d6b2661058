/*
 * Checks the settings message in both directions: a CSettings object written out as XML text, and
 * XML text read back into one. The tests treat the message as a kind number, m_Cs, plus one record
 * slot per kind, and the number decides which slot is written or read. Table slots supply kinds,
 * texts and expected errors, and the slot of the matching name builds a new CSettings for each
 * row, so rows share no state. Malformed answers are followed by checks on what the object holds
 * after the failure. The last test covers ownership of the records rather than their text.
 */
#include "csettings.h"
#include "protocolerror.h"
#include "protocoltest.h"

#include <QtTest>

#include <functional>

using namespace ofdfnarm;

using SettingsFiller = std::function<void(CSettings &)>;
// Qt Test stores column values by metatype, so the function type has to be declared before
// addColumn and QFETCH can carry it. The macro specialises a Qt template and therefore must stay
// at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(SettingsFiller)

namespace {

// Gives the text of a record that nobody has touched, taken from a newly built message. The result
// of record() is dereferenced without a check, so kind must lie between 0 and kSettingsKindCount -
// 1; recordSlots() shows that other values give null.
QByteArray defaultRecord(int kind)
{
    return CSettings().record(kind)->toByteArray();
}

// Wraps a record in the message envelope with no whitespace between elements, because the results
// are compared byte for byte. With kind 13 and an empty record it gives
// "<Settings><CurrentSettings>13</CurrentSettings></Settings>".
QByteArray settingsText(int kind, const QByteArray &record)
{
    return "<Settings><CurrentSettings>" + QByteArray::number(kind) + "</CurrentSettings>" + record
        + "</Settings>";
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs each one once per row of the
// slot with the same name plus _data. Renaming one of a pair without the other breaks that link;
// recordSlots() has no table and runs once.
class SettingsMessagesTest : public QObject
{
    Q_OBJECT

private slots:
    void kindText_data();
    void kindText();
    void kindRoundTrip_data();
    void kindRoundTrip();
    void readRequest_data();
    void readRequest();
    void answers_data();
    void answers();
    void answerFixtures_data();
    void answerFixtures();
    void recordSlots();
};

// Has one row for each kind from 0 to 12. The fill function sets fields directly and expected is
// the full message that must result. kindRoundTrip() uses the same rows, so a new row must give
// its record at least one value that differs from the default.
void SettingsMessagesTest::kindText_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<SettingsFiller>("fill");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("0 proxy")
        << int(CS_PROXY) << SettingsFiller([](CSettings &s) {
               auto r = s.record<CProxySettings>();
               r->m_type = 1;
               r->m_hostName = QStringLiteral("proxy.local");
               // 65535 is the largest value an unsigned short holds, so this is the upper edge of
               // the accepted range; answers_data() covers 70000 and -1, which are refused.
               r->m_port = 65535;
               r->m_user = QStringLiteral("ivanov");
               // The three markup characters must be escaped on writing, giving p&lt;&amp;&gt;w,
               // and turned back on reading in the round trip.
               r->m_password = QStringLiteral("p<&>w");
           })
        << settingsText(0,
                        "<ProxySettings><Type>1</Type><HostName>proxy.local</HostName>"
                        "<Port>65535</Port><User>ivanov</User><Password>p&lt;&amp;&gt;w</Password>"
                        "</ProxySettings>");
    QTest::newRow("1 network")
        << int(CS_NETWORK) << SettingsFiller([](CSettings &s) {
               auto r = s.record<CNetworkSettings>();
               r->m_type = 1;
               r->m_ip = QStringLiteral("192.168.1.20");
               r->m_mask = QStringLiteral("255.255.255.0");
               r->m_gate = QStringLiteral("192.168.1.1");
               r->m_dns1 = QStringLiteral("8.8.8.8");
               r->m_dns2 = QStringLiteral("1.1.1.1");
           })
        << settingsText(1,
                        "<NetworkSettings><Type>1</Type><IP>192.168.1.20</IP>"
                        "<Mask>255.255.255.0</Mask><Gate>192.168.1.1</Gate><Dns1>8.8.8.8</Dns1>"
                        "<Dns2>1.1.1.1</Dns2></NetworkSettings>");
    QTest::newRow("2 printer")
        << int(CS_PRINTER) << SettingsFiller([](CSettings &s) {
               auto r = s.record<CPrinterSettings>();
               r->m_paperWidth = 255;
               // Boolean fields appear in the text as 1, not as a word.
               r->m_compactPrint = true;
               r->m_narrowWidth = true;
           })
        << settingsText(
               2,
               "<PrinterSettings><PaperWidth>255</PaperWidth><CompactPrint>1</CompactPrint>"
               "<NarrowWidth>1</NarrowWidth></PrinterSettings>");
    QTest::newRow("3 KKT")
        << int(CS_KKT) << SettingsFiller([](CSettings &s) {
               // The number is kept as a string, so its leading zeros survive; a numeric field
               // would lose them.
               s.record<CKKTSettings>()->m_kktFactoryNumber = QStringLiteral("0010020012345678");
           })
        << settingsText(3,
                        "<KKTSettings><KKTFactoryNumber>0010020012345678</KKTFactoryNumber>"
                        "</KKTSettings>");
    QTest::newRow("4 RS232") << int(CS_RS232) << SettingsFiller([](CSettings &s) {
        s.record<CRS232Settings>()->m_rs232PPPSetup = true;
    }) << settingsText(4, "<RS232Settings><RS232PPPSetup>1</RS232PPPSetup></RS232Settings>");
    QTest::newRow("5 registration number")
        << int(CS_KKT_REG_NUM) << SettingsFiller([](CSettings &s) {
               s.record<CKKTRegNum>()->m_kktRegistrationNumber = QStringLiteral("0000000001034567");
           })
        << settingsText(5,
                        "<KKTRegNum><KKTRegistrationNumber>0000000001034567</KKTRegistrationNumber>"
                        "</KKTRegNum>");
    QTest::newRow("6 customer display") << int(CS_CD) << SettingsFiller([](CSettings &s) {
        auto r = s.record<CCDSettings>();
        r->m_cdType = 1;
        r->m_useCD = true;
    }) << settingsText(6, "<CDSettings><CDType>1</CDType><UseCD>1</UseCD></CDSettings>");
    QTest::newRow("7 print design") << int(CS_PRINTDESIGN) << SettingsFiller([](CSettings &s) {
        s.record<CPrintDesignSettings>()->m_printMode = 2;
    }) << settingsText(7, "<PrintDesign><PrintMode>2</PrintMode></PrintDesign>");
    QTest::newRow("8 log level") << int(CS_LOGLEVEL) << SettingsFiller([](CSettings &s) {
        s.record<CLogLevelSettings>()->m_logLevel = 4;
    }) << settingsText(8, "<Log><LogLevel>4</LogLevel></Log>");
    QTest::newRow("9 COM port")
        << int(CS_COMPORT) << SettingsFiller([](CSettings &s) {
               auto r = s.record<CCOMPortSettings>();
               r->m_baudrate = 115200;
               r->m_databits = 7;
               r->m_parity = 3;
               r->m_stopbits = 2;
               // A negative value shows that this field is written and read with its sign.
               r->m_flowcontrol = -1;
           })
        << settingsText(
               9,
               "<COMPort><Baudrate>115200</Baudrate><Databits>7</Databits><Parity>3</Parity>"
               "<Stopbits>2</Stopbits><Flowcontrol>-1</Flowcontrol></COMPort>");
    // The line break inside the element must come through unchanged, and the Cyrillic text is
    // compared as UTF-8 bytes, hence the toUtf8() on the expected side.
    QTest::newRow("10 printer header")
        << int(CS_PRINTER_HEADER) << SettingsFiller([](CSettings &s) {
               s.record<CPrinterHeaderSettings>()->m_cliche
                   = QStringLiteral("ООО Ромашка\nг. Москва");
           })
        << settingsText(10,
                        QStringLiteral("<PrinterHeader><cliche>ООО Ромашка\nг. Москва</cliche>"
                                       "</PrinterHeader>")
                            .toUtf8());
    QTest::newRow("11 item free string")
        << int(CS_ITEM_FREE_STRING) << SettingsFiller([](CSettings &s) {
               s.record<CItemFreeStringSettings>()->m_useItemFreeString = true;
           })
        << settingsText(
               11, "<ItemFreeString><useItemFreeString>1</useItemFreeString></ItemFreeString>");
    QTest::newRow("12 item cut mode") << int(CS_ITEM_CUT_MODE) << SettingsFiller([](CSettings &s) {
        s.record<CItemCutModeSettings>()->m_cutMode = 1;
    }) << settingsText(12, "<ItemCutMode><CutMode>1</CutMode></ItemCutMode>");
}

void SettingsMessagesTest::kindText()
{
    QFETCH(int, kind);
    QFETCH(SettingsFiller, fill);
    QFETCH(QByteArray, expected);

    CSettings settings;
    // The kind must be set as well as the record: fill only changes a slot, while m_Cs selects the
    // slot that toByteArray() writes.
    settings.m_Cs = kind;
    fill(settings);
    QCOMPARE(settings.toByteArray(), expected);
}

void SettingsMessagesTest::kindRoundTrip_data()
{
    // The fill column comes along with the shared table, but the round trip does not fetch it and
    // starts from the expected text alone.
    kindText_data();
}

// Reads the expected text into a default message and writes it again, so a field lost or altered
// in either direction changes the final bytes.
void SettingsMessagesTest::kindRoundTrip()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, expected);

    CSettings settings;
    settings.fromString(QString::fromUtf8(expected));
    QCOMPARE(settings.m_Cs, kind);
    QCOMPARE(settings.toByteArray(), expected);
    // Every filled record differs from its default, so the reader took each field.
    QVERIFY(settings.record(kind)->toByteArray() != defaultRecord(kind));
    // The remaining slots must still match their defaults, which catches a reader that stores the
    // record under a wrong kind as well.
    for (int other = 0; other < kSettingsKindCount; ++other) {
        if (other != kind)
            QCOMPARE(settings.record(other)->toByteArray(), defaultRecord(other));
    }
}

// Covers messages built from a kind number only. The chosen record is written in full with its
// defaults: numbers as 0 and empty strings as an opening and closing tag, not left out.
void SettingsMessagesTest::readRequest_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("kind 12 with its default record")
        << 12 << settingsText(12, "<ItemCutMode><CutMode>0</CutMode></ItemCutMode>");
    QTest::newRow("kind 3 with an empty factory number")
        << 3 << settingsText(3, "<KKTSettings><KKTFactoryNumber></KKTFactoryNumber></KKTSettings>");
    QTest::newRow("kind 0 with an empty proxy record")
        << 0
        << settingsText(
               0,
               "<ProxySettings><Type>0</Type><HostName></HostName><Port>0</Port><User></User>"
               "<Password></Password></ProxySettings>");
    // A kind outside the known range is still written in CurrentSettings, but no record element
    // follows it.
    QTest::newRow("kind 13 writes no record") << 13 << settingsText(13, QByteArray());
    QTest::newRow("negative kind writes no record") << -1 << settingsText(-1, QByteArray());
}

void SettingsMessagesTest::readRequest()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, expected);

    QCOMPARE(CSettings(kind).toByteArray(), expected);
}

// An empty error means the text must be read without complaint. The kind column is the value of
// m_Cs afterwards, even when reading failed, and defaultKinds names the slots that must still
// equal their defaults. An empty list makes no claim about any slot, as in the rows that fail
// partway through a proxy record.
void SettingsMessagesTest::answers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<int>>("defaultKinds");

    // Only the port varies between the rows that use this template; arg() puts it in place of %1.
    const QString proxy
        = QStringLiteral("<ProxySettings><Type>1</Type><HostName>h</HostName><Port>%1</Port>"
                         "<User></User><Password></Password></ProxySettings>");
    const QString notClosed = QStringLiteral("Неверный тэг. Ожидается закрывающий (1 : )");

    QTest::newRow("kind 9 without a record keeps the default")
        << QStringLiteral("<Settings><CurrentSettings>9</CurrentSettings></Settings>") << QString()
        << 9 << QList<int> {9};
    // The kind number, not the element name, decides what is read. With kind 1 the proxy element
    // is not accepted, m_Cs is already 1 when the error comes, and slots 0 and 1 both stay at
    // their defaults.
    QTest::newRow("kind 1 carrying a proxy record")
        << QStringLiteral("<Settings><CurrentSettings>1</CurrentSettings>") + proxy.arg(8080)
            + "</Settings>"
        << notClosed << 1 << QList<int> {0, 1};
    QTest::newRow("kind 13 alone")
        << QStringLiteral("<Settings><CurrentSettings>13</CurrentSettings></Settings>") << QString()
        << 13 << QList<int> {};
    // Kind 13 has no record to read, so the closing Settings tag must come next and the extra
    // element is an error. Slot 12 stays at its default although the element carries that slot's
    // name.
    QTest::newRow("kind 13 followed by a record") << QStringLiteral(
        "<Settings><CurrentSettings>13</CurrentSettings><ItemCutMode><CutMode>1</CutMode>"
        "</ItemCutMode></Settings>") << notClosed << 13
                                                  << QList<int> {12};
    QTest::newRow("kind not a number")
        << QStringLiteral("<Settings><CurrentSettings>proxy</CurrentSettings></Settings>")
        << QStringLiteral("Bad int value") << 0 << QList<int> {0};
    QTest::newRow("CurrentSettings missing")
        << QStringLiteral("<Settings>") + proxy.arg(1) + "</Settings>"
        << QStringLiteral(
               "Неверный текстовый элемент. Ожидается CurrentSettings, предлагается: ProxySettings")
        << 0 << QList<int> {0};
    // Elements are read in a fixed order: after Type the reader expects HostName, so meeting Port
    // stops it.
    QTest::newRow("record elements out of order")
        << QStringLiteral(
               "<Settings><CurrentSettings>0</CurrentSettings><ProxySettings><Type>1</Type>"
               "<Port>1</Port></ProxySettings></Settings>")
        << QStringLiteral("Неверный текстовый элемент. Ожидается HostName, предлагается: Port") << 0
        << QList<int> {};
    // 70000 is above 65535 and must be reported, not wrapped to 4464.
    QTest::newRow("proxy port 70000")
        << QStringLiteral("<Settings><CurrentSettings>0</CurrentSettings>") + proxy.arg(70000)
            + "</Settings>"
        << QStringLiteral("Неверное значение тега. Ожидается unsigned short.") << 0
        << QList<int> {};
    QTest::newRow("negative proxy port")
        << QStringLiteral("<Settings><CurrentSettings>0</CurrentSettings>") + proxy.arg(-1)
            + "</Settings>"
        << QStringLiteral("Неверное значение тега. Ожидается unsigned short.") << 0
        << QList<int> {};
    // Dns2 is missing, so the reader meets the closing NetworkSettings tag in its place and names
    // that tag in the error.
    QTest::newRow("record cut short")
        << QStringLiteral(
               "<Settings><CurrentSettings>1</CurrentSettings><NetworkSettings><Type>0</Type>"
               "<IP>a</IP><Mask>b</Mask><Gate>c</Gate><Dns1>d</Dns1></NetworkSettings></Settings>")
        << QStringLiteral(
               "Неверный текстовый элемент. Ожидается Dns2, предлагается: NetworkSettings")
        << 1 << QList<int> {0};
}

void SettingsMessagesTest::answers()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    QFETCH(int, kind);
    QFETCH(QList<int>, defaultKinds);

    CSettings settings;
    // The lambda captures settings by reference, so the object outlives a failed read and its
    // state can be checked below.
    QCOMPARE(errorOf([&] { settings.fromString(text); }), error);
    QCOMPARE(settings.m_Cs, kind);
    for (int k : defaultKinds)
        QCOMPARE(settings.record(k)->toByteArray(), defaultRecord(k));
}

// The record column holds the compact text the writer should give after the file is read, without
// the envelope. It is not a copy of the file, so the file's own layout does not enter the
// comparison.
void SettingsMessagesTest::answerFixtures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("record");

    QTest::newRow("factory number, indented")
        << QStringLiteral("settings_kkt_answer.xml") << 3
        << QByteArray(
               "<KKTSettings><KKTFactoryNumber>0010020012345678</KKTFactoryNumber></KKTSettings>");
    QTest::newRow("HTTP proxy with authentication")
        << QStringLiteral("settings_proxy_answer.xml") << 0
        << QByteArray(
               "<ProxySettings><Type>3</Type><HostName>proxy.shop.local</HostName><Port>3128</Port>"
               "<User>kassa</User><Password>s3cr&amp;t</Password></ProxySettings>");
    QTest::newRow("COM port, one line")
        << QStringLiteral("settings_comport_answer.xml") << 9
        << QByteArray("<COMPort><Baudrate>115200</Baudrate><Databits>8</Databits><Parity>0</Parity>"
                      "<Stopbits>1</Stopbits><Flowcontrol>1</Flowcontrol></COMPort>");
    // Quotation marks in the text are written back as &quot; and the line break between the two
    // header lines is kept.
    QTest::newRow("header lines in CDATA")
        << QStringLiteral("settings_header_answer.xml") << 10
        << QStringLiteral(
               "<PrinterHeader><cliche>ООО &quot;Ромашка&quot;\nг. Москва, ул. Лесная, 5</cliche>"
               "</PrinterHeader>")
               .toUtf8();
}

void SettingsMessagesTest::answerFixtures()
{
    QFETCH(QString, file);
    QFETCH(int, kind);
    QFETCH(QByteArray, record);

    CSettings settings;
    settings.fromString(fixture(file));
    QCOMPARE(settings.m_Cs, kind);
    QCOMPARE(settings.record(kind)->toByteArray(), record);
}

void SettingsMessagesTest::recordSlots()
{
    CSettings first;
    CSettings second;
    for (int kind = 0; kind < kSettingsKindCount; ++kind) {
        QVERIFY(first.record(kind));
        QVERIFY(first.record(kind) != second.record(kind)); // each message owns its records
    }
    // One past the last kind and -1 are the nearest values outside the range on either side; both
    // give a null pointer, so callers with an unchecked kind must test the result.
    QVERIFY(!first.record(kSettingsKindCount));
    QVERIFY(!first.record(-1));

    first.record<CCOMPortSettings>()->m_baudrate = 9600;
    QCOMPARE(second.record<CCOMPortSettings>()->m_baudrate, 0);
    QCOMPARE(first.record(CS_COMPORT)->rootName(), QStringLiteral("COMPort"));

    // An answer replaces the slot's object; the typed view follows it.
    const QSharedPointer<CCOMPortSettings> before = first.record<CCOMPortSettings>();
    // Here before still shares ownership of the old record, so that object outlives the
    // replacement and keeps 9600 while the slot now gives 115200. Code that holds a record across
    // fromString() must fetch it again to see the new values.
    first.fromString(fixture(QStringLiteral("settings_comport_answer.xml")));
    QVERIFY(first.record<CCOMPortSettings>() != before);
    QCOMPARE(first.record<CCOMPortSettings>()->m_baudrate, 115200);
    QCOMPARE(before->m_baudrate, 9600);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included after
// the class because Q_OBJECT is used in a source file, not in a header.
QTEST_GUILESS_MAIN(SettingsMessagesTest)
#include "tst_settingsmessages.moc"
