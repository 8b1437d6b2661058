/*
 * Pins the exact bytes that receipts and corrections are written as, and what reading an answer
 * leaves in the objects, for two forms chosen by the format version: an indented tree and a stream
 * without line breaks. Helpers fill an object, write it, or read text into it and write it again.
 * The expected texts repeat the values of the fill functions, so both have to be changed together.
 * A tree answer may leave elements out, while the stream reader expects its elements in a fixed
 * sequence. Failures are compared by their full message text.
 */
#include "ccorrection.h"
#include "creceipt.h"
#include "protocolerror.h"
#include "protocoltest.h"

#include <QtTest>

#include <functional>

using namespace ofdfnarm;

namespace {

// The result of the parse is not checked here, so a mistyped amount would show up only in the
// later comparisons.
CMoney money(const char *text)
{
    return CMoney::fromString(QString::fromLatin1(text));
}

// The value carries its sign: a negative one lowers the price and a positive one raises it, as the
// 0.25 below does.
QSharedPointer<CDiscount> discount(const QString &name, const char *value)
{
    QSharedPointer<CDiscount> d(new CDiscount);
    d->m_name = name;
    d->m_value = money(value);
    return d;
}

// Two items: one with three discounts and the KKT computing the price, one without discounts.
void fillReceipt(CReceipt &r)
{
    r.m_userLoginName = QStringLiteral("Иванова А.А.");
    r.m_receiptType = 1;
    r.m_dateTime = QDateTime(QDate(2017, 8, 11), QTime(14, 3, 27));
    r.m_taxSystem = 2;
    // The ampersand exercises escaping: both forms have to write it as &amp; and read it back.
    r.m_headerText = QStringLiteral("Скидки & акции");

    QSharedPointer<CReceiptItem> bread(new CReceiptItem);
    bread->m_itemArticle = QStringLiteral("A-001");
    bread->m_itemName = QStringLiteral("Хлеб");
    bread->m_price = CMoney::fromInt(5);
    // The constructor takes raw ten-thousandths, so this is -1.00, the value standing for a price
    // that is not given.
    bread->m_priceWithDiscount = CMoney(-10000);
    bread->m_quantity = CQuantity::fromInt(1);
    // The discounts lead to this sum: 5.00 - 1.00 - 0.50 + 0.25 = 3.75, for a quantity of 1.
    bread->m_itemTotal = money("3.75");
    bread->m_taxType = 2;
    bread->m_tax = money("0.34");
    bread->m_itemDiscounts
        = {discount(QStringLiteral("Купон"), "-1"), discount(QStringLiteral("Карта"), "-0.5"),
           discount(QStringLiteral("Наценка"), "0.25")};

    QSharedPointer<CReceiptItem> milk(new CReceiptItem);
    milk->m_itemArticle = QStringLiteral("B-2");
    milk->m_itemName = QStringLiteral("Молоко");
    milk->m_price = money("100.28");
    milk->m_priceWithDiscount = money("95");
    milk->m_quantity = CQuantity::fromString(QStringLiteral("1.5"));
    // The discounted price counts here, not the price of 100.28: 95.00 * 1.5 = 142.50.
    milk->m_itemTotal = money("142.50");
    milk->m_taxType = 6;
    milk->m_tax = money("12.95");
    milk->m_itemText = QStringLiteral("пастер.");
    r.m_items = {bread, milk};

    r.m_customerAddress = QStringLiteral("buyer@example.com");
    // Sum of the two items, 3.75 + 142.50. The five payments below reach the same figure: 100.28 +
    // 45.91 + 0.01 + 0.02 + 0.03 = 146.25.
    r.m_total = money("146.25");
    r.m_cashSumm = money("100.28");
    r.m_nonCashSumm = money("45.91");
    // Small amounts that differ from one another, so that two swapped payment fields would show in
    // the text. The stream form leaves these three out.
    r.m_prepaymentSumm = money("0.01");
    r.m_postpaymentSumm = money("0.02");
    r.m_oncomingSumm = money("0.03");
    r.m_posNum = 3;
    r.m_posShiftNum = 12;
    r.m_posReceiptNum = 45;
    // The tax object comes with the receipt and is not created here. The item taxes return in it:
    // 0.34 as m_nds10 and 12.95 as m_nds10_110.
    r.m_tax->m_nds18 = money("1.80");
    r.m_tax->m_nds10 = money("0.34");
    r.m_tax->m_nds00 = money("0.01");
    r.m_tax->m_ndsNo = money("0.02");
    r.m_tax->m_nds18_118 = money("0.18");
    r.m_tax->m_nds10_110 = money("12.95");
    r.m_footer = QStringLiteral("Спасибо");
    r.m_fiscalDocNumber = 154;
    // The largest 32-bit unsigned value; handled as a signed int it would be written as -1.
    r.m_fiscalSign = 4294967295u;
    r.m_shiftNumber = 12;
    r.m_receiptNumber = 7;
}

void fillCorrection(CCorrection &c)
{
    c.m_userLoginName = QStringLiteral("Петров П.П.");
    c.m_dateTime = QDateTime(QDate(2017, 8, 11), QTime(15, 0, 0));
    c.m_taxSystem = 1;
    c.m_paymentType = 3;
    c.m_total = money("500");
    c.m_cashSumm = money("200");
    c.m_nonCashSumm = money("300");
    c.m_prepaymentSumm = money("0.01");
    c.m_postpaymentSumm = money("0.02");
    c.m_oncomingSumm = money("0.03");
    // Above 2147483647, so the number has to stay unsigned on its way through writing and reading.
    c.m_fiscalDocNumber = 3000000000u;
    c.m_fiscalSign = 123456;
    // The largest unsigned 16-bit value. A receipt holds its shift number as a signed short, so
    // this one would not fit there.
    c.m_shiftNumber = 65535;
    c.m_receiptNumber = 9;
}

// "receipt", "empty receipt" or "correction".
QByteArray buildMessage(const QString &kind, quint8 major, quint8 minor)
{
    if (kind == QLatin1String("correction")) {
        CCorrection c(major, minor);
        fillCorrection(c);
        return c.buildBody();
    }
    // An empty receipt is written just as constructed, which pins the default values. An unknown
    // kind would end up here too.
    CReceipt r(major, minor);
    if (kind == QLatin1String("receipt"))
        fillReceipt(r);
    return r.buildBody();
}

// Parses text into a filled object of the kind and writes it again.
QByteArray reparse(const QString &kind, quint8 major, quint8 minor, const QByteArray &text)
{
    if (kind == QLatin1String("correction")) {
        CCorrection c(major, minor);
        fillCorrection(c);
        c.parseAnswer(QString::fromUtf8(text));
        return c.buildBody();
    }
    // Filled first so that leftovers show: for the empty receipt text the object starts with two
    // items and a total of 146.25, and has to end with no items and 0.00.
    CReceipt r(major, minor);
    fillReceipt(r);
    r.parseAnswer(QString::fromUtf8(text));
    return r.buildBody();
}

// Replaces every occurrence, and returns the text unchanged when there is none, so a pattern that
// no longer matches the body makes an edit vanish silently.
QString edited(const QByteArray &body, const char *from, const char *to)
{
    QString text = QString::fromUtf8(body);
    text.replace(QString::fromUtf8(from), QString::fromUtf8(to));
    return text;
}

// Compared byte for byte, so the one-blank indent per level and the final line break count. An
// empty text element is written as a pair of tags, but an empty list as a single self-closing tag.
// PriceWithDiscount and the prepayment, postpayment and oncoming sums appear in this form and not
// in the stream.
const QByteArray kReceiptTree = R"(<ArmReceipt>
 <UserLoginName>Иванова А.А.</UserLoginName>
 <ReceiptType>1</ReceiptType>
 <DateTime>2017-08-11 14:03:27</DateTime>
 <TaxSystem>2</TaxSystem>
 <HeaderText>Скидки &amp; акции</HeaderText>
 <Items>
  <ArmReceiptItem>
   <ItemArticle>A-001</ItemArticle>
   <ItemName>Хлеб</ItemName>
   <Price>5.00</Price>
   <PriceWithDiscount>-1.00</PriceWithDiscount>
   <Quantity>1.000</Quantity>
   <ItemTotal>3.75</ItemTotal>
   <TaxType>2</TaxType>
   <Tax>0.34</Tax>
   <ItemDiscounts>
    <ArmDiscount>
     <Name>Купон</Name>
     <Value>-1.00</Value>
    </ArmDiscount>
    <ArmDiscount>
     <Name>Карта</Name>
     <Value>-0.50</Value>
    </ArmDiscount>
    <ArmDiscount>
     <Name>Наценка</Name>
     <Value>0.25</Value>
    </ArmDiscount>
   </ItemDiscounts>
   <ItemText></ItemText>
  </ArmReceiptItem>
  <ArmReceiptItem>
   <ItemArticle>B-2</ItemArticle>
   <ItemName>Молоко</ItemName>
   <Price>100.28</Price>
   <PriceWithDiscount>95.00</PriceWithDiscount>
   <Quantity>1.500</Quantity>
   <ItemTotal>142.50</ItemTotal>
   <TaxType>6</TaxType>
   <Tax>12.95</Tax>
   <ItemDiscounts/>
   <ItemText>пастер.</ItemText>
  </ArmReceiptItem>
 </Items>
 <CustomerAddress>buyer@example.com</CustomerAddress>
 <Total>146.25</Total>
 <CashSumm>100.28</CashSumm>
 <NonCashSumm>45.91</NonCashSumm>
 <PrepaymentSumm>0.01</PrepaymentSumm>
 <PostpaymentSumm>0.02</PostpaymentSumm>
 <OncomingSumm>0.03</OncomingSumm>
 <PosNum>3</PosNum>
 <PosShiftNum>12</PosShiftNum>
 <PosReceiptNum>45</PosReceiptNum>
 <ArmReceiptTax>
  <nds18>1.80</nds18>
  <nds10>0.34</nds10>
  <nds00>0.01</nds00>
  <ndsNo>0.02</ndsNo>
  <nds18_118>0.18</nds18_118>
  <nds10_110>12.95</nds10_110>
 </ArmReceiptTax>
 <Footer>Спасибо</Footer>
 <FiscalDocNumber>154</FiscalDocNumber>
 <FiscalSign>4294967295</FiscalSign>
 <ShiftNumber>12</ShiftNumber>
 <ReceiptNumber>7</ReceiptNumber>
</ArmReceipt>
)";

