/*
 * Compares message objects with their XML text in both directions, using one base-class pointer
 * type so that a single test body can serve unlike messages. A filled object is written and
 * compared with a literal; the same literal is then read into an empty object and written again,
 * so a value stored in the wrong place shows up as a text difference. Further tables hold inputs
 * that are accepted with a changed value, inputs that must raise an error, and answers kept in
 * data files. The uploader gets separate checks, because its hex text and its checksum have to
 * stay in step.
 */
#include "ccashdrawer.h"
#include "ccustomerdisplay.h"
#include "cfnclose.h"
#include "cgetdatetime.h"
#include "cgetdocument.h"
#include "cmoneyoperation.h"
#include "cnonfiscaldoc.h"
#include "cofdconfirmation.h"
#include "cregistration.h"
#include "cregistrationreport.h"
#include "csetdatetime.h"
#include "csettlementreport.h"
#include "cshiftclose.h"
#include "cshiftopen.h"
#include "cuploader.h"
#include "cxreport.h"
#include "protocolerror.h"

#include <QtTest>

#include <functional>

using namespace ofdfnarm;

using MessagePtr = QSharedPointer<SaxSerializerBase>;
// Needed so that Qt Test can keep the pointer in a table column; addColumn and QFETCH look the
// type up in the meta-type system.
Q_DECLARE_METATYPE(MessagePtr)

namespace {

// Month, day, hour, minute and second all have different values, so exchanged parts show up in
// 2026-12-18 09:30:15. There are no milliseconds, since the XML form stops at seconds.
const QDateTime kTime(QDate(2026, 12, 18), QTime(9, 30, 15));

// Builds a message and hands it out as the base pointer, the exact type of the table columns.
// Without a fill function the object stays as its constructor left it, which is what the reading
// tests start from.
template <class Message> MessagePtr make(const std::function<void(Message &)> &fill = {})
{
    QSharedPointer<Message> message(new Message);
    // Calling an empty std::function throws std::bad_function_call, so the default argument has to
    // be tested for first.
    if (fill)
        fill(*message);
    return message;
}

// CShiftClose is built here with a constructor argument, which make() has no way to pass.
// withReport decides whether the body has the two report texts as elements 14 and 15, and an
// object that reads a body must be built with the flag that fits it. filled sets both texts in
// either case, so the 13-element row also shows that they are left out of the output when the flag
// is false.
MessagePtr makeShiftClose(bool withReport, bool filled)
{
    QSharedPointer<CShiftClose> m(new CShiftClose(withReport));
    if (filled) {
        m->m_fiscalDocNumber = 131;
        // 4000000000 is above 2147483647, and 65535 is the top of an unsigned short, so storing
        // either one in a signed type of the same width would change the text.
        m->m_fiscalSign = 4000000000u;
        m->m_shiftNumber = 65535;
        m->m_ofdQueueLegth = 2;
        m->m_ofdFirstQueueDocDateTime = QDateTime(QDate(2026, 12, 17), QTime(20, 41, 13));
        m->m_receiptsCount = 11;
        m->m_fiscalDocCount = 13;
        // The four flags alternate and give 1 0 1 0 in the XML, so exchanging two neighbours
        // changes the text.
        m->m_ofdLongWait = true;
        m->m_fnNeedChange = false;
        m->m_fnOwerflow = true;
        m->m_fnExhausted = false;
        m->m_userLoginName = QStringLiteral("Петрова");
        m->m_dateTime = kTime;
        m->m_headerReport = QStringLiteral("Шапка");
        m->m_footerReport = QStringLiteral("Подвал");
    }
    return m;
}

// Element order is part of the expectation, and so is the spelling: the queue date tag starts with
// OFDfirst here, while the settlement report has OFDFirst.
const QString kShiftClose13 = QStringLiteral(
    "<ArmShiftClose><FiscalDocNumber>131</FiscalDocNumber><FiscalSign>4000000000</FiscalSign>"
    "<ShiftNumber>65535</ShiftNumber><OFDQueueLegth>2</OFDQueueLegth>"
    "<OFDfirstQueueDocDateTime>2026-12-17 20:41:13</OFDfirstQueueDocDateTime>"
    "<ReceiptsCount>11</ReceiptsCount><FiscalDocCount>13</FiscalDocCount>"
    "<OFDLongWait>1</OFDLongWait><FNNeedChange>0</FNNeedChange><FNOwerflow>1</FNOwerflow>"
    "<FNExhausted>0</FNExhausted><UserLoginName>Петрова</UserLoginName>"
    "<DateTime>2026-12-18 09:30:15</DateTime></ArmShiftClose>");

// Derived from kShiftClose13 by putting the two texts before the closing tag. It must stay below
// that constant, because these objects are initialised from top to bottom. The QString copy is
// needed since replace() edits the string in place and kShiftClose13 is const.
const QString kShiftClose15
    = QString(kShiftClose13)
          .replace(QStringLiteral("</ArmShiftClose>"),
                   QStringLiteral("<HeaderReport>Шапка</HeaderReport><FooterReport>Подвал</"
                                  "FooterReport></ArmShiftClose>"));

const QString kShiftOpen = QStringLiteral(
    "<ArmShiftOpen><FiscalDocNumber>118</FiscalDocNumber><FiscalSign>2938571046</FiscalSign>"
    "<ShiftNumber>17</ShiftNumber><UserLoginName>Петрова А.В.</UserLoginName>"
    "<DateTime>2026-12-18 09:30:15</DateTime></ArmShiftOpen>");

const QString kRegistration = QStringLiteral(
    "<ArmRegistration><UserLoginName>Иванов</UserLoginName><Reason>-56</Reason>"
    "<DateTime>2026-12-18 09:30:15</DateTime>"
    "<EnterpriseName>ООО &quot;Ромашка &amp; Ко&quot;</EnterpriseName>"
    "<Address>Лесная, 5</Address><INN>7701234567</INN>"
    "<KKTRegistrationNumber>0000000001012345</KKTRegistrationNumber>"
    "<TaxingScheme>255</TaxingScheme><AutonomousMode>1</AutonomousMode><Service>0</Service>"
    "<Encription>1</Encription><InternetMode>0</InternetMode><OFD_INN>7704211201</OFD_INN>"
    "<CheckUrl1>nalog.gov.ru</CheckUrl1><CheckUrl2>&lt;none&gt;</CheckUrl2>"
    "<OFDHost>10.0.0.1</OFDHost><OFDPort>-7777</OFDPort><FiscalDocNumber>4294967295</"
    "FiscalDocNumber>"
    "<FiscalSign>9</FiscalSign></ArmRegistration>");

// 311 is 0x0137, the checksum of the four characters 00ff and not of the two bytes they stand for.
// The number must not occur elsewhere in the text, since one lenient row replaces each 311 it
// finds.
const QString kUploaderPart = QStringLiteral(
    "<ArmUploader><part_number>2</part_number><data_part>00ff</data_part><checksum>311</checksum>"
    "<parts_counter>4</parts_counter><file_name>fw.bin</file_name></ArmUploader>");

// Takes the text by value, so the shared constants stay as they are, and changes every match. When
// from isn't found the text comes back unchanged without a warning, and a row would then feed the
// ordinary body to its test.
QString replaced(QString text, const QString &from, const QString &to)
{
    return text.replace(from, to);
}

} // namespace

