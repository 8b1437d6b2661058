/*
 * Checks how CMoney and CQuantity turn text and whole numbers into a 64-bit count of
 * ten-thousandths and back into text. Both types share that scale and differ in the decimals they
 * keep: two for money, three for quantity. The table-driven tests feed one input to both types, so
 * a row holds the two expected results side by side. Bad text is reported through the ok flag,
 * while empty text parsed without a flag raises an exception.
 */
#include "cmoney.h"
#include "cquantity.h"
#include "protocolerror.h"

#include <QtTest>

#include <limits>

using namespace ofdfnarm;

// Qt Test pairs a slot with its table by name: fromString_data() runs before fromString() and
// supplies its rows, so both names must change together.
class MoneyTest : public QObject
{
    Q_OBJECT

private slots:
    void fromString_data();
    void fromString();
    void emptyTextIsAnError();
    void toString_data();
    void toString();
    void fromInt();
};

void MoneyTest::fromString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("money");
    QTest::addColumn<qint64>("quantity");
    QTest::addColumn<bool>("ok");

    // 12.345 is 123450 ten-thousandths; money drops the third decimal and gives 123400. Row values
    // must have the column's exact type, hence the LL suffixes.
    QTest::newRow("money keeps two decimals, quantity three")
        << "12.345" << 123400LL << 123450LL << true;
    QTest::newRow("negative fraction") << "-0.5" << -5000LL << -5000LL << true;
    QTest::newRow("no integer part") << ".5" << 5000LL << 5000LL << true;
    QTest::newRow("second point is not a number") << "1.2.3" << 0LL << 0LL << false;
    QTest::newRow("comma is not a separator") << "12,34" << 0LL << 0LL << false;
    QTest::newRow("whole number") << "250" << 2500000LL << 2500000LL << true;
    QTest::newRow("negative amount") << "-1234.56" << -12345600LL << -12345600LL << true;
    QTest::newRow("blank before the minus is not a number") << " -5.3" << 0LL << 0LL << false;
    QTest::newRow("trailing blank is not a number") << "5.30 " << 0LL << 0LL << false;
    QTest::newRow("plus sign is not a number") << "+5" << 0LL << 0LL << false;
    QTest::newRow("two minus signs are not a number") << "--5" << 0LL << 0LL << false;
    QTest::newRow("letter inside the fraction is not a number") << "3.4x5" << 0LL << 0LL << false;
    QTest::newRow("letter after the digits is not a number") << "12a" << 0LL << 0LL << false;
    QTest::newRow("point without a fraction") << "7." << 70000LL << 70000LL << true;
    QTest::newRow("letters read as zero") << "abc" << 0LL << 0LL << false;
    QTest::newRow("only a point is not a number") << "." << 0LL << 0LL << false;
    QTest::newRow("only a minus is not a number") << "-" << 0LL << 0LL << false;
    QTest::newRow("minus and a point are not a number") << "-." << 0LL << 0LL << false;
    QTest::newRow("arabic-indic digit is not a number")
        << QStringLiteral("1.\u0665") << 0LL << 0LL << false;
    QTest::newRow("largest money amount")
        << "922337203685477.58" << 9223372036854775800LL << 9223372036854775800LL << true;
    QTest::newRow("largest quantity")
        << "922337203685477.580" << 9223372036854775800LL << 9223372036854775800LL << true;
    QTest::newRow("most negative money amount")
        << "-922337203685477.58" << -9223372036854775800LL << -9223372036854775800LL << true;
    // 922337203685478 fits in 64 bits, but times 10000 it is 9223372036854780000, above the limit
    // of 9223372036854775807, so the range check must cover the scaling.
    QTest::newRow("scaled value beyond 64 bits is not a number")
        << "922337203685478" << 0LL << 0LL << false;
    QTest::newRow("integer part beyond 64 bits") << "99999999999999999999" << 0LL << 0LL << false;
}

void MoneyTest::fromString()
{
    QFETCH(QString, text);
    QFETCH(qint64, money);
    QFETCH(qint64, quantity);
    QFETCH(bool, ok);

    // Starting from the opposite of the expected flag makes the test fail if the parser leaves the
    // flag untouched.
    bool moneyOk = !ok;
    QCOMPARE(CMoney::fromString(text, &moneyOk).value(), money);
    QCOMPARE(moneyOk, ok);
    bool quantityOk = !ok;
    QCOMPARE(CQuantity::fromString(text, &quantityOk).value(), quantity);
    QCOMPARE(quantityOk, ok);
}

void MoneyTest::emptyTextIsAnError()
{
    // The unary plus turns both lambdas into plain function pointers; without it their types
    // differ and the list has no common type for auto.
    for (auto parse :
         {+[] { CMoney::fromString(QString()); }, +[] { CQuantity::fromString(QString()); }}) {
        try {
            parse();
            QFAIL("empty text parsed");
        } catch (const std::runtime_error &e) {
            QCOMPARE(errorText(e), QStringLiteral("Введено некорректное значение: пустая строка."));
        }
    }
}

void MoneyTest::toString_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("money");
    QTest::addColumn<QString>("quantity");

    QTest::newRow("two decimals") << 123400LL << "12.34"
                                  << "12.340";
    QTest::newRow("five hundredths") << 500LL << "0.05"
                                     << "0.050";
    QTest::newRow("zero") << 0LL << "0.00"
                          << "0.000";
    // 123.4567 would round to 123.46 and 123.457; the expected texts cut the digits off instead.
    QTest::newRow("extra digits are dropped") << 1234567LL << "123.45"
                                              << "123.456";
    QTest::newRow("one and a half") << 15000LL << "1.50"
                                    << "1.500";
    // The whole part is 0 here, so the sign can't come from it and has to be written separately.
    QTest::newRow("negative below one") << -2500LL << "-0.25"
                                        << "-0.250";
    QTest::newRow("negative amount") << -12345600LL << "-1234.56"
                                     << "-1234.560";
    QTest::newRow("largest value") << std::numeric_limits<qint64>::max() << "922337203685477.58"
                                   << "922337203685477.580";
    // The smallest qint64 has no positive counterpart, so negating it to format the digits would
    // overflow.
    QTest::newRow("smallest value") << std::numeric_limits<qint64>::min() << "-922337203685477.58"
                                    << "-922337203685477.580";
}

void MoneyTest::toString()
{
    QFETCH(qint64, value);
    QFETCH(QString, money);
    QFETCH(QString, quantity);

    QCOMPARE(CMoney(value).toString(), money);
    QCOMPARE(CQuantity(value).toString(), quantity);
}

void MoneyTest::fromInt()
{
    QCOMPARE(CMoney::fromInt(12).value(), 120000LL);
    QCOMPARE(CQuantity::fromInt(-3).toString(), QStringLiteral("-3.000"));
    // 7 becomes 70000, is written as 7.00 and must parse back to the same amount.
    QCOMPARE(CMoney::fromString(CMoney::fromInt(7).toString()), CMoney::fromInt(7));
}

QTEST_GUILESS_MAIN(MoneyTest)
#include "tst_money.moc"