// The same receipt without line breaks or indent, and without the four tree-only elements.
// Adjacent literals are joined by the compiler, so a tag split over two of them, as after 100.28,
// is still one tag.
const QByteArray kReceiptStream
    = "<ArmReceipt><UserLoginName>Иванова А.А.</UserLoginName><ReceiptType>1</ReceiptType>"
      "<DateTime>2017-08-11 14:03:27</DateTime><TaxSystem>2</TaxSystem>"
      "<HeaderText>Скидки &amp; акции</HeaderText>"
      "<Items>"
      "<ArmReceiptItem><ItemArticle>A-001</ItemArticle><ItemName>Хлеб</ItemName><Price>5.00</Price>"
      "<Quantity>1.000</Quantity><ItemTotal>3.75</ItemTotal><TaxType>2</TaxType><Tax>0.34</Tax>"
      "<ItemDiscounts>"
      "<ArmDiscount><Name>Купон</Name><Value>-1.00</Value></ArmDiscount>"
      "<ArmDiscount><Name>Карта</Name><Value>-0.50</Value></ArmDiscount>"
      "<ArmDiscount><Name>Наценка</Name><Value>0.25</Value></ArmDiscount>"
      "</ItemDiscounts><ItemText></ItemText></ArmReceiptItem>"
      "<ArmReceiptItem><ItemArticle>B-2</ItemArticle><ItemName>Молоко</ItemName><Price>100.28</"
      "Price>"
      "<Quantity>1.500</Quantity><ItemTotal>142.50</ItemTotal><TaxType>6</TaxType><Tax>12.95</Tax>"
      "<ItemDiscounts/><ItemText>пастер.</ItemText></ArmReceiptItem>"
      "</Items>"
      "<CustomerAddress>buyer@example.com</CustomerAddress><Total>146.25</Total>"
      "<CashSumm>100.28</CashSumm><NonCashSumm>45.91</NonCashSumm>"
      "<PosNum>3</PosNum><PosShiftNum>12</PosShiftNum><PosReceiptNum>45</PosReceiptNum>"
      "<ArmReceiptTax><nds18>1.80</nds18><nds10>0.34</nds10><nds00>0.01</nds00><ndsNo>0.02</ndsNo>"
      "<nds18_118>0.18</nds18_118><nds10_110>12.95</nds10_110></ArmReceiptTax>"
      "<Footer>Спасибо</Footer><FiscalDocNumber>154</FiscalDocNumber>"
      "<FiscalSign>4294967295</FiscalSign><ShiftNumber>12</ShiftNumber>"
      "<ReceiptNumber>7</ReceiptNumber></ArmReceipt>";