// Bodies of the shift, report, registration and service messages.
class ServiceMessagesTest : public QObject
{
    Q_OBJECT

private slots:
    void writeBody_data();
    void writeBody();
    void readBackWritesTheSame_data();
    void readBackWritesTheSame();
    void lenientValues_data();
    void lenientValues();
    void readErrors_data();
    void readErrors();
    void uploaderPart_data();
    void uploaderPart();
    void uploaderChecksumIsX25();
    void fixtures_data();
    void fixtures();
    void downloadedPartDecodes();
};

// Serves two tests: writeBody() uses filled and xml, readBackWritesTheSame() uses fresh and xml.
// In a new row, fresh must be an empty object of the same class as filled, and the three values
// must follow the column order.
void ServiceMessagesTest::writeBody_data()
{
    QTest::addColumn<MessagePtr>("filled");
    QTest::addColumn<MessagePtr>("fresh");
    QTest::addColumn<QString>("xml");

    QTest::newRow("shift open") << make<CShiftOpen>([](CShiftOpen &m) {
        m.m_fiscalDocNumber = 118;
        m.m_fiscalSign = 2938571046u;
        m.m_shiftNumber = 17;
        m.m_userLoginName = QStringLiteral("Петрова А.В.");
        m.m_dateTime = kTime;
    }) << make<CShiftOpen>() << kShiftOpen;

    // Both objects get the same constructor flag; otherwise the 13-element text would be read by
    // an object that expects 15.
    QTest::newRow("shift close without report: 13 elements")
        << makeShiftClose(false, true) << makeShiftClose(false, false) << kShiftClose13;
    QTest::newRow("shift close with report: 15 elements")
        << makeShiftClose(true, true) << makeShiftClose(true, false) << kShiftClose15;

    QTest::newRow("X report")
        << make<CXReport>([](CXReport &m) {
               m.m_userLoginName = QStringLiteral("Кассир");
               m.m_dateTime = kTime;
               m.m_headerReport = QStringLiteral("H");
               m.m_footerReport = QStringLiteral("F");
           })
        << make<CXReport>()
        << QStringLiteral("<ArmCXReport><UserLoginName>Кассир</UserLoginName>"
                          "<DateTime>2026-12-18 09:30:15</DateTime><HeaderReport>H</HeaderReport>"
                          "<FooterReport>F</FooterReport></ArmCXReport>");

    QTest::newRow("cash withdrawal")
        << make<CMoneyOperation>([](CMoneyOperation &m) {
               m.m_userLoginName = QStringLiteral("Кассир");
               m.m_dateTime = kTime;
               m.m_moneyOperationType = 2;
               m.m_headerText = QStringLiteral("Изъятие");
               // Amounts count ten-thousandths, so 12345600 is written as 1234.56.
               m.m_cashSumm = CMoney(12345600);
               m.m_footer = QStringLiteral("Конец");
           })
        << make<CMoneyOperation>()
        << QStringLiteral("<ArmMoneyOperation><UserLoginName>Кассир</UserLoginName>"
                          "<DateTime>2026-12-18 09:30:15</DateTime>"
                          "<MoneyOperationType>2</MoneyOperationType>"
                          "<HeaderText>Изъятие</HeaderText><CashSumm>1234.56</CashSumm>"
                          "<Footer>Конец</Footer></ArmMoneyOperation>");

    QTest::newRow("settlement report")
        << make<CSettlementReport>([](CSettlementReport &m) {
               m.m_userLoginName = QStringLiteral("Кассир");
               m.m_dateTime = kTime;
               m.m_fiscalDocNumber = 125;
               m.m_fiscalSign = 3141592653u;
               m.m_shiftNumber = 17;
               m.m_ofdQueueLegth = 3;
               // A date unlike kTime keeps the two date fields apart, and its one-digit parts show
               // the zero padding: 2026-01-02 03:04:05.
               m.m_ofdFirstQueueDocDateTime = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
               m.m_ofdFirstQueueDocNumber = 122;
           })
        << make<CSettlementReport>()
        << QStringLiteral("<ArmSettlementReport><UserLoginName>Кассир</UserLoginName>"
                          "<DateTime>2026-12-18 09:30:15</DateTime>"
                          "<FiscalDocNumber>125</FiscalDocNumber>"
                          "<FiscalSign>3141592653</FiscalSign><ShiftNumber>17</ShiftNumber>"
                          "<OFDQueueLegth>3</OFDQueueLegth>"
                          "<OFDFirstQueueDocDateTime>2026-01-02 03:04:05</OFDFirstQueueDocDateTime>"
                          "<OFDFirstQueueDocNumber>122</OFDFirstQueueDocNumber>"
                          "</ArmSettlementReport>");

    QTest::newRow("OFD confirmation")
        << make<COFDConfirmation>([](COFDConfirmation &m) {
               m.m_fiscalDocNumber = 122;
               m.m_ofdConfirmation = QStringLiteral("1A2B3C");
               m.m_ofdConfirmationDateTime = kTime;
               m.m_ofdInn = QStringLiteral("7704211201");
           })
        << make<COFDConfirmation>()
        << QStringLiteral("<ArmOFDConfirmation><FiscalDocNumber>122</FiscalDocNumber>"
                          "<OFDConfirmation>1A2B3C</OFDConfirmation>"
                          "<OFDConfirmationDateTime>2026-12-18 09:30:15</OFDConfirmationDateTime>"
                          "<OFD_INN>7704211201</OFD_INN></ArmOFDConfirmation>");

    QTest::newRow("document by number")
        << make<CGetDocument>([](CGetDocument &m) { m.m_fiscalDocNumber = 42; })
        << make<CGetDocument>()
        << QStringLiteral("<ArmGetDocument><FiscalDocNumber>42</FiscalDocNumber>"
                          "</ArmGetDocument>");

    QTest::newRow("registration, markup escaped, reason as signed byte")
        << make<CRegistration>([](CRegistration &m) {
               m.m_userLoginName = QStringLiteral("Иванов");
               // A signed byte holds -128 to 127, so a larger code appears in the XML as a
               // negative number; the lenient table has the case of 200.
               m.m_reason = qint8(-56);
               m.m_dateTime = kTime;
               m.m_enterpriseName = QStringLiteral("ООО \"Ромашка & Ко\"");
               m.m_address = QStringLiteral("Лесная, 5");
               m.m_inn = QStringLiteral("7701234567");
               m.m_kktRegistrationNumber = QStringLiteral("0000000001012345");
               m.m_taxingScheme = 255;
               m.m_autonomousMode = true;
               m.m_service = false;
               m.m_encription = true;
               m.m_internetMode = false;
               m.m_ofdInn = QStringLiteral("7704211201");
               m.m_checkUrl1 = QStringLiteral("nalog.gov.ru");
               m.m_checkUrl2 = QStringLiteral("<none>");
               m.m_ofdHost = QStringLiteral("10.0.0.1");
               m.m_ofdPort = -7777;
               m.m_fiscalDocNumber = 4294967295u;
               m.m_fiscalSign = 9;
           })
        << make<CRegistration>() << kRegistration;

    // Here filled is an untouched object too, so the row pins what the constructor sets: numbers
    // and flags are written as 0, while texts and the null time become empty elements rather than
    // being left out.
    QTest::newRow("registration parameters request: constructor values")
        << make<CRegistration>() << make<CRegistration>()
        << QStringLiteral(
               "<ArmRegistration><UserLoginName></UserLoginName><Reason>0</Reason>"
               "<DateTime></DateTime><EnterpriseName></EnterpriseName><Address></Address>"
               "<INN></INN><KKTRegistrationNumber></KKTRegistrationNumber>"
               "<TaxingScheme>0</TaxingScheme><AutonomousMode>0</AutonomousMode>"
               "<Service>0</Service><Encription>0</Encription><InternetMode>0</InternetMode>"
               "<OFD_INN></OFD_INN><CheckUrl1></CheckUrl1><CheckUrl2></CheckUrl2>"
               "<OFDHost></OFDHost><OFDPort>0</OFDPort><FiscalDocNumber>0</FiscalDocNumber>"
               "<FiscalSign>0</FiscalSign></ArmRegistration>");

    QTest::newRow("registration report")
        << make<CRegistrationReport>([](CRegistrationReport &m) {
               m.m_registrationNum = 3;
               m.m_dateTime = kTime;
               m.m_fiscalDocNumber = 7;
               m.m_fiscalSign = 8;
           })
        << make<CRegistrationReport>()
        << QStringLiteral("<ArmRegistrationReport><RegistrationNum>3</RegistrationNum>"
                          "<DateTime>2026-12-18 09:30:15</DateTime>"
                          "<FiscalDocNumber>7</FiscalDocNumber><FiscalSign>8</FiscalSign>"
                          "</ArmRegistrationReport>");

    QTest::newRow("FN close") << make<CFNClose>([](CFNClose &m) {
        m.m_userLoginName = QStringLiteral("Кассир");
        m.m_dateTime = kTime;
        // Number and sign get different values so that exchanging them can't go unnoticed.
        m.m_fiscalDocNumber = 200;
        m.m_fiscalSign = 300;
    }) << make<CFNClose>()
                              << QStringLiteral("<ArmFNClose><UserLoginName>Кассир</UserLoginName>"
                                                "<DateTime>2026-12-18 09:30:15</DateTime>"
                                                "<FiscalDocNumber>200</FiscalDocNumber>"
                                                "<FiscalSign>300</FiscalSign></ArmFNClose>");

    // The two clock messages differ only in the root name.
    QTest::newRow("get date-time")
        << make<CGetDateTime>([](CGetDateTime &m) { m.m_dateTime = kTime; }) << make<CGetDateTime>()
        << QStringLiteral(
               "<ArmGetDateTime><DateTime>2026-12-18 09:30:15</DateTime></ArmGetDateTime>");
    QTest::newRow("set date-time")
        << make<CSetDateTime>([](CSetDateTime &m) { m.m_dateTime = kTime; }) << make<CSetDateTime>()
        << QStringLiteral(
               "<ArmCSetDateTime><DateTime>2026-12-18 09:30:15</DateTime></ArmCSetDateTime>");
    // The element is still written, with nothing in it, and reading it back gives a null time
    // again rather than an error.
    QTest::newRow("set date-time, null time written empty")
        << make<CSetDateTime>() << make<CSetDateTime>()
        << QStringLiteral("<ArmCSetDateTime><DateTime></DateTime></ArmCSetDateTime>");

    // Unlike the cashier name, whose line breaks turn into blanks on reading, this text must pass
    // unchanged in both directions.
    QTest::newRow("non-fiscal text keeps its line breaks")
        << make<CNonFiscalDoc>(
               [](CNonFiscalDoc &m) { m.m_nonFiscalText = QStringLiteral("А\nБ\nВ"); })
        << make<CNonFiscalDoc>()
        << QStringLiteral(
               "<ArmNonFiscalDoc><NonFiscalText>А\nБ\nВ</NonFiscalText></ArmNonFiscalDoc>");

    QTest::newRow("customer display")
        << make<CCustomerDisplay>(
               [](CCustomerDisplay &m) { m.m_displayText = QStringLiteral("Итого 5.00"); })
        << make<CCustomerDisplay>()
        << QStringLiteral(
               "<ArmCustomerDisplay><DisplayText>Итого 5.00</DisplayText></ArmCustomerDisplay>");

    QTest::newRow("cash drawer open")
        << make<CCashDrawer>([](CCashDrawer &m) { m.m_isOpen = true; }) << make<CCashDrawer>()
        << QStringLiteral("<ArmCashDrawer><IsOpen>1</IsOpen></ArmCashDrawer>");

    QTest::newRow("uploader part") << make<CUploader>([](CUploader &m) {
        m.m_partNumber = 2;
        // The checksum isn't set by hand: setPartBytes() stores the hex text and works out the 311
        // expected in kUploaderPart.
        m.setPartBytes(QByteArray::fromHex("00ff"));
        m.m_partsCounter = 4;
        m.m_fileName = QStringLiteral("fw.bin");
    }) << make<CUploader>() << kUploaderPart;

    // The part number starts at -1, so an object that was never filled differs from one holding
    // part 0, the number used in the firmware fixture. Checksum 0 agrees with the checksum of
    // empty data.
    QTest::newRow("uploader without data: part -1, empty data")
        << make<CUploader>() << make<CUploader>()
        << QStringLiteral(
               "<ArmUploader><part_number>-1</part_number><data_part></data_part>"
               "<checksum>0</checksum><parts_counter>0</parts_counter><file_name></file_name>"
               "</ArmUploader>");
}

