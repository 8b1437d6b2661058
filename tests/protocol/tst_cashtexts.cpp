// Sums typed in roubles, and the lines of the cash answers that only kktsim cannot make.
#include "answerlines_cash.h"
#include "cmoneyoperation.h"
#include "cshiftclose.h"
#include "sumtext.h"

#include <QtTest>

using namespace ofdfnarm;

// Qt Test runs each private slot, and a slot named like another plus _data fills the table of rows
// that its partner is then run on, once per row. Amounts are whole ten-thousandths of a rouble in
// a qint64, so 1 rouble is 10000 and 1 kopeck is 100.
class TestCashTexts : public QObject
{
    Q_OBJECT

private slots:
    void sumText_data();
    void sumText();
    void fieldRules_data();
    void fieldRules();
    void addSums_data();
    void addSums();
    void moneyOperationWord_data();
    void moneyOperationWord();
    void shiftCloseFlags();
};

// Rows read with a sign allowed and no limit but CMoney's; a refused text has no value.
void TestCashTexts::sumText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("read");
    QTest::addColumn<qint64>("value"); // ten-thousandths

    // Single precision has steps of 0.015625 near 200000, so 200000.01 would become 200000.015625.
    // Integer arithmetic has to give 200000.01 * 10000 = 2000000100 exactly.
    QTest::newRow("float would give 200000.02") << "200000.01" << true << qint64(2000000100);
    QTest::newRow("float would give 1234567.84") << "1234567.89" << true << qint64(12345678900);
    QTest::newRow("whole roubles") << "7" << true << qint64(70000);
    QTest::newRow("point without fraction") << "7." << true << qint64(70000);
    QTest::newRow("fraction without roubles") << ".5" << true << qint64(5000);
    QTest::newRow("comma") << "12,50" << true << qint64(125000);
    // Digits past the second decimal are cut, not rounded: 0.999 gives 9900, where rounding would
    // give 10000.
    QTest::newRow("digits past kopecks dropped") << "0.999" << true << qint64(9900);
    QTest::newRow("comma, digits past kopecks dropped") << "12,345" << true << qint64(123400);
    QTest::newRow("blanks around") << "  3.10 " << true << qint64(31000);
    QTest::newRow("plus sign") << "+2" << true << qint64(20000);
    // Cutting works on the digits and the sign is applied to the result, so the value is -12300;
    // rounding down would give -12400.
    QTest::newRow("minus truncates toward zero") << "-1.239" << true << qint64(-12300);
    QTest::newRow("two separators") << "1.2.3" << false << qint64(0);
    QTest::newRow("four separators") << "1.2.3.4.5" << false << qint64(0);
    QTest::newRow("group comma and point") << "1,840.00" << false << qint64(0);
    QTest::newRow("two signs") << "--5" << false << qint64(0);
    QTest::newRow("sign alone") << "-" << false << qint64(0);
    QTest::newRow("separator alone") << "." << false << qint64(0);
    QTest::newRow("empty") << "" << false << qint64(0);
    QTest::newRow("blank inside") << "1 000" << false << qint64(0);
    QTest::newRow("exponent") << "1e2" << false << qint64(0);
    QTest::newRow("dangling exponent") << "3.e" << false << qint64(0);
    QTest::newRow("trailing letter") << "12.5x" << false << qint64(0);
    // These are Arabic-Indic digits, which QChar::isDigit accepts. The reader has to limit itself
    // to 0 to 9.
    QTest::newRow("other script digits") << "\u0661\u0662" << false << qint64(0);
    // The value lies 7 below the qint64 maximum of 9223372036854775807. One more kopeck adds 100
    // and no longer fits, which the next row checks.
    QTest::newRow("largest that fits")
        << "922337203685477.58" << true << qint64(9223372036854775800);
    QTest::newRow("beyond 64 bits") << "922337203685477.59" << false << qint64(0);
    QTest::newRow("most negative that fits")
        << "-922337203685477.58" << true << qint64(-9223372036854775800);
    // The whole part alone overflows here, so the limit has to be checked while digits are
    // gathered, before the scaling to ten-thousandths.
    QTest::newRow("many digits") << "99999999999999999999999" << false << qint64(0);
}