// What a receipt writes when nothing was set: a null date becomes an empty element, amounts become
// 0.00, and the item list closes itself. The tax block is present even so, because the receipt
// brings its own tax object.
const QByteArray kEmptyReceiptTree = R"(<ArmReceipt>
 <UserLoginName></UserLoginName>
 <ReceiptType>0</ReceiptType>
 <DateTime></DateTime>
 <TaxSystem>0</TaxSystem>
 <HeaderText></HeaderText>
 <Items/>
 <CustomerAddress></CustomerAddress>
 <Total>0.00</Total>
 <CashSumm>0.00</CashSumm>
 <NonCashSumm>0.00</NonCashSumm>
 <PrepaymentSumm>0.00</PrepaymentSumm>
 <PostpaymentSumm>0.00</PostpaymentSumm>
 <OncomingSumm>0.00</OncomingSumm>
 <PosNum>0</PosNum>
 <PosShiftNum>0</PosShiftNum>
 <PosReceiptNum>0</PosReceiptNum>
 <ArmReceiptTax>
  <nds18>0.00</nds18>
  <nds10>0.00</nds10>
  <nds00>0.00</nds00>
  <ndsNo>0.00</ndsNo>
  <nds18_118>0.00</nds18_118>
  <nds10_110>0.00</nds10_110>
 </ArmReceiptTax>
 <Footer></Footer>
 <FiscalDocNumber>0</FiscalDocNumber>
 <FiscalSign>0</FiscalSign>
 <ShiftNumber>0</ShiftNumber>
 <ReceiptNumber>0</ReceiptNumber>