void ServiceMessagesTest::writeBody()
{
    QFETCH(MessagePtr, filled);
    QFETCH(QString, xml);

    // The bytes are decoded as UTF-8 so that both sides of QCOMPARE are QString.
    QCOMPARE(QString::fromUtf8(filled->toByteArray()), xml);
}

void ServiceMessagesTest::readBackWritesTheSame_data()
{
    // Running the table again builds new objects, so nothing is carried over from the other test.
    writeBody_data();
}

// Every field read lands where the writer took it from.
void ServiceMessagesTest::readBackWritesTheSame()
{
    QFETCH(MessagePtr, fresh);
    QFETCH(QString, xml);

    // Comparing the written text instead of the fields lets one body cover unlike classes. Two
    // fields exchanged in both reader and writer would still pass here; writeBody() catches that,
    // since its rows set the fields by name.
    fresh->fromString(xml);
    QCOMPARE(QString::fromUtf8(fresh->toByteArray()), xml);
}

// Inputs that are read without an error but don't come back as they were sent. The written column
// shows what the object stored in place of the original value.
void ServiceMessagesTest::lenientValues_data()
{
    QTest::addColumn<MessagePtr>("fresh");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("written");

    // No error is raised, so a damaged number can't be told from a real 0. The signed int and
    // unsigned short fields in readErrors_data() are stricter.
    QTest::newRow("unsigned int that is not a number reads as 0")
        << make<CGetDocument>()
        << QStringLiteral("<ArmGetDocument><FiscalDocNumber>12a</FiscalDocNumber></ArmGetDocument>")
        << QStringLiteral("<ArmGetDocument><FiscalDocNumber>0</FiscalDocNumber></ArmGetDocument>");
    // The value lands in a signed byte: 200 - 256 = -56. Text that isn't a number at all is an
    // error for this field.
    QTest::newRow("reason 200 is written back as -56")
        << make<CRegistration>()
        << replaced(kRegistration, QStringLiteral("<Reason>-56</Reason>"),
                    QStringLiteral("<Reason>200</Reason>"))
        << kRegistration;
    // 300 - 256 = 44. Nothing reports the overflow, in contrast to the unsigned short fields,
    // which reject 65536.
    QTest::newRow("unsigned byte keeps its low 8 bits")
        << make<CRegistrationReport>()
        << QStringLiteral(
               "<ArmRegistrationReport><RegistrationNum>300</RegistrationNum><DateTime></DateTime>"
               "<FiscalDocNumber>0</FiscalDocNumber><FiscalSign>0</FiscalSign></"
               "ArmRegistrationReport>")
        << QStringLiteral(
               "<ArmRegistrationReport><RegistrationNum>44</RegistrationNum><DateTime></DateTime>"
               "<FiscalDocNumber>0</FiscalDocNumber><FiscalSign>0</FiscalSign></"
               "ArmRegistrationReport>");
    // The form with T raises no error but loses the time, so the element is written back empty.
    QTest::newRow("date-time with T reads as null")
        << make<CGetDateTime>()
        << QStringLiteral(
               "<ArmGetDateTime><DateTime>2026-12-18T09:30:15</DateTime></ArmGetDateTime>")
        << QStringLiteral("<ArmGetDateTime><DateTime></DateTime></ArmGetDateTime>");
    QTest::newRow("date-time without seconds reads as null")
        << make<CSetDateTime>()
        << QStringLiteral(
               "<ArmCSetDateTime><DateTime>2026-12-18 09:30</DateTime></ArmCSetDateTime>")
        << QStringLiteral("<ArmCSetDateTime><DateTime></DateTime></ArmCSetDateTime>");
    // The word true doesn't count as set; the 1 that the writer produces does.
    QTest::newRow("flag true reads as false")
        << make<CCashDrawer>()
        << QStringLiteral("<ArmCashDrawer><IsOpen>true</IsOpen></ArmCashDrawer>")
        << QStringLiteral("<ArmCashDrawer><IsOpen>0</IsOpen></ArmCashDrawer>");
    // In the cashier name the tab and the line break each become one blank, while header and
    // footer keep theirs, so the layout of the report texts survives.
    QTest::newRow("cashier filtered, report texts kept")
        << make<CXReport>()
        << QStringLiteral(
               "<ArmCXReport><UserLoginName>А\tБ\nВ</UserLoginName><DateTime></DateTime>"
               "<HeaderReport>a\tb</HeaderReport><FooterReport>c\nd</FooterReport></ArmCXReport>")
        << QStringLiteral(
               "<ArmCXReport><UserLoginName>А Б В</UserLoginName><DateTime></DateTime>"
               "<HeaderReport>a\tb</HeaderReport><FooterReport>c\nd</FooterReport></ArmCXReport>");
    // Two values are given a tab. In the address it becomes a blank, which restores the text of
    // kRegistration; the host keeps its tab, so the expected text differs from kRegistration only
    // there.
    QTest::newRow("registration texts filtered, OFD host kept")
        << make<CRegistration>()
        << replaced(
               replaced(kRegistration, QStringLiteral("Лесная, 5"), QStringLiteral("Лесная,\t5")),
               QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.1\t"))
        << replaced(kRegistration, QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.1\t"));
    // 12.345 is stored as 123400 ten-thousandths, with the third decimal cut off, and is therefore
    // written as 12.34.
    QTest::newRow("cash sum truncated to two decimals")
        << make<CMoneyOperation>()
        << QStringLiteral("<ArmMoneyOperation><UserLoginName></UserLoginName><DateTime></DateTime>"
                          "<MoneyOperationType>1</MoneyOperationType><HeaderText></HeaderText>"
                          "<CashSumm>12.345</CashSumm><Footer></Footer></ArmMoneyOperation>")
        << QStringLiteral("<ArmMoneyOperation><UserLoginName></UserLoginName><DateTime></DateTime>"
                          "<MoneyOperationType>1</MoneyOperationType><HeaderText></HeaderText>"
                          "<CashSumm>12.34</CashSumm><Footer></Footer></ArmMoneyOperation>");
    // CDATA is read like ordinary text and written back without its wrapper. Checksum 1 doesn't
    // belong to 00ff, whose checksum is 311, yet it is read and written as it stands, so comparing
    // it is left to the code that uses the part.
    QTest::newRow("data part as CDATA, checksum not verified")
        << make<CUploader>()
        << replaced(replaced(kUploaderPart, QStringLiteral("<data_part>00ff</data_part>"),
                             QStringLiteral("<data_part><![CDATA[00ff]]></data_part>")),
                    QStringLiteral("311"), QStringLiteral("1"))
        << replaced(kUploaderPart, QStringLiteral("311"), QStringLiteral("1"));
}

void ServiceMessagesTest::lenientValues()
{
    QFETCH(MessagePtr, fresh);
    QFETCH(QString, input);
    QFETCH(QString, written);

    fresh->fromString(input);
    QCOMPARE(QString::fromUtf8(fresh->toByteArray()), written);
}

// The error column holds the complete message text, so a change of wording in the reader has to be
// made here as well.
void ServiceMessagesTest::readErrors_data()
{
    QTest::addColumn<MessagePtr>("fresh");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("error");

    // %1 takes the tag that was expected and %2 the one that was found. When the last element is
    // missing, the tag found is the closing tag of the root.
    const QString misplaced
        = QStringLiteral("Неверный текстовый элемент. Ожидается %1, предлагается: %2");
    const QString badUShort = QStringLiteral("Неверное значение тега. Ожидается unsigned short.");
    const QString badInt = QStringLiteral("Bad int value");

    // The constructor flag decides what must follow DateTime: this object wants HeaderReport but
    // meets the end of ArmShiftClose.
    QTest::newRow("Z-report answer without report texts")
        << makeShiftClose(true, false) << kShiftClose13
        << misplaced.arg(QStringLiteral("HeaderReport"), QStringLiteral("ArmShiftClose"));
    // The reverse case: without the flag the body has to end after DateTime, and HeaderReport
    // stands where the closing tag is due.
    QTest::newRow("plain answer carrying report texts")
        << makeShiftClose(false, false) << kShiftClose15
        << QStringLiteral("Неверный тэг. Ожидается закрывающий (1 : )");
    // 65536 is the first value past the range; 65535 is accepted, as the filled shift close shows.
    QTest::newRow("shift number above 65535")
        << make<CShiftOpen>()
        << replaced(kShiftOpen, QStringLiteral("<ShiftNumber>17<"),
                    QStringLiteral("<ShiftNumber>65536<"))
        << badUShort;
    // A silent conversion to unsigned short would turn -1 into 65535, a queue length that looks
    // real, so the sign has to be rejected.
    QTest::newRow("negative OFD queue length")
        << makeShiftClose(false, false)
        << replaced(kShiftClose13, QStringLiteral("<OFDQueueLegth>2<"),
                    QStringLiteral("<OFDQueueLegth>-1<"))
        << badUShort;
    QTest::newRow("checksum above 65535")
        << make<CUploader>()
        << replaced(kUploaderPart, QStringLiteral("<checksum>311<"),
                    QStringLiteral("<checksum>65536<"))
        << badUShort;
    QTest::newRow("part number not a number")
        << make<CUploader>()
        << replaced(kUploaderPart, QStringLiteral("<part_number>2<"),
                    QStringLiteral("<part_number>two<"))
        << badInt;
    QTest::newRow("reason not a number")
        << make<CRegistration>()
        << replaced(kRegistration, QStringLiteral("<Reason>-56<"), QStringLiteral("<Reason>x<"))
        << badInt;
    // Digits followed by a letter must not be read as 80. An unsigned int field such as the
    // document number would give 0 here, but the port raises an error.
    QTest::newRow("OFD port not a number")
        << make<CRegistration>()
        << replaced(kRegistration, QStringLiteral("<OFDPort>-7777<"),
                    QStringLiteral("<OFDPort>80a<"))
        << badInt;
    QTest::newRow("operation type not a number")
        << make<CMoneyOperation>()
        << QStringLiteral("<ArmMoneyOperation><UserLoginName></UserLoginName><DateTime></DateTime>"
                          "<MoneyOperationType>in</MoneyOperationType><HeaderText></HeaderText>"
                          "<CashSumm>1.00</CashSumm><Footer></Footer></ArmMoneyOperation>")
        << badInt;
    // An empty sum doesn't count as zero. The message is the same one that tst_money.cpp expects
    // from CMoney::fromString() for empty text.
    QTest::newRow("empty cash sum")
        << make<CMoneyOperation>()
        << QStringLiteral("<ArmMoneyOperation><UserLoginName></UserLoginName><DateTime></DateTime>"
                          "<MoneyOperationType>1</MoneyOperationType><HeaderText></HeaderText>"
                          "<CashSumm></CashSumm><Footer></Footer></ArmMoneyOperation>")
        << QStringLiteral("Введено некорректное значение: пустая строка.");
    // The elements are known ones, but they are read in a fixed order, so the reader stops at the
    // first tag that is out of place.
    QTest::newRow("elements swapped")
        << make<CShiftOpen>()
        << QStringLiteral(
               "<ArmShiftOpen><FiscalSign>1</FiscalSign><FiscalDocNumber>2</FiscalDocNumber>"
               "<ShiftNumber>3</ShiftNumber><UserLoginName></UserLoginName><DateTime></DateTime>"
               "</ArmShiftOpen>")
        << misplaced.arg(QStringLiteral("FiscalDocNumber"), QStringLiteral("FiscalSign"));
    QTest::newRow("last element missing")
        << make<CFNClose>()
        << QStringLiteral("<ArmFNClose><UserLoginName></UserLoginName><DateTime></DateTime>"
                          "<FiscalDocNumber>1</FiscalDocNumber></ArmFNClose>")
        << misplaced.arg(QStringLiteral("FiscalSign"), QStringLiteral("ArmFNClose"));
    // The content would fit, so the check of the root name is what keeps one clock message from
    // being taken for the other.
    QTest::newRow("get-time body given to the set-time message")
        << make<CSetDateTime>()
        << QStringLiteral(
               "<ArmGetDateTime><DateTime>2026-12-18 09:30:15</DateTime></ArmGetDateTime>")
        << QStringLiteral("Неверный открывающий тэг. Ожидается <ArmCSetDateTime> / Предлагается "
                          "<ArmGetDateTime> (1 : )");
}

void ServiceMessagesTest::readErrors()
{
    QFETCH(MessagePtr, fresh);
    QFETCH(QString, input);
    QFETCH(QString, error);

    // QFAIL records the failure and returns, so it doesn't end up in the catch block. An exception
    // that isn't derived from std::runtime_error is not caught here.
    try {
        fresh->fromString(input);
        QFAIL("the body was accepted");
    } catch (const std::runtime_error &e) {
        QCOMPARE(errorText(e), error);
    }
}

void ServiceMessagesTest::uploaderPart_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<int>("checksum");

    // The checksum is taken over the hex characters: for the text 00ff it is 0x0137, the 311 of
    // kUploaderPart.
    QTest::newRow("00 ff") << QByteArray::fromHex("00ff") << QByteArray("00ff") << 0x0137;
    QTest::newRow("empty part has checksum 0") << QByteArray() << QByteArray() << 0;
    // The hex characters are what the checksum reads, so their case matters: upper-case digits
    // would be other input to it, although they decode to the same bytes.
    QTest::newRow("digits in lower case")
        << QByteArray::fromHex("abcd0a") << QByteArray("abcd0a") << 0xdd06;
    QByteArray full;
    // char(i) keeps the low 8 bits, so the 1024 bytes run through all 256 values four times, zero
    // bytes included.
    for (int i = 0; i < 1024; ++i)
        full.append(char(i));
    QTest::newRow("full 1024-byte part, 2048 characters") << full << full.toHex() << 0x279c;
}

void ServiceMessagesTest::uploaderPart()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, hex);
    QFETCH(int, checksum);

    CUploader uploader;
    uploader.setPartBytes(bytes);
    // One setPartBytes() call has to set text and checksum together. partBytes() then decodes the
    // text and must return the input, also when the part is empty.
    QCOMPARE(uploader.m_dataPart, hex);
    // QCOMPARE wants the same type on both sides, hence the cast of the checksum to the column's
    // int.
    QCOMPARE(int(uploader.m_checksum), checksum);
    QCOMPARE(uploader.partBytes(), bytes);
}

