/*
 * Checks that the status answer and the KKT counters turn into exact XML text and back, and that
 * malformed answers raise the expected error texts. The constants hold the expected XML, while
 * filledStatus() and filledCounters() build objects with the same values, so a value changed on
 * one side has to be changed on the other. Data slots combine these constants with fixture files
 * into rows, and the matching test slots parse or write them and compare. The counters have two
 * XML forms, a strict stream form and a tree form, and the version given to the constructor
 * decides which one parseAnswer() reads.
 */
#include "cgetstatus.h"
#include "ckktcounters.h"
#include "protocolerror.h"
#include "protocoltest.h"

#include <QtTest>

#include <functional>

using namespace ofdfnarm;

namespace {

// Without a time spec the QDateTime constructor produces local time, so this equals a parsed
// date-time only if that denotes the same local moment.
QDateTime at(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// Expected text of an FN part in which nothing was set. The comparison is byte for byte, so the
// element order counts, and so does writing an empty date or string as a start and end tag.
const QByteArray kDefaultFnStatus
    = "<FNStatus><LifePhase>0</LifePhase><CurrentDocType>0</CurrentDocType>"
      "<CurrentDocData>0</CurrentDocData><ShiftState>0</ShiftState>"
      "<StatusNeedChange>0</StatusNeedChange><StatusEndingResource>0</StatusEndingResource>"
      "<StatusOverflow>0</StatusOverflow><StatusOverdueSending>0</StatusOverdueSending>"
      "<LastDocDateTime></LastDocDateTime><LastDocNumber>0</LastDocNumber><FactoryNum></FactoryNum>"
      "<ExpirationDate></ExpirationDate><FWVersion></FWVersion></FNStatus>";
// A null date-time is expected as an empty pair of tags. The same text also stands for an OFD part
// that is absent from the answer.
const QByteArray kDefaultOfdStatus
    = "<OFDStatus><ExchangeStatus>0</ExchangeStatus><MessageReadStarted>0</MessageReadStarted>"
      "<QueueLength>0</QueueLength><FirstQueueDocNumber>0</FirstQueueDocNumber>"
      "<FirstQueueDocDateTime></FirstQueueDocDateTime></OFDStatus>";
// Leaves the root element open, so a test can append no part, one part or both and must then add
// the end tag. The execution time 4000000000 lies above the signed 32-bit limit of 2147483647, and
// the firmware version carries escaped characters.
const QByteArray kStatusHead
    = "<ArmGetStatus><LastCommand>8</LastCommand><LastCommandStatus>-3</LastCommandStatus>"
      "<LastCommandExecTime>4000000000</LastCommandExecTime>"
      "<NetworkInterface>eth0 inet=10.0.0.5,,lo</NetworkInterface><PaperWidth>48</PaperWidth>"
      "<KKTFWVersion>3.4 &amp; &lt;beta&gt;</KKTFWVersion>";
// Covers a negative number, flags of both values and 4294967295, the largest quint32. Adjacent
// literals are joined by the compiler, so the dates split over two lines still contain a single
// space.
const QByteArray kFilledFnStatus
    = "<FNStatus><LifePhase>3</LifePhase><CurrentDocType>-2</CurrentDocType>"
      "<CurrentDocData>1</CurrentDocData><ShiftState>1</ShiftState>"
      "<StatusNeedChange>1</StatusNeedChange><StatusEndingResource>0</StatusEndingResource>"
      "<StatusOverflow>1</StatusOverflow><StatusOverdueSending>0</StatusOverdueSending>"
      "<LastDocDateTime>2026-12-18 "
      "13:05:09</LastDocDateTime><LastDocNumber>4294967295</LastDocNumber>"
      "<FactoryNum>9999078900012345</FactoryNum><ExpirationDate>2028-01-31 "
      "00:00:00</ExpirationDate>"
      "<FWVersion>fn-1.1</FWVersion></FNStatus>";
// 65535 is the largest quint16. statusErrors_data() replaces this number to create an overflow, so
// it should stay unique within the text.
const QByteArray kFilledOfdStatus
    = "<OFDStatus><ExchangeStatus>37</ExchangeStatus><MessageReadStarted>1</MessageReadStarted>"
      "<QueueLength>65535</QueueLength><FirstQueueDocNumber>123</FirstQueueDocNumber>"
      "<FirstQueueDocDateTime>2026-12-17 23:59:59</FirstQueueDocDateTime></OFDStatus>";

// Builds the object behind kStatusHead, kFilledFnStatus and kFilledOfdStatus. StatusEndingResource
// and StatusOverdueSending are not set here, so their 0 in the expected text comes from the
// defaults.
CGetStatus filledStatus()
{
    CGetStatus status;
    status.m_lastCommand = 8;
    status.m_lastCommandStatus = -3;
    status.m_lastCommandExecTime = 4000000000u;
    status.m_networkInterface = QStringLiteral("eth0 inet=10.0.0.5,,lo");
    status.m_paperWidth = 48;
    // Holds the plain characters. Escaping the ampersand and the angle brackets is the writer's
    // work, and parsing has to bring back exactly this string.
    status.m_kktFwVersion = QStringLiteral("3.4 & <beta>");

    // The part is dereferenced without being created first, which relies on a new CGetStatus
    // already having both parts.
    CFNStatus &fn = *status.m_fnStatus;
    fn.m_lifePhase = 3;
    fn.m_currentDocType = -2;
    fn.m_currentDocData = 1;
    fn.m_shiftState = 1;
    fn.m_statusNeedChange = true;
    fn.m_statusOverflow = true;
    fn.m_lastDocDateTime = at(2026, 12, 18, 13, 5, 9);
    fn.m_lastDocNumber = 4294967295u;
    fn.m_factoryNum = QStringLiteral("9999078900012345");
    fn.m_expirationDate = at(2028, 1, 31, 0, 0, 0);
    fn.m_fwVersion = QStringLiteral("fn-1.1");

    COFDStatus &ofd = *status.m_ofdStatus;
    ofd.m_exchangeStatus = 37;
    ofd.m_messageReadStarted = 1;
    ofd.m_queueLength = 65535;
    ofd.m_firstQueueDocNumber = 123;
    ofd.m_firstQueueDocDateTime = at(2026, 12, 17, 23, 59, 59);
    return status;
}

// Counters 1 to 20 in the stream form, matching filledCounters().
const QByteArray kFilledCountersStream
    = "<ArmKktCounters><ShiftSumCashSale>1.01</ShiftSumCashSale>"
      "<ShiftSumCashlessSale>2.02</ShiftSumCashlessSale><CashDrawerSumCash>3.03</CashDrawerSumCash>"
      "<CumulativeTotal>4.04</CumulativeTotal><CumulativeTotalCash>5.05</CumulativeTotalCash>"
      "<CumulativeTotalCashless>6.06</CumulativeTotalCashless><ShiftSumCashReturn>7.07</"
      "ShiftSumCashReturn>"
      "<ShiftSumCashlessReturn>8.08</ShiftSumCashlessReturn>"
      "<ShiftStartCashDrawerSumCash>9.09</ShiftStartCashDrawerSumCash>"
      "<ShiftStartCumulativeTotal>10.10</ShiftStartCumulativeTotal><ShiftIncomeCount>11</"
      "ShiftIncomeCount>"
      "<ShiftIncomeSumCash>12.12</ShiftIncomeSumCash><ShiftOutcomeCount>13</ShiftOutcomeCount>"
      "<ShiftOutcomeSumCash>14.14</ShiftOutcomeSumCash><ShiftCashCountSale>15</ShiftCashCountSale>"
      "<ShiftCashlessCountSale>16</ShiftCashlessCountSale><ShiftCashCountReturn>17</"
      "ShiftCashCountReturn>"
      "<ShiftCashlessCountReturn>18</ShiftCashlessCountReturn>"
      "<ShiftReceiptCountSale>19</ShiftReceiptCountSale>"
      "<ShiftReceiptCountReturn>-20</ShiftReceiptCountReturn></ArmKktCounters>";

// Holds 35 counters, where the stream text stops after 20. Indentation of one space, a line break
// after each element and the final line break are part of the expected bytes.
const QByteArray kFilledCountersTree
    = "<ArmKktCounters>\n"
      " <ShiftSumCashSale>1.01</ShiftSumCashSale>\n"
      " <ShiftSumCashlessSale>2.02</ShiftSumCashlessSale>\n"
      " <CashDrawerSumCash>3.03</CashDrawerSumCash>\n"
      " <CumulativeTotal>4.04</CumulativeTotal>\n"
      " <CumulativeTotalCash>5.05</CumulativeTotalCash>\n"
      " <CumulativeTotalCashless>6.06</CumulativeTotalCashless>\n"
      " <ShiftSumCashReturn>7.07</ShiftSumCashReturn>\n"
      " <ShiftSumCashlessReturn>8.08</ShiftSumCashlessReturn>\n"
      " <ShiftStartCashDrawerSumCash>9.09</ShiftStartCashDrawerSumCash>\n"
      " <ShiftStartCumulativeTotal>10.10</ShiftStartCumulativeTotal>\n"
      " <ShiftIncomeCount>11</ShiftIncomeCount>\n"
      " <ShiftIncomeSumCash>12.12</ShiftIncomeSumCash>\n"
      " <ShiftOutcomeCount>13</ShiftOutcomeCount>\n"
      " <ShiftOutcomeSumCash>14.14</ShiftOutcomeSumCash>\n"
      " <ShiftCashCountSale>15</ShiftCashCountSale>\n"
      " <ShiftCashlessCountSale>16</ShiftCashlessCountSale>\n"
      " <ShiftCashCountReturn>17</ShiftCashCountReturn>\n"
      " <ShiftCashlessCountReturn>18</ShiftCashlessCountReturn>\n"
      " <ShiftReceiptCountSale>19</ShiftReceiptCountSale>\n"
      " <ShiftReceiptCountReturn>-20</ShiftReceiptCountReturn>\n"
      " <CumulativeTotalPrepay>21.21</CumulativeTotalPrepay>\n"
      " <CumulativeTotalPostpay>22.22</CumulativeTotalPostpay>\n"
      " <CumulativeTotalOncoming>23.23</CumulativeTotalOncoming>\n"
      " <ShiftSumPrepaySale>24.24</ShiftSumPrepaySale>\n"
      " <ShiftSumPostpaySale>25.25</ShiftSumPostpaySale>\n"
      " <ShiftSumOncomingSale>26.26</ShiftSumOncomingSale>\n"
      " <ShiftSumPrepayReturn>27.27</ShiftSumPrepayReturn>\n"
      " <ShiftSumPostpayReturn>28.28</ShiftSumPostpayReturn>\n"
      " <ShiftSumOncomingReturn>-29.29</ShiftSumOncomingReturn>\n"
      " <ShiftPrepayCountSale>30</ShiftPrepayCountSale>\n"
      " <ShiftPostpayCountSale>31</ShiftPostpayCountSale>\n"
      " <ShiftOncomingCountSale>32</ShiftOncomingCountSale>\n"
      " <ShiftPrepayCountReturn>33</ShiftPrepayCountReturn>\n"
      " <ShiftPostpayCountReturn>34</ShiftPostpayCountReturn>\n"
      " <ShiftOncomingCountReturn>35</ShiftOncomingCountReturn>\n"
      "</ArmKktCounters>\n";

// Counter n holds n (counts) or n.nn (amounts); the last of each group is negative.
CKktCounters filledCounters()
{
    CKktCounters c;
    // CMoney takes ten-thousandths: money(1) is 10000 + 100 = 10100 and prints as 1.01, money(10)
    // is 101000 and prints as 10.10. Since the values differ from counter to counter, two swapped
    // fields show up in the text.
    const auto money = [](int n) { return CMoney(n * 10000 + n * 100); };
    c.m_shiftSumCashSale = money(1);
    c.m_shiftSumCashlessSale = money(2);
    c.m_cashDrawerSumCash = money(3);
    c.m_cumulativeTotal = money(4);
    c.m_cumulativeTotalCash = money(5);
    c.m_cumulativeTotalCashless = money(6);
    c.m_shiftSumCashReturn = money(7);
    c.m_shiftSumCashlessReturn = money(8);
    c.m_shiftStartCashDrawerSumCash = money(9);
    c.m_shiftStartCumulativeTotal = money(10);
    c.m_shiftIncomeCount = 11;
    c.m_shiftIncomeSumCash = money(12);
    c.m_shiftOutcomeCount = 13;
    c.m_shiftOutcomeSumCash = money(14);
    c.m_shiftCashCountSale = 15;
    c.m_shiftCashlessCountSale = 16;
    c.m_shiftCashCountReturn = 17;
    c.m_shiftCashlessCountReturn = 18;
    c.m_shiftReceiptCountSale = 19;
    c.m_shiftReceiptCountReturn = -20;
    // From this counter on the values appear in the tree text but not in the stream text.
    c.m_cumulativeTotalPrepay = money(21);
    c.m_cumulativeTotalPostpay = money(22);
    c.m_cumulativeTotalOncoming = money(23);
    c.m_shiftSumPrepaySale = money(24);
    c.m_shiftSumPostpaySale = money(25);
    c.m_shiftSumOncomingSale = money(26);
    c.m_shiftSumPrepayReturn = money(27);
    c.m_shiftSumPostpayReturn = money(28);
    // Gives -290000 - 2900 = -292900, so the text must be -29.29 with a single sign in front.
    c.m_shiftSumOncomingReturn = money(-29);
    c.m_shiftPrepayCountSale = 30;
    c.m_shiftPostpayCountSale = 31;
    c.m_shiftOncomingCountSale = 32;
    c.m_shiftPrepayCountReturn = 33;
    c.m_shiftPostpayCountReturn = 34;
    c.m_shiftOncomingCountReturn = 35;
    return c;
}

} // namespace

// Qt Test runs the private slots in the order of declaration and feeds a slot from the one with
// the same name plus _data. Renaming one of a pair without the other breaks that link, and QFETCH
// then finds no data.
class StatusMessagesTest : public QObject
{
    Q_OBJECT

private slots:
    void statusText_data();
    void statusText();
    void statusRoundTrip_data();
    void statusRoundTrip();
    void statusOptionalParts_data();
    void statusOptionalParts();
    void statusFixtureValues();
    void statusErrors_data();
    void statusErrors();
    void exchangeStatusIsASignedByte();