</ArmReceipt>
)";

// Elements without a value are written here too, since the stream reader expects them in their
// places.
const QByteArray kEmptyReceiptStream
    = "<ArmReceipt><UserLoginName></UserLoginName><ReceiptType>0</ReceiptType><DateTime></DateTime>"
      "<TaxSystem>0</TaxSystem><HeaderText></HeaderText><Items/><CustomerAddress></CustomerAddress>"
      "<Total>0.00</Total><CashSumm>0.00</CashSumm><NonCashSumm>0.00</NonCashSumm>"
      "<PosNum>0</PosNum><PosShiftNum>0</PosShiftNum><PosReceiptNum>0</PosReceiptNum>"
      "<ArmReceiptTax><nds18>0.00</nds18><nds10>0.00</nds10><nds00>0.00</nds00><ndsNo>0.00</ndsNo>"
      "<nds18_118>0.00</nds18_118><nds10_110>0.00</nds10_110></ArmReceiptTax>"
      "<Footer></Footer><FiscalDocNumber>0</FiscalDocNumber><FiscalSign>0</FiscalSign>"
      "<ShiftNumber>0</ShiftNumber><ReceiptNumber>0</ReceiptNumber></ArmReceipt>";

// The elements lie flat under the root, with neither items nor a tax block.
const QByteArray kCorrectionTree = R"(<ArmCorrection>
 <UserLoginName>Петров П.П.</UserLoginName>
 <DateTime>2017-08-11 15:00:00</DateTime>
 <TaxSystem>1</TaxSystem>
 <PaymentType>3</PaymentType>
 <Total>500.00</Total>
 <CashSumm>200.00</CashSumm>
 <NonCashSumm>300.00</NonCashSumm>
 <PrepaymentSumm>0.01</PrepaymentSumm>
 <PostpaymentSumm>0.02</PostpaymentSumm>
 <OncomingSumm>0.03</OncomingSumm>
 <FiscalDocNumber>3000000000</FiscalDocNumber>
 <FiscalSign>123456</FiscalSign>
 <ShiftNumber>65535</ShiftNumber>
 <ReceiptNumber>9</ReceiptNumber>
</ArmCorrection>
)";

// The three small payments set by fillCorrection are missing here, just as they are in the stream
// form of a receipt.
const QByteArray kCorrectionStream
    = "<ArmCorrection><UserLoginName>Петров П.П.</UserLoginName>"
      "<DateTime>2017-08-11 15:00:00</DateTime><TaxSystem>1</TaxSystem><PaymentType>3</PaymentType>"
      "<Total>500.00</Total><CashSumm>200.00</CashSumm><NonCashSumm>300.00</NonCashSumm>"
      "<FiscalDocNumber>3000000000</FiscalDocNumber><FiscalSign>123456</FiscalSign>"
      "<ShiftNumber>65535</ShiftNumber><ReceiptNumber>9</ReceiptNumber></ArmCorrection>";

} // namespace

// Rows with minor version 7 exercise the tree form and rows with 4 the stream form, under major
// version 10. Only formSelection varies the major version and tries the border between the two.
class ReceiptMessagesTest : public QObject
{
    Q_OBJECT

private slots:
    void serialisedText_data();
    void serialisedText();
    void answers_data();
    void answers();
    void treeAnswerItems();
    void taxTypeLowByte_data();
    void taxTypeLowByte();
    void answerErrors_data();
    void answerErrors();
    void formSelection_data();
    void formSelection();
};

void ReceiptMessagesTest::serialisedText_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("filled receipt, tree form") << "receipt" << 7 << kReceiptTree;
    QTest::newRow("filled receipt, stream form") << "receipt" << 4 << kReceiptStream;
    QTest::newRow("receipt without items, tree form") << "empty receipt" << 7 << kEmptyReceiptTree;
    QTest::newRow("receipt without items, stream form")
        << "empty receipt" << 4 << kEmptyReceiptStream;
    QTest::newRow("filled correction, tree form") << "correction" << 7 << kCorrectionTree;
    QTest::newRow("filled correction, stream form") << "correction" << 4 << kCorrectionStream;
}