void TestCashTexts::sumText()
{
    QFETCH(QString, text);
    QFETCH(bool, read);
    NumberTextRule rule;
    rule.sign = true;
    const std::optional<CMoney> sum = readSumText(text, rule);
    // The optional converts to bool only explicitly, and QCOMPARE wants the same type on both
    // sides. The value is looked at only for rows that should be read, because a refused text
    // leaves nothing to dereference.
    QCOMPARE(bool(sum), read);
    if (read)
        QTEST(sum->value(), "value");
}

// The rules of the window's fields and the CLI's SUM, as a validator sees them.
void TestCashTexts::fieldRules_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("state");
    QTest::addColumn<qint64>("value");

    // The states cross the table as int, which QTest can store without the enum being declared a
    // metatype.
    const int invalid = int(NumberTextState::Invalid);
    const int intermediate = int(NumberTextState::Intermediate);
    const int acceptable = int(NumberTextState::Acceptable);
    QTest::newRow("money field: empty is 0") << "money read"
                                             << "" << acceptable << qint64(0);
    QTest::newRow("money field: top") << "money read"
                                      << "9999999.00" << acceptable << qint64(99999990000);
    QTest::newRow("money field: above top") << "money read"
                                            << "9999999.01" << invalid << qint64(0);
    QTest::newRow("money field: no sign") << "money read"
                                          << "-1" << invalid << qint64(0);
    QTest::newRow("money field: third decimal dropped") << "money read"
                                                        << "1.239" << acceptable << qint64(12300);
    // The same text passes the reading rule above with its third decimal dropped, but the typing
    // rule refuses it, so a validator would block the keystroke.
    QTest::newRow("typing: third decimal refused") << "money typing"
                                                   << "1.239" << invalid << qint64(0);
    // A lone separator can still become a number when a digit follows, so it is Intermediate and
    // not Invalid.
    QTest::newRow("typing: separator alone") << "money typing"
                                             << "," << intermediate << qint64(0);
    QTest::newRow("typing: comma") << "money typing"
                                   << "1840,5" << acceptable << qint64(18405000);
    QTest::newRow("quantity: thousandths") << "quantity"
                                           << "0.001" << acceptable << qint64(10);
    QTest::newRow("quantity: comma") << "quantity"
                                     << "1,5" << acceptable << qint64(15000);
    // The unit could hold 0.0004 as 4, so the refusal comes from the rule's limit of three
    // decimals and not from the storage.
    QTest::newRow("quantity: fourth decimal") << "quantity"
                                              << "0.0004" << invalid << qint64(0);
    QTest::newRow("quantity: top") << "quantity"
                                   << "100" << acceptable << qint64(1000000);
    // Further typing can only make 999 larger, so it is Invalid at once; the limit of 100 itself
    // is allowed.
    QTest::newRow("quantity: above top") << "quantity"
                                         << "999" << invalid << qint64(0);
    // An empty quantity is unfinished, unlike an empty money field, which counts as 0.
    QTest::newRow("quantity: empty") << "quantity"
                                     << "" << intermediate << qint64(0);
}

void TestCashTexts::fieldRules()
{
    QFETCH(QString, rule);
    QFETCH(QString, text);
    QFETCH(int, state);
    // The order must match the list of names below, since a name's position there picks the rule
    // here.
    const NumberTextRule rules[]
        = {moneyFieldReadRule(), moneyFieldTypingRule(), quantityRule(100, 3)};
    const int index = QStringList {"money read", "money typing", "quantity"}.indexOf(rule);
    // An unknown name gives -1, which must stop the row before it is used as an array index.
    QVERIFY(index >= 0);
    qint64 value = 0;
    QCOMPARE(int(checkNumberText(text, rules[index], &value)), state);
    // The value is compared for Acceptable texts only; the 0 in the other rows is a filler.
    if (state == int(NumberTextState::Acceptable))
        QTEST(value, "value");
}