    void countersText();
    void countersTreeRoundTrip();
    void countersFormByVersion_data();
    void countersFormByVersion();
    void countersStreamFormHasTwentyElements();
    void countersTreeReading_data();
    void countersTreeReading();
    void countersTreeErrors_data();
    void countersTreeErrors();
};

// The texts under test are already produced while the rows are built, so the test slot itself has
// nothing left to do but compare.
void StatusMessagesTest::statusText_data()
{
    // Column names and types have to agree with the QFETCH lines in statusText(), since they are
    // looked up by name at run time.
    QTest::addColumn<QByteArray>("actual");
    QTest::addColumn<QByteArray>("expected");

    // Wrapping the sum in QByteArray gives the row the declared column type even where the plus
    // operator yields a string builder expression.
    QTest::newRow("defaults write every element, FN part before OFD part")
        << CGetStatus().toByteArray()
        << QByteArray(
               "<ArmGetStatus><LastCommand>0</LastCommand><LastCommandStatus>0</LastCommandStatus>"
               "<LastCommandExecTime>0</LastCommandExecTime><NetworkInterface></NetworkInterface>"
               "<PaperWidth>0</PaperWidth><KKTFWVersion></KKTFWVersion>"
               + kDefaultFnStatus + kDefaultOfdStatus + "</ArmGetStatus>");
    QTest::newRow("filled status with both parts")
        << filledStatus().toByteArray()
        << QByteArray(kStatusHead + kFilledFnStatus + kFilledOfdStatus + "</ArmGetStatus>");
    // The temporary status lives until the end of the full statement, so its part can still be
    // written here. A part written alone uses its own element as the root.
    QTest::newRow("FN part on its own")
        << filledStatus().m_fnStatus->toByteArray() << kFilledFnStatus;
    QTest::newRow("OFD part on its own")
        << filledStatus().m_ofdStatus->toByteArray() << kFilledOfdStatus;
}

void StatusMessagesTest::statusText()
{
    QFETCH(QByteArray, actual);
    QFETCH(QByteArray, expected);
    QCOMPARE(actual, expected);
}

// Input is a QString and output a QByteArray, so the expected text can differ from what was read,
// as in the fixture row.
void StatusMessagesTest::statusRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("written");