void ReceiptMessagesTest::serialisedText()
{
    QFETCH(QString, kind);
    QFETCH(int, minor);
    QFETCH(QByteArray, expected);

    // An exact comparison, so the order of elements, the escaping and the number of decimals are
    // all part of the contract.
    QCOMPARE(buildMessage(kind, 10, quint8(minor)), expected);
    // Read into an object filled with other values: every field is overwritten, items replaced.
    QCOMPARE(reparse(kind, 10, quint8(minor), expected), expected);
}

void ReceiptMessagesTest::answers_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fiscal"); // doc number / sign / shift / receipt number
    QTest::addColumn<QString>("cashier");
    QTest::addColumn<QString>("total");

    QTest::newRow("receipt answer, tree form")
        << "receipt" << 7 << fixture("receipt_answer_tree.xml") << "154/3826139468/12/7"
        << "Иванова А.А."
        << "146.25";
    QTest::newRow("receipt answer with only the fiscal fields")
        << "receipt" << 7 << fixture("receipt_answer_fiscal_only.xml") << "155/1021584374/12/8"
        << ""
        << "0.00";
    QTest::newRow("receipt answer, stream form")
        << "receipt" << 4 << fixture("receipt_answer_stream.xml") << "88/2863311530/4/19"
        << "Сидоров"
        << "160.00";
    // The receipt element is found below another root. The -3 survives because a receipt's shift
    // number is signed.
    QTest::newRow("receipt element below another element")
        << "receipt" << 7
        << "<Answer><ArmReceipt><ShiftNumber>-3</ShiftNumber></ArmReceipt></Answer>"
        << "0/0/-3/0"
        << ""
        << "0.00";
    // In the tree form an empty number reads as 0, whether written as a pair of tags or
    // self-closing. Text that is no number is an error instead, as answerErrors shows.
    QTest::newRow("empty tree element gives 0")
        << "receipt" << 7
        << "<ArmReceipt><FiscalDocNumber></FiscalDocNumber><FiscalSign/><ReceiptNumber>3</"
           "ReceiptNumber></ArmReceipt>"
        << "0/0/0/3"
        << ""
        << "0.00";
    // The same -5 is refused for a correction, whose document number is unsigned.
    QTest::newRow("receipt fiscal document number is signed")
        << "receipt" << 7 << "<ArmReceipt><FiscalDocNumber>-5</FiscalDocNumber></ArmReceipt>"
        << "-5/0/0/0"
        << ""
        << "0.00";
    // The tree form throws on such a sign, while the stream form takes 0 and reads on: shift 12
    // and receipt number 7 come after it in the text.
    QTest::newRow("stream FiscalSign that is not a number reads as 0")
        << "receipt" << 4 << edited(kReceiptStream, "<FiscalSign>4294967295<", "<FiscalSign>abc<")
        << "154/0/12/7"
        << "Иванова А.А."
        << "146.25";
    QTest::newRow("correction answer, tree form with declaration")
        << "correction" << 7 << fixture("correction_answer_tree.xml") << "3000000000/123456/65535/9"
        << "Петров П.П."
        << "500.00";
    QTest::newRow("correction answer with only the fiscal fields")
        << "correction" << 7 << fixture("correction_answer_fiscal_only.xml")
        << "156/4041209988/12/10"
        << ""
        << "0.00";
    QTest::newRow("correction answer, stream form")
        << "correction" << 4 << fixture("correction_answer_stream.xml") << "90/77/4/21"
        << "Петров П.П."
        << "12.50";
}

void ReceiptMessagesTest::answers()
{
    QFETCH(QString, kind);
    QFETCH(int, minor);
    QFETCH(QString, text);
    QFETCH(QString, fiscal);
    QFETCH(QString, cashier);
    QFETCH(QString, total);

    // Four numbers are compared as one string. They contain no percent sign, so the chained arg
    // calls cannot disturb the placeholders still to be filled.
    const QString format = QStringLiteral("%1/%2/%3/%4");
    if (kind == QLatin1String("correction")) {
        CCorrection c(10, quint8(minor));
        c.parseAnswer(text);
        QCOMPARE(format.arg(c.m_fiscalDocNumber)
                     .arg(c.m_fiscalSign)
                     .arg(c.m_shiftNumber)
                     .arg(c.m_receiptNumber),
                 fiscal);
        QCOMPARE(c.m_userLoginName, cashier);
        QCOMPARE(c.m_total.toString(), total);
        // An empty cashier marks a row whose answer carries no request fields; the date then has
        // to stay null.
        QCOMPARE(c.m_dateTime.isNull(), cashier.isEmpty());
        return;
    }
    CReceipt r(10, quint8(minor));
    r.parseAnswer(text);
    QCOMPARE(format.arg(r.m_fiscalDocNumber)
                 .arg(r.m_fiscalSign)
                 .arg(r.m_shiftNumber)
                 .arg(r.m_receiptNumber),
             fiscal);
    QCOMPARE(r.m_userLoginName, cashier);
    QCOMPARE(r.m_total.toString(), total);
    QCOMPARE(r.m_dateTime.isNull(), cashier.isEmpty());
    // The same marker covers the items: they are expected exactly in the rows that name a cashier.
    QCOMPARE(r.m_items.isEmpty(), cashier.isEmpty());
    if (cashier.isEmpty()) {
        // No ArmReceiptTax: the default tax object stays.
        QVERIFY(r.m_tax);
        QCOMPARE(r.m_tax->m_nds18, CMoney());
        QCOMPARE(r.m_tax->m_nds10_110, CMoney());
    }
}