void ServiceMessagesTest::uploaderChecksumIsX25()
{
    // 0x906e is the well-known check value of CRC-16/X-25 for the digits 1 to 9. Empty input gives
    // 0, because the start value 0xffff is inverted at the end.
    QCOMPARE(CUploader::hexChecksum("123456789"), quint16(0x906e));
    QCOMPARE(CUploader::hexChecksum(QByteArray()), quint16(0x0000));
    // Every length up to two parts' hex text and every byte value, against Qt's own X.25.
    QByteArray bytes;
    // The comparison comes before the append, so the lengths run from 0 to 4099, just past the
    // 4096 hex characters of two 1024-byte parts. The first difference ends the test.
    for (int i = 0; i < 4100; ++i) {
        QCOMPARE(CUploader::hexChecksum(bytes),
                 qChecksum(bytes.constData(), uint(bytes.size()), Qt::ChecksumIso3309));
        // i * 197 alone would repeat every 256 bytes in its low 8 bits; adding i >> 3 moves each
        // later block by 32, so the blocks differ.
        bytes.append(char((i * 197 + (i >> 3)) & 0xff));
    }
}

// The written column is what the object gives back after reading the file, in the writer's compact
// form. A changed value in a data file needs the matching change in this table.
void ServiceMessagesTest::fixtures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<MessagePtr>("fresh");
    QTest::addColumn<QString>("written");

    QTest::newRow("shift open answer")
        << "service_shiftopen_answer.xml" << make<CShiftOpen>()
        << QStringLiteral("<ArmShiftOpen><FiscalDocNumber>118</"
                          "FiscalDocNumber><FiscalSign>2938571046</FiscalSign>"
                          "<ShiftNumber>17</ShiftNumber><UserLoginName>Петрова А.В.</UserLoginName>"
                          "<DateTime>2026-12-18 09:00:05</DateTime></ArmShiftOpen>");
    // The writer puts out neither the declaration nor the indentation, so the expected text has
    // none, and the blanks between elements must not be taken as content.
    QTest::newRow("Z-report answer, indented, with declaration")
        << "service_shiftclose_z_answer.xml" << makeShiftClose(true, false)
        << QStringLiteral("<ArmShiftClose><FiscalDocNumber>131</"
                          "FiscalDocNumber><FiscalSign>1604729385</FiscalSign>"
                          "<ShiftNumber>17</ShiftNumber><OFDQueueLegth>2</OFDQueueLegth>"
                          "<OFDfirstQueueDocDateTime>2026-12-18 20:41:13</OFDfirstQueueDocDateTime>"
                          "<ReceiptsCount>11</ReceiptsCount><FiscalDocCount>13</FiscalDocCount>"
                          "<OFDLongWait>0</OFDLongWait><FNNeedChange>0</"
                          "FNNeedChange><FNOwerflow>1</FNOwerflow>"
                          "<FNExhausted>0</FNExhausted><UserLoginName>Петрова А.В.</UserLoginName>"
                          "<DateTime>2026-12-18 21:00:00</DateTime><HeaderReport>ООО "
                          "&quot;Ромашка&quot;</HeaderReport>"
                          "<FooterReport>Спасибо!</FooterReport></ArmShiftClose>");
    // The queue is empty in this answer and so is its date element, which is read as a null time
    // and written empty again. The object is built without the report flag to match the 13
    // elements.
    QTest::newRow("shift close answer without report")
        << "service_shiftclose_answer.xml" << makeShiftClose(false, false)
        << QStringLiteral("<ArmShiftClose><FiscalDocNumber>131</"
                          "FiscalDocNumber><FiscalSign>1604729385</FiscalSign>"
                          "<ShiftNumber>17</ShiftNumber><OFDQueueLegth>0</OFDQueueLegth>"
                          "<OFDfirstQueueDocDateTime></OFDfirstQueueDocDateTime>"
                          "<ReceiptsCount>11</ReceiptsCount><FiscalDocCount>13</FiscalDocCount>"
                          "<OFDLongWait>0</OFDLongWait><FNNeedChange>1</"
                          "FNNeedChange><FNOwerflow>0</FNOwerflow>"
                          "<FNExhausted>0</FNExhausted><UserLoginName>Петрова А.В.</UserLoginName>"
                          "<DateTime>2026-12-18 21:00:00</DateTime></ArmShiftClose>");
    QTest::newRow("registration parameters answer")
        << "service_registration_params_answer.xml" << make<CRegistration>()
        << QStringLiteral(
               "<ArmRegistration><UserLoginName>Иванов И.И.</UserLoginName><Reason>2</Reason>"
               "<DateTime>2026-03-02 10:15:00</DateTime><EnterpriseName>ООО "
               "&quot;Ромашка&quot;</EnterpriseName>"
               "<Address>г. Москва, ул. Лесная, д. 5</Address><INN>7701234567</INN>"
               "<KKTRegistrationNumber>0000000001012345</KKTRegistrationNumber><TaxingScheme>5</"
               "TaxingScheme>"
               "<AutonomousMode>0</AutonomousMode><Service>1</Service><Encription>1</Encription>"
               "<InternetMode>0</InternetMode><OFD_INN>7704211201</"
               "OFD_INN><CheckUrl1>nalog.gov.ru</CheckUrl1>"
               "<CheckUrl2>check.ofd.example</CheckUrl2><OFDHost>ofd.example</"
               "OFDHost><OFDPort>7777</OFDPort>"
               "<FiscalDocNumber>0</FiscalDocNumber><FiscalSign>0</FiscalSign></ArmRegistration>");
    QTest::newRow("settlement report answer")
        << "service_settlement_answer.xml" << make<CSettlementReport>()
        << QStringLiteral(
               "<ArmSettlementReport><UserLoginName>Петрова А.В.</UserLoginName>"
               "<DateTime>2026-12-18 12:30:00</DateTime><FiscalDocNumber>125</FiscalDocNumber>"
               "<FiscalSign>3141592653</FiscalSign><ShiftNumber>17</ShiftNumber><OFDQueueLegth>3</"
               "OFDQueueLegth>"
               "<OFDFirstQueueDocDateTime>2026-12-18 11:02:44</OFDFirstQueueDocDateTime>"
               "<OFDFirstQueueDocNumber>122</OFDFirstQueueDocNumber></ArmSettlementReport>");
    QTest::newRow("OFD confirmation answer")
        << "service_ofdconfirmation_answer.xml" << make<COFDConfirmation>()
        << QStringLiteral("<ArmOFDConfirmation><FiscalDocNumber>122</FiscalDocNumber>"
                          "<OFDConfirmation>1A2B3C4D5E6F</OFDConfirmation>"
                          "<OFDConfirmationDateTime>2026-12-18 11:05:00</OFDConfirmationDateTime>"
                          "<OFD_INN>7704211201</OFD_INN></ArmOFDConfirmation>");
    QTest::newRow("clock answer")
        << "service_getdatetime_answer.xml" << make<CGetDateTime>()
        << QStringLiteral(
               "<ArmGetDateTime><DateTime>2026-12-18 13:45:30</DateTime></ArmGetDateTime>");
    QTest::newRow("cash drawer answer")
        << "service_cashdrawer_answer.xml" << make<CCashDrawer>()
        << QStringLiteral("<ArmCashDrawer><IsOpen>1</IsOpen></ArmCashDrawer>");
    // This row only passes the hex text and the checksum through; downloadedPartDecodes() reads
    // the same file and checks both.
    QTest::newRow("firmware download answer")
        << "service_uploader_download_answer.xml" << make<CUploader>()
        << QStringLiteral("<ArmUploader><part_number>0</part_number><data_part>7f454c46</data_part>"
                          "<checksum>31236</checksum><parts_counter>3</parts_counter>"
                          "<file_name>rarud.bin</file_name></ArmUploader>");
}