    const QByteArray filled = kStatusHead + kFilledFnStatus + kFilledOfdStatus + "</ArmGetStatus>";
    QTest::newRow("filled status") << QString::fromUtf8(filled) << filled;
    // Whitespace between elements must vanish on writing. The time 3500000000 would turn negative
    // if it passed through a signed 32-bit value, and the exchange status -1 must keep its sign.
    QTest::newRow("fixture with whitespace between elements")
        << fixture(QStringLiteral("status_full_answer.xml"))
        << QByteArray(
               "<ArmGetStatus><LastCommand>2</LastCommand><LastCommandStatus>0</LastCommandStatus>"
               "<LastCommandExecTime>3500000000</LastCommandExecTime>"
               "<NetworkInterface>eth0 HWaddr=00:1a:2b:3c:4d:5e inet=192.168.10.21,,lo "
               "inet=127.0.0.1</NetworkInterface><PaperWidth>48</PaperWidth>"
               "<KKTFWVersion>3.4.12</KKTFWVersion>"
               "<FNStatus><LifePhase>3</LifePhase><CurrentDocType>0</CurrentDocType>"
               "<CurrentDocData>0</CurrentDocData><ShiftState>1</ShiftState>"
               "<StatusNeedChange>0</StatusNeedChange><StatusEndingResource>1</"
               "StatusEndingResource>"
               "<StatusOverflow>0</StatusOverflow><StatusOverdueSending>0</StatusOverdueSending>"
               "<LastDocDateTime>2026-12-18 09:41:07</LastDocDateTime>"
               "<LastDocNumber>1287</LastDocNumber><FactoryNum>9999078900004711</FactoryNum>"
               "<ExpirationDate>2028-02-29 00:00:00</ExpirationDate><FWVersion>fn-2.05</FWVersion>"
               "</FNStatus><OFDStatus><ExchangeStatus>-1</ExchangeStatus>"
               "<MessageReadStarted>0</MessageReadStarted><QueueLength>12</QueueLength>"
               "<FirstQueueDocNumber>1276</FirstQueueDocNumber>"
               "<FirstQueueDocDateTime></FirstQueueDocDateTime></OFDStatus></ArmGetStatus>");
}