// Looks at single fields of the tree answer that the summary strings in answers() do not cover,
// down to the items and their discounts.
void ReceiptMessagesTest::treeAnswerItems()
{
    CReceipt r(10, 7);
    r.parseAnswer(fixture("receipt_answer_tree.xml"));

    QCOMPARE(r.m_receiptType, quint16(1));
    QCOMPARE(r.m_taxSystem, quint8(2));
    QCOMPARE(r.m_headerText, QStringLiteral("Скидки & акции"));
    QCOMPARE(r.m_dateTime, QDateTime(QDate(2017, 8, 11), QTime(14, 3, 27)));
    QCOMPARE(r.m_customerAddress, QStringLiteral("buyer@example.com"));
    // The fixture has amounts of its own: fillReceipt uses 45.91 here, so the two must not be
    // mixed up.
    QCOMPARE(r.m_nonCashSumm.toString(), QStringLiteral("45.97"));
    QCOMPARE(r.m_posReceiptNum, 45);
    QCOMPARE(r.m_footer, QStringLiteral("Спасибо"));
    QCOMPARE(r.m_tax->m_nds10.toString(), QStringLiteral("0.34"));
    QCOMPARE(r.m_tax->m_nds10_110.toString(), QStringLiteral("12.95"));

    // A failed QCOMPARE leaves the function, so the accesses by index below are not reached with a
    // shorter list.
    QCOMPARE(r.m_items.size(), 2);
    const CReceiptItem &bread = *r.m_items.at(0);
    QCOMPARE(bread.m_itemName, QStringLiteral("Хлеб ржаной")); // the tab became a space
    QCOMPARE(bread.m_priceWithDiscount, CMoney(-10000));
    QCOMPARE(bread.m_quantity, CQuantity::fromInt(1));
    QCOMPARE(bread.m_taxType, 44);
    QCOMPARE(bread.m_tax.toString(), QStringLiteral("0.34"));
    // Names and amounts are gathered into one list, so that a wrong order fails just like a wrong
    // value.
    QStringList discounts;
    for (const QSharedPointer<CDiscount> &d : bread.m_itemDiscounts)
        discounts << d->m_name + QLatin1Char(' ') + d->m_value.toString();
    QCOMPARE(discounts,
             QStringList({QStringLiteral("Купон -1.00"), QStringLiteral("Карта -0.50"),
                          QStringLiteral("Наценка 0.25")}));

    const CReceiptItem &milk = *r.m_items.at(1);
    QCOMPARE(milk.m_itemArticle, QStringLiteral("B-2"));
    QCOMPARE(milk.m_price.toString(), QStringLiteral("100.28"));
    QCOMPARE(milk.m_quantity.toString(), QStringLiteral("1.500"));
    QCOMPARE(milk.m_taxType, 6);
    QVERIFY(milk.m_itemDiscounts.isEmpty());
    QCOMPARE(milk.m_itemText, QStringLiteral("пастер."));
}

void ReceiptMessagesTest::taxTypeLowByte_data()
{
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("taxType");
    QTest::addColumn<QString>("error");

    // 300 is 256 + 44, so 44 remains in a byte; by the same rule 256 leaves 0. Neither is reported
    // as an error.
    QTest::newRow("tree: 300 keeps the low byte") << 7 << "300" << 44 << "";
    QTest::newRow("tree: 256 wraps to 0") << 7 << "256" << 0 << "";
    // Both forms refuse a negative number, but with different messages. The 0 in this row is a
    // filler, because the tax type is not compared after an error.
    QTest::newRow("tree: negative is no unsigned byte") << 7 << "-1" << 0 << "Bad quint8 value";
    QTest::newRow("stream: 300 keeps the low byte") << 4 << "300" << 44 << "";
    QTest::newRow("stream: negative is no unsigned byte") << 4 << "-1" << 0 << "Bad int value";
}