void TestCashTexts::addSums_data()
{
    QTest::addColumn<qint64>("a");
    QTest::addColumn<qint64>("b");
    QTest::addColumn<bool>("held");

    const qint64 largest = std::numeric_limits<qint64>::max();
    QTest::newRow("two sums") << qint64(1002800) << qint64(509900) << true;
    // Each term fits in 64 bits, but the sum of about 1.8e19 exceeds the maximum of about 9.2e18,
    // so no total may come back.
    QTest::newRow("two sums of 922337203685477")
        << qint64(9223372036854770000) << qint64(9223372036854770000) << false;
    QTest::newRow("exactly the largest") << largest - 1 << qint64(1) << true;
    QTest::newRow("one past the largest") << largest << qint64(1) << false;
}

void TestCashTexts::addSums()
{
    QFETCH(qint64, a);
    QFETCH(qint64, b);
    QFETCH(bool, held);
    // The slot hides the free function of the same name, so the namespace has to be spelled out.
    // The added default CMoney must leave the total unchanged.
    const std::optional<CMoney> total = ofdfnarm::addSums({CMoney(a), CMoney(b), CMoney()});
    QCOMPARE(bool(total), held);
    // The expected sum is formed in 128 bits, so it cannot overflow before it is narrowed for the
    // comparison.
    if (held)
        QCOMPARE(total->value(), qint64(__int128(a) + b));
}

void TestCashTexts::moneyOperationWord_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("line");
    QTest::newRow("cash in") << 1
                             << "* Внесение денежных средств в сумме 0.05 выполнено успешно. *\n";
    QTest::newRow("cash out") << 2
                              << "* Изъятие денежных средств в сумме 0.05 выполнено успешно. *\n";
    // A type other than 1 and 2 leaves the word out but keeps the blanks on both sides of it,
    // hence the two spaces after the asterisk.
    QTest::newRow("other type") << 3 << "*  денежных средств в сумме 0.05 выполнено успешно. *\n";
}

void TestCashTexts::moneyOperationWord()
{
    QFETCH(int, type);
    QFETCH(QString, line);
    CMoneyOperation answer;
    answer.m_moneyOperationType = quint8(type);
    // 500 ten-thousandths are 0.05 roubles, the sum printed in each expected line.
    answer.m_cashSumm = CMoney(500);
    QCOMPARE(moneyOperationLines(answer), QStringList {line});
}

void TestCashTexts::shiftCloseFlags()
{
    CShiftClose answer(true);
    // The largest unsigned 16-bit number; a detour through a signed 16-bit type would print -1.
    answer.m_ofdQueueLegth = 65535;
    // Day and month differ so that swapping them would show. The seconds are set to 7 but are
    // absent from the expected text.
    answer.m_ofdFirstQueueDocDateTime = QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7));
    // Two of the four flags are set and they alternate with the unset ones in the output (0, 1, 0,
    // 1), so a flag printed on its neighbour's line fails the comparison.
    answer.m_fnNeedChange = true;
    answer.m_fnExhausted = true;
    const QStringList lines = shiftCloseLines(answer);
    // Skips the first four lines and compares the next eight. The two counts were not set and must
    // print as 0.
    QCOMPARE(
        lines.mid(4, 8),
        QStringList({"Длина очереди ОФД: 65535",
                     "Дата первого неоправленного в ОФД документа: 04-03-2021 05:06",
                     "Количество кассовых чеков за смену: 0",
                     "Количество фискальных документов за смену: 0",
                     "Признак превышения времени ожидания ответа ОФД: 0",
                     "Признак необходимости срочной замены ФН: 1",
                     "Признак переполнения памяти ФН: 0", "Признак исчерпания ресурса ФН: 1"}));
}

QTEST_GUILESS_MAIN(TestCashTexts)
#include "tst_cashtexts.moc"