// Comparing the written text covers the whole message at once: a field that is skipped on reading
// would come out with its default value.
void StatusMessagesTest::statusRoundTrip()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, written);

    CGetStatus status;
    status.fromString(text);
    QCOMPARE(status.toByteArray(), written);
}

// The two parts may be missing independently of each other. The columns fn and ofd give the text
// each part must write after reading, which is the default text when the part was absent.
void StatusMessagesTest::statusOptionalParts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("fn");
    QTest::addColumn<QByteArray>("ofd");

    const QByteArray head = kStatusHead;
    QTest::newRow("ends after KKTFWVersion: both parts default")
        << QString::fromUtf8(head + "</ArmGetStatus>") << kDefaultFnStatus << kDefaultOfdStatus;
    // After the KKT values the reader meets the OFD part directly, and must take this as a missing
    // FN part and not as an error.
    QTest::newRow("only the OFD part")
        << QString::fromUtf8(head + kFilledOfdStatus + "</ArmGetStatus>") << kDefaultFnStatus
        << kFilledOfdStatus;
    QTest::newRow("only the FN part")
        << QString::fromUtf8(head + kFilledFnStatus + "</ArmGetStatus>") << kFilledFnStatus
        << kDefaultOfdStatus;
    // Line breaks and indentation before, between and after the parts must not be mistaken for the
    // absence of a part or for a wrong tag.
    QTest::newRow("both parts with line breaks around them") << QString::fromUtf8(
        head + "\n  " + kFilledFnStatus + "\n  " + kFilledOfdStatus + "\n</ArmGetStatus>")
                                                             << kFilledFnStatus << kFilledOfdStatus;
}