void ReceiptMessagesTest::taxTypeLowByte()
{
    QFETCH(int, minor);
    QFETCH(QString, text);
    QFETCH(int, taxType);
    QFETCH(QString, error);

    CReceipt r(10, quint8(minor));
    // A complete body serves as the answer, since the stream form accepts no partial one. Only the
    // first item has tax type 2, so the edit touches that item alone and the check below looks at
    // index 0.
    const QString answer = edited(buildMessage(QStringLiteral("receipt"), 10, quint8(minor)),
                                  "<TaxType>2</TaxType>", "<TaxType>%1</TaxType>")
                               .arg(text);
    // errorOf gives an empty text when nothing was thrown, which is how the rows without an error
    // pass.
    QCOMPARE(errorOf([&] { r.parseAnswer(answer); }), error);
    if (error.isEmpty()) {
        QCOMPARE(r.m_items.size(), 2);
        QCOMPARE(r.m_items.at(0)->m_taxType, taxType);
    }
}

void ReceiptMessagesTest::answerErrors_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    // The edits below start from complete bodies, so each failure comes from the one change made
    // in its row.
    const QByteArray receiptStream = buildMessage(QStringLiteral("receipt"), 10, 4);
    const QByteArray correctionStream = buildMessage(QStringLiteral("correction"), 10, 4);

    // The column is that of the last character of the wrong closing tag: 7 for <Total>, 1 for the
    // digit and 13 for </ArmReceipt> make 21.
    QTest::newRow("receipt that does not parse")
        << "receipt" << 7 << "<ArmReceipt>\n<Total>1</ArmReceipt>"
        << "Ошибка при разборе команды Receipt: tag mismatch    errorLine = 2, errorColumn = 21";
    // The root element is required, although the elements inside it may be missing in the tree
    // form.
    QTest::newRow("receipt without ArmReceipt")
        << "receipt" << 7 << "<ArmCorrection/>"
        << "Ошибка при разборе команды Receipt: Отсутствует таг ArmReceipt";
    // The text is 15 characters long, so the parser reports the position just behind it, 16.
    QTest::newRow("correction that does not parse")
        << "correction" << 7 << "<ArmCorrection>"
        << "Ошибка при разборе команды Correction: unexpected end of file    errorLine = 1, "
           "errorColumn = 16";
    QTest::newRow("correction without ArmCorrection")
        << "correction" << 7 << "<ArmReceipt><FiscalSign>1</FiscalSign></ArmReceipt>"
        << "Ошибка при разборе команды Correction: Отсутствует таг ArmCorrection";
    QTest::newRow("receipt FiscalSign not a number")
        << "receipt" << 7 << "<ArmReceipt><FiscalSign>12x</FiscalSign></ArmReceipt>"
        << "Bad quint32 value";
    // A signed short ends at 32767. The correction row further down needs 70000 to overflow,
    // because its field is unsigned and reaches 65535.
    QTest::newRow("receipt ShiftNumber 40000 overflows short")
        << "receipt" << 7 << "<ArmReceipt><ShiftNumber>40000</ShiftNumber></ArmReceipt>"
        << "Bad short value";
    QTest::newRow("receipt ReceiptType 65536 overflows unsigned short")
        << "receipt" << 7 << "<ArmReceipt><ReceiptType>65536</ReceiptType></ArmReceipt>"
        << "Bad unsigned short value";
    // A decimal point is refused even when the fraction is zero.
    QTest::newRow("receipt ReceiptNumber not a number")
        << "receipt" << 7 << "<ArmReceipt><ReceiptNumber>7.0</ReceiptNumber></ArmReceipt>"
        << "Bad int value";
    QTest::newRow("correction ShiftNumber 70000 overflows unsigned short")
        << "correction" << 7 << "<ArmCorrection><ShiftNumber>70000</ShiftNumber></ArmCorrection>"
        << "Bad unsigned short value";
    QTest::newRow("correction FiscalDocNumber is unsigned")
        << "correction" << 7
        << "<ArmCorrection><FiscalDocNumber>-5</FiscalDocNumber></ArmCorrection>"
        << "Bad quint32 value";
    QTest::newRow("correction PaymentType not a number")
        << "correction" << 7 << "<ArmCorrection><PaymentType>x</PaymentType></ArmCorrection>"
        << "Bad int value";
    // The tree form accepts this very text. The stream form asks for UserLoginName first and stops
    // at the first element that is not the expected one.
    QTest::newRow("stream: tree-form answer misses the request fields")
        << "receipt" << 4 << fixture("receipt_answer_fiscal_only.xml")
        << "Неверный текстовый элемент. Ожидается UserLoginName, предлагается: FiscalDocNumber";
    QTest::newRow("stream: receipt carrying a tree-only payment")
        << "receipt" << 4
        << edited(receiptStream, "<PosNum>", "<PrepaymentSumm>0.01</PrepaymentSumm><PosNum>")
        << "Неверный текстовый элемент. Ожидается PosNum, предлагается: PrepaymentSumm";
    // The edit puts the element into both items; reading already stops at the first.
    QTest::newRow("stream: item carrying PriceWithDiscount")
        << "receipt" << 4
        << edited(receiptStream, "<Quantity>",
                  "<PriceWithDiscount>-1.00</PriceWithDiscount><Quantity>")
        << "Неверный текстовый элемент. Ожидается Quantity, предлагается: PriceWithDiscount";
    // Two steps: the six tax fields are cut out, then the empty pair of tags they leave behind.
    // The reader meets Footer where the tax block should open, and the message names a tag instead
    // of a text element.
    QTest::newRow("stream: receipt without its tax element")
        << "receipt" << 4
        << edited(receiptStream,
                  "<nds18>1.80</nds18><nds10>0.34</nds10><nds00>0.01</nds00><ndsNo>0.02</ndsNo>"
                  "<nds18_118>0.18</nds18_118><nds10_110>12.95</nds10_110>",
                  "")
               .remove(QStringLiteral("<ArmReceiptTax></ArmReceiptTax>"))
        << "Неверный открывающий тэг. Ожидается <ArmReceiptTax> / Предлагается <Footer> (1 : )";
    // The range is the same as in the tree form, but the message is a different one.
    QTest::newRow("stream: receipt ShiftNumber 40000 overflows short")
        << "receipt" << 4 << edited(receiptStream, "<ShiftNumber>12<", "<ShiftNumber>40000<")
        << "Неверное значение тега. Ожидается short.";
    QTest::newRow("stream: correction ShiftNumber 70000 overflows unsigned short")
        << "correction" << 4
        << edited(correctionStream, "<ShiftNumber>65535<", "<ShiftNumber>70000<")
        << "Неверное значение тега. Ожидается unsigned short.";
    // The message is the one that money parsing gives for empty text; it reaches the caller
    // without any mention of the element.
    QTest::newRow("stream: empty discount value")
        << "receipt" << 4 << edited(receiptStream, "<Value>0.25</Value>", "<Value></Value>")
        << "Введено некорректное значение: пустая строка.";
}