void ServiceMessagesTest::fixtures()
{
    QFETCH(QString, file);
    QFETCH(MessagePtr, fresh);
    QFETCH(QString, written);

    // QFINDTESTDATA gives an empty string when the file isn't found; open() then fails, and the
    // message names the file that was wanted.
    QFile input(QFINDTESTDATA(QStringLiteral("data/") + file));
    QVERIFY2(input.open(QIODevice::ReadOnly), qPrintable(file));
    fresh->fromString(QString::fromUtf8(input.readAll()));
    QCOMPARE(QString::fromUtf8(fresh->toByteArray()), written);
}

void ServiceMessagesTest::downloadedPartDecodes()
{
    QFile input(QFINDTESTDATA("data/service_uploader_download_answer.xml"));
    QVERIFY(input.open(QIODevice::ReadOnly));
    CUploader part;
    part.fromString(QString::fromUtf8(input.readAll()));
    // The literal is split because E is a hex digit: in one piece, the escape for 7f would take
    // the E of ELF into itself.
    QCOMPARE(part.partBytes(),
             QByteArray("\x7f"
                        "ELF"));
    // Reading doesn't verify the checksum, so it is worked out here from the stored hex text and
    // compared with the value from the file.
    QCOMPARE(part.m_checksum, CUploader::hexChecksum(part.m_dataPart));
}

// The tests need no GUI, so this main creates a QCoreApplication. The moc include belongs with it,
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(ServiceMessagesTest)
#include "tst_servicemessages.moc"