void StatusMessagesTest::statusOptionalParts()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, fn);
    QFETCH(QByteArray, ofd);

    CGetStatus status;
    status.fromString(text);
    // Both parts must exist even when the answer has neither, because the next checks and other
    // callers of this test style dereference them without asking.
    QVERIFY(status.m_fnStatus);
    QVERIFY(status.m_ofdStatus);
    QCOMPARE(status.m_fnStatus->toByteArray(), fn);
    QCOMPARE(status.m_ofdStatus->toByteArray(), ofd);
    // This is the last value before the parts, so it also shows that the optional reading starts
    // at the right place.
    QCOMPARE(status.m_kktFwVersion, QStringLiteral("3.4 & <beta>"));
}

// Looks at single fields after reading, which the text comparisons cannot do: two different values
// may print the same text.
void StatusMessagesTest::statusFixtureValues()
{
    CGetStatus status;
    status.fromString(fixture(QStringLiteral("status_ofd_only_answer.xml")));
    QCOMPARE(status.m_lastCommand, 40);
    QCOMPARE(status.m_lastCommandStatus, 1);
    QCOMPARE(status.m_lastCommandExecTime, 15u);
    // Qt treats a null and an empty QString as equal here, so the check accepts either.
    QCOMPARE(status.m_networkInterface, QString());
    // Small integer types are widened to int so both sides of QCOMPARE have the same type.
    QCOMPARE(int(status.m_paperWidth), 32);
    QCOMPARE(int(status.m_ofdStatus->m_exchangeStatus), 5);
    QCOMPARE(int(status.m_ofdStatus->m_messageReadStarted), 1);
    QVERIFY(status.m_ofdStatus->m_firstQueueDocDateTime.isNull());
    QCOMPARE(status.m_fnStatus->toByteArray(), kDefaultFnStatus);

    // Reads a second answer into the object that was already filled, so values of the first answer
    // have to be replaced, for example the execution time 15 by 3500000000.
    status.fromString(fixture(QStringLiteral("status_full_answer.xml")));
    // Bound after the second read, so the reference belongs to the part that the status holds at
    // this point.
    const CFNStatus &fn = *status.m_fnStatus;
    QCOMPARE(int(fn.m_lifePhase), 3);
    QCOMPARE(int(fn.m_shiftState), 1);
    QVERIFY(fn.m_statusEndingResource);
    QVERIFY(!fn.m_statusOverdueSending); // "true" is not "1"
    QCOMPARE(fn.m_lastDocDateTime, at(2026, 12, 18, 9, 41, 7));
    QCOMPARE(fn.m_expirationDate, at(2028, 2, 29, 0, 0, 0));
    QCOMPARE(fn.m_lastDocNumber, 1287u);
    QCOMPARE(status.m_lastCommandExecTime, 3500000000u);
    QCOMPARE(status.m_ofdStatus->m_queueLength, quint16(12));
}