void ReceiptMessagesTest::answerErrors()
{
    QFETCH(QString, kind);
    QFETCH(int, minor);
    QFETCH(QString, text);
    QFETCH(QString, error);

    if (kind == QLatin1String("correction")) {
        CCorrection c(10, quint8(minor));
        QCOMPARE(errorOf([&] { c.parseAnswer(text); }), error);
    } else {
        CReceipt r(10, quint8(minor));
        QCOMPARE(errorOf([&] { r.parseAnswer(text); }), error);
    }
}

void ReceiptMessagesTest::formSelection_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<bool>("tree");

    QTest::newRow("10.4 is the last stream version") << 10 << 4 << false;
    QTest::newRow("10.5 is the first tree version") << 10 << 5 << true;
    QTest::newRow("10.7 as the tool sends") << 10 << 7 << true;
    // The minor version 200 is above 4, yet the lower major version decides for the stream form.
    // In the next row the minor version is 0 and the higher major version decides for the tree, so
    // testing the minor version alone would get both wrong.
    QTest::newRow("9.200: the minor counts only for major 10") << 9 << 200 << false;
    QTest::newRow("11.0: a higher major") << 11 << 0 << true;
}

void ReceiptMessagesTest::formSelection()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(bool, tree);
    const quint8 formatMajor = quint8(major);
    const quint8 formatMinor = quint8(minor);

    CReceipt r(formatMajor, formatMinor);
    fillReceipt(r);
    // In the stream form buildBody gives exactly what toByteArray gives; in the tree form the two
    // have to differ.
    QCOMPARE(r.buildBody() == r.toByteArray(), !tree);
    QCOMPARE(r.buildBody().startsWith("<ArmReceipt>\n <UserLoginName>"), tree);
    CReceipt answer(formatMajor, formatMinor);
    // Reading has to follow the same version rule as writing. An answer with fiscal fields alone
    // tells the readers apart, as the tree form takes it and the stream form throws.
    QCOMPARE(
        errorOf([&] { answer.parseAnswer(fixture("receipt_answer_fiscal_only.xml")); }).isEmpty(),
        tree);

    CCorrection c(formatMajor, formatMinor);
    fillCorrection(c);
    // Corrections are checked separately, so that a version rule changed for one class and not for
    // the other is noticed.
    QCOMPARE(c.buildBody() == c.toByteArray(), !tree);
    QCOMPARE(c.buildBody().startsWith("<ArmCorrection>\n <UserLoginName>"), tree);
    CCorrection correctionAnswer(formatMajor, formatMinor);
    QCOMPARE(errorOf([&] {
                 correctionAnswer.parseAnswer(fixture("correction_answer_fiscal_only.xml"));
             }).isEmpty(),
             tree);
}

QTEST_GUILESS_MAIN(ReceiptMessagesTest)
#include "tst_receiptmessages.moc"