// Rows break one rule at a time, mostly by editing a valid text. The error column has to match the
// complete message, including the bracket with the reader's own error text, which is empty while
// the XML is well formed.
void StatusMessagesTest::statusErrors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    const QString head = QString::fromUtf8(kStatusHead);
    const QString fn = QString::fromUtf8(kFilledFnStatus);
    const QString ofd = QString::fromUtf8(kFilledOfdStatus);

    // With the OFD part first, the FN part counts as missing. Once the OFD part is read nothing
    // but the end tag may follow, so the late FN part is reported as a wrong tag.
    QTest::newRow("OFD part before FN part") << head + ofd + fn
            + "</ArmGetStatus>" << QStringLiteral("Неверный тэг. Ожидается закрывающий (1 : )");
    // Unknown elements are not skipped: an element that is neither part leaves the reader waiting
    // for the end tag of the root.
    QTest::newRow("another element where a part may stand")
        << head + "<Printer/></ArmGetStatus>"
        << QStringLiteral("Неверный тэг. Ожидается закрывающий (1 : )");
    // The copy is needed because remove() changes the string in place and fn is const. The message
    // names FNStatus as the offered element, since its end tag stands where FWVersion was
    // expected.
    QTest::newRow("FN part without FWVersion")
        << head + QString(fn).remove(QStringLiteral("<FWVersion>fn-1.1</FWVersion>"))
            + "</ArmGetStatus>"
        << QStringLiteral(
               "Неверный текстовый элемент. Ожидается FWVersion, предлагается: FNStatus");
    QTest::newRow("KKT values out of order")
        << QStringLiteral("<ArmGetStatus><LastCommandStatus>0</LastCommandStatus></ArmGetStatus>")
        << QStringLiteral("Неверный текстовый элемент. Ожидается LastCommand, предлагается: "
                          "LastCommandStatus");
    // Reading stops at the first bad value, so the elements missing after it do not influence the
    // message.
    QTest::newRow("LastCommand not a number")
        << QStringLiteral("<ArmGetStatus><LastCommand>two</LastCommand></ArmGetStatus>")
        << QStringLiteral("Bad int value");
    QTest::newRow("negative LastCommandExecTime")
        << QString(head).replace(QStringLiteral("4000000000"), QStringLiteral("-1"))
            + "</ArmGetStatus>"
        << QStringLiteral("Неверное значение тега. Ожидается unsigned long.");
    // 4294967296 is one more than the largest quint32. The limit stays at 32 bits although
    // unsigned long, the type named in the message, is 64 bits wide on some platforms.
    QTest::newRow("LastCommandExecTime beyond 32 bits")
        << QString(head).replace(QStringLiteral("4000000000"), QStringLiteral("4294967296"))
            + "</ArmGetStatus>"
        << QStringLiteral("Неверное значение тега. Ожидается unsigned long.");
    // The FN part is left out, which is allowed, so the overflow in the OFD part is the first
    // error met.
    QTest::newRow("QueueLength beyond unsigned short")
        << head + QString(ofd).replace(QStringLiteral("65535"), QStringLiteral("65536"))
            + "</ArmGetStatus>"
        << QStringLiteral("Неверное значение тега. Ожидается unsigned short.");
    QTest::newRow("wrong root") << QStringLiteral("<ArmStatus></ArmStatus>")
                                << QStringLiteral(
                                       "Неверный открывающий тэг. Ожидается <ArmGetStatus> / "
                                       "Предлагается <ArmStatus> (1 : )");
}

void StatusMessagesTest::statusErrors()
{
    QFETCH(QString, text);
    QFETCH(QString, error);

    CGetStatus status;
    // errorOf() runs the call and hands back the error text, so a row whose text is wrongly
    // accepted fails here as well.
    QCOMPARE(errorOf([&] { status.fromString(text); }), error);
}

// An exchange status above 127 wraps into the negative range when read, yet its low bits must
// survive, because they can still be tested through a cast to quint8.
void StatusMessagesTest::exchangeStatusIsASignedByte()
{
    COFDStatus ofd;
    ofd.fromString(
        QStringLiteral("<OFDStatus><ExchangeStatus>255</ExchangeStatus>"
                       "<MessageReadStarted>0</MessageReadStarted><QueueLength>0</QueueLength>"
                       "<FirstQueueDocNumber>0</FirstQueueDocNumber>"
                       "<FirstQueueDocDateTime/></OFDStatus>"));
    QCOMPARE(int(ofd.m_exchangeStatus), -1);
    // -1 cast to quint8 is 255, or 0xFF, and masking with 0x3F leaves 0x3F: the six low bits are
    // all still set.
    QCOMPARE(quint8(ofd.m_exchangeStatus) & 0x3F, 0x3F);
    // Writing does not restore the 255 that was read; the signed value -1 goes out.
    QVERIFY(ofd.toByteArray().startsWith("<OFDStatus><ExchangeStatus>-1</ExchangeStatus>"));
}

// One object can write both forms whatever version it was built for. The stream form leaves out
// counters 21 to 35 although they are filled.
void StatusMessagesTest::countersText()
{
    const CKktCounters counters = filledCounters();
    QCOMPARE(counters.toByteArray(), kFilledCountersStream);
    QCOMPARE(counters.toDomByteArray(), kFilledCountersTree);
}

void StatusMessagesTest::countersTreeRoundTrip()
{
    CKktCounters counters;
    // A default-constructed object reads the tree form, which is why it accepts the indented text
    // with its 35 elements.
    counters.parseAnswer(QString::fromUtf8(kFilledCountersTree));
    QCOMPARE(counters.toDomByteArray(), kFilledCountersTree);

    const QString answer = fixture(QStringLiteral("status_counters_tree_answer.xml"));
    CKktCounters fromFixture;
    fromFixture.parseAnswer(answer);
    // The fixture is compared untrimmed, so the file itself must follow the writer's layout down
    // to the final line break.
    QCOMPARE(QString::fromUtf8(fromFixture.toDomByteArray()), answer);
    // -5000 ten-thousandths is an amount of -0.50; this checks that the sign also holds for an
    // amount below one.
    QCOMPARE(fromFixture.m_shiftSumPrepayReturn.value(), qint64(-5000));
    QCOMPARE(fromFixture.m_shiftOncomingCountReturn, 7);
}

// The tree form starts at 10.5. Major and minor must be compared as a pair: 11.0 qualifies despite
// its minor 0, and 9.9 does not despite its minor 9.
void StatusMessagesTest::countersFormByVersion_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<bool>("treeForm");

    QTest::newRow("10.7, the tool's version") << 10 << 7 << true;
    QTest::newRow("10.5, first tree version") << 10 << 5 << true;
    QTest::newRow("11.0, higher major with lower minor") << 11 << 0 << true;
    QTest::newRow("10.4, last stream version") << 10 << 4 << false;
    QTest::newRow("9.9, lower major with higher minor") << 9 << 9 << false;
}

void StatusMessagesTest::countersFormByVersion()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(bool, treeForm);

    // Braces forbid narrowing, so the int columns need explicit casts to quint8.
    CKktCounters counters {quint8(major), quint8(minor)};
    QCOMPARE(counters.usesTreeForm(), treeForm);

    // The compact 35-element text is a valid tree-form answer, but the stream form stops
    // at element 21 where it expects the end tag.
    const QString text
        = QString::fromUtf8(kFilledCountersTree).remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
    const QString error = errorOf([&] { counters.parseAnswer(text); });
    if (treeForm) {
        QCOMPARE(error, QString());
        // The compact input comes back with line breaks and indentation, so the layout is made by
        // the writer and not kept from the answer.
        QCOMPARE(counters.toDomByteArray(), kFilledCountersTree);
    } else {
        QCOMPARE(error, QStringLiteral("Неверный тэг. Ожидается закрывающий (1 : )"));
        // The values read before the error stay in the object: the first 20 counters are in place
        // although parseAnswer() failed at the next element.
        QCOMPARE(counters.toByteArray(), kFilledCountersStream);
    }
}

void StatusMessagesTest::countersStreamFormHasTwentyElements()
{
    const QString answer = fixture(QStringLiteral("status_counters_stream_answer.xml"));

    CKktCounters stream(10, 4);
    stream.parseAnswer(answer);
    // 9853038200 stands for 985303.82 and exceeds 32 bits, so the amount has to be held in 64
    // bits.
    QCOMPARE(stream.m_shiftStartCumulativeTotal.value(), qint64(9853038200));
    QCOMPARE(stream.m_shiftReceiptCountReturn, 2);
    // The stream writer ends without a line break, so the one closing the fixture file is trimmed
    // off before comparing.
    QCOMPARE(QString::fromUtf8(stream.toByteArray()), answer.trimmed());

    // The same 20 elements read in the tree form leave counters 21 to 35 at 0.
    CKktCounters tree;
    tree.parseAnswer(answer);
    QCOMPARE(tree.toByteArray(), stream.toByteArray());
    // The trees match as well, because the stream object never received counters 21 to 35 and they
    // are still 0 there.
    QCOMPARE(tree.toDomByteArray(), stream.toDomByteArray());
    QVERIFY(
        tree.toDomByteArray().contains(" <CumulativeTotalPrepay>0.00</CumulativeTotalPrepay>\n"));
    QVERIFY(tree.toDomByteArray().contains(
        " <ShiftOncomingCountReturn>0</ShiftOncomingCountReturn>\n"));
}

// The tree form is lenient where the stream form is strict: elements may be missing, empty, nested
// or in another order. Amounts in the rows are in ten-thousandths, so 1.50 is 15000.
void StatusMessagesTest::countersTreeReading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("cumulativeTotal");
    QTest::addColumn<int>("receiptCountSale");

    QTest::newRow("missing elements read as 0")
        << QStringLiteral("<ArmKktCounters/>") << qint64(0) << 0;
    QTest::newRow("empty elements read as 0") << QStringLiteral(
        "<ArmKktCounters><CumulativeTotal/><ShiftReceiptCountSale></ShiftReceiptCountSale>"
        "</ArmKktCounters>") << qint64(0) << 0;
    QTest::newRow("root inside another element")
        << QStringLiteral("<Answer><ArmKktCounters><ShiftReceiptCountSale>5</ShiftReceiptCountSale>"
                          "<CumulativeTotal>1.50</CumulativeTotal></ArmKktCounters></Answer>")
        << qint64(15000) << 5;
    // The nested 7.00 comes first in document order and wins over the direct child with 1.00,
    // giving 70000.
    QTest::newRow("deeper element found first in document order")
        << QStringLiteral("<ArmKktCounters><Group><CumulativeTotal>7.00</CumulativeTotal></Group>"
                          "<CumulativeTotal>1.00</CumulativeTotal></ArmKktCounters>")
        << qint64(70000) << 0;
    // 2.345 becomes 23400, not 23450: the third decimal is dropped, as an amount keeps two.
    QTest::newRow("elements in any order")
        << QStringLiteral("<ArmKktCounters><ShiftReceiptCountSale>3</ShiftReceiptCountSale>"
                          "<CumulativeTotal>2.345</CumulativeTotal></ArmKktCounters>")
        << qint64(23400) << 3;
}

void StatusMessagesTest::countersTreeReading()
{
    QFETCH(QString, text);
    QFETCH(qint64, cumulativeTotal);
    QFETCH(int, receiptCountSale);

    CKktCounters counters;
    // The fields start at 99, so an expected 0 proves that reading resets a counter whose element
    // is missing or empty.
    counters.m_cumulativeTotal = CMoney(99);
    counters.m_shiftReceiptCountSale = 99;
    counters.parseAnswer(text);
    QCOMPARE(counters.m_cumulativeTotal.value(), cumulativeTotal);
    QCOMPARE(counters.m_shiftReceiptCountSale, receiptCountSale);
}

void StatusMessagesTest::countersTreeErrors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    QTest::newRow("unclosed root")
        << QStringLiteral("<ArmKktCounters>\n<CumulativeTotal>1.00</CumulativeTotal>\n")
        << QStringLiteral("Ошибка при разборе команды GetKKTCounters: unexpected end of file    "
                          "errorLine = 3, errorColumn = 1");
    // Root tag 16 characters, child tag 17, value 4 and the wrong end tag 8 add up to 45, so the
    // column points at the last character of that end tag.
    QTest::newRow("mismatched end tag")
        << QStringLiteral("<ArmKktCounters><CumulativeTotal>1.00</Total></ArmKktCounters>")
        << QStringLiteral("Ошибка при разборе команды GetKKTCounters: tag mismatch    "
                          "errorLine = 1, errorColumn = 45");
    // The XML is well formed here, so the message reports a missing element and has no position.
    QTest::newRow("root named KktCounters")
        << QStringLiteral("<KktCounters><CumulativeTotal>1.00</CumulativeTotal></KktCounters>")
        << QStringLiteral(
               "Ошибка при разборе команды GetKKTCounters: Отсутствует таг ArmKktCounters");
    // A count with a fraction is rejected and not cut to 1. Value errors come without the command
    // prefix that the parse errors carry.
    QTest::newRow("count not a number") << QStringLiteral(
        "<ArmKktCounters><ShiftIncomeCount>1.5</ShiftIncomeCount></ArmKktCounters>")
                                        << QStringLiteral("Bad int value");
}

void StatusMessagesTest::countersTreeErrors()
{
    QFETCH(QString, text);
    QFETCH(QString, error);

    CKktCounters counters;
    QCOMPARE(errorOf([&] { counters.parseAnswer(text); }), error);
}

// Runs the tests without a GUI application. The moc output has to be included below because the
// class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(StatusMessagesTest)
#include "tst_statusmessages.moc"
