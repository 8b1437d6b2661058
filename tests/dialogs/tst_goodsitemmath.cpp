#include "goodsitemmath.h"

#include <QtTest>

using namespace GoodsItemMath;

Q_DECLARE_METATYPE(GoodsItemEntry)

// Amounts below are written as ten-thousandths: 1.00 is 10000.
class GoodsItemMathTest : public QObject
{
    Q_OBJECT

private slots:
    void rounding_data();
    void rounding();
    void moneyFromDouble_data();
    void moneyFromDouble();
    void multiply_data();
    void multiply();
    void divide_data();
    void divide();
    void split_data();
    void split();
    void splitOfNothingRaises();
    void calculatePrice_data();
    void calculatePrice();
};

void GoodsItemMathTest::rounding_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<qint64>("kopecks");
    QTest::addColumn<qint64>("thousandths");

    QTest::newRow("below half rounds down") << qint64(49) << qint64(0) << qint64(50);
    QTest::newRow("half rounds away from zero") << qint64(50) << qint64(100) << qint64(50);
    QTest::newRow("negative half rounds away from zero")
        << qint64(-50) << qint64(-100) << qint64(-50);
    QTest::newRow("half a thousandth") << qint64(1235) << qint64(1200) << qint64(1240);
    QTest::newRow("negative half a thousandth") << qint64(-1235) << qint64(-1200) << qint64(-1240);
    QTest::newRow("already whole") << qint64(96700) << qint64(96700) << qint64(96700);
}

void GoodsItemMathTest::rounding()
{
    QFETCH(qint64, value);
    QTEST(roundToKopeck(CMoney(value)).value(), "kopecks");
    QTEST(roundToThousandth(CQuantity(value)).value(), "thousandths");
}

void GoodsItemMathTest::moneyFromDouble_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("money");

    // The nearest double to 0.29 lies slightly below it, so cutting off digits instead of rounding
    // could give 0.28.
    QTest::newRow("binary fraction just below is rounded back") << 0.29 << qint64(2900);
    QTest::newRow("half a kopeck rounds up") << 0.005 << qint64(100);
    QTest::newRow("minus half a kopeck rounds down") << -0.005 << qint64(-100);
    QTest::newRow("under half a kopeck is dropped") << 0.0049 << qint64(0);
    QTest::newRow("three decimals to two") << 1.234 << qint64(12300);
    QTest::newRow("discount") << -1.0 << qint64(-10000);
}

void GoodsItemMathTest::moneyFromDouble()
{
    QFETCH(double, value);
    QTEST(GoodsItemMath::moneyFromDouble(value).value(), "money");
}

void GoodsItemMathTest::multiply_data()
{
    QTest::addColumn<qint64>("money");
    QTest::addColumn<qint64>("quantity");
    QTest::addColumn<qint64>("product");

    QTest::newRow("whole units") << qint64(100000) << qint64(30000) << qint64(300000);
    // 0.05 x 0.5 is 0.025, or 250 raw units. That is exactly two and a half kopecks and must
    // become 300.
    QTest::newRow("half a kopeck rounds up") << qint64(500) << qint64(5000) << qint64(300);
    QTest::newRow("negative half a kopeck rounds down")
        << qint64(-500) << qint64(5000) << qint64(-300);
    QTest::newRow("thousandths of a unit") << qint64(10000) << qint64(3330) << qint64(3300);
    // The raw factors multiply to 10^20, above the qint64 limit of about 9.2 x 10^18, although the
    // result after dividing by 10000 fits. An implementation with a plain 64-bit intermediate
    // product would fail here.
    QTest::newRow("product beyond 64 bits")
        << qint64(100000000000000) << qint64(1000000) << qint64(10000000000000000);
}

void GoodsItemMathTest::multiply()
{
    QFETCH(qint64, money);
    QFETCH(qint64, quantity);
    QTEST(GoodsItemMath::multiply(CMoney(money), CQuantity(quantity)).value(), "product");
}

void GoodsItemMathTest::divide_data()
{
    QTest::addColumn<qint64>("dividend");
    QTest::addColumn<qint64>("divisor");
    QTest::addColumn<qint64>("quotient");

    // 29.00 / 3 is 9.6666..., so the quotient is 9.67. Multiplied back this gives 29.01, the odd
    // kopeck that splitting has to deal with.
    QTest::newRow("third rounds up") << qint64(290000) << qint64(30000) << qint64(96700);
    QTest::newRow("third rounds down") << qint64(10000) << qint64(30000) << qint64(3300);
    QTest::newRow("half a kopeck rounds up") << qint64(500) << qint64(100000) << qint64(100);
    QTest::newRow("negative third") << qint64(-10000) << qint64(30000) << qint64(-3300);
    QTest::newRow("negative half a kopeck") << qint64(-500) << qint64(100000) << qint64(-100);
}

void GoodsItemMathTest::divide()
{
    QFETCH(qint64, dividend);
    QFETCH(qint64, divisor);
    QFETCH(qint64, quotient);
    // The same raw divisor is read first as a quantity and then as money. Both overloads must give
    // the same raw quotient, so one table serves the two.
    QCOMPARE(GoodsItemMath::divide(CMoney(dividend), CQuantity(divisor)).value(), quotient);
    // Money by money gives a quantity, also to two decimals.
    QCOMPARE(GoodsItemMath::divide(CMoney(dividend), CMoney(divisor)).value(), quotient);
}

void GoodsItemMathTest::split_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("quantity");
    QTest::addColumn<qint64>("price");
    QTest::addColumn<bool>("isSplit");
    QTest::addColumn<qint64>("unitPrice");
    QTest::addColumn<qint64>("quantityA");
    QTest::addColumn<qint64>("priceB");
    QTest::addColumn<qint64>("quantityB");

    QTest::newRow("29.00 over 3 units: 2 at 9.67 and 1 at 9.66")
        << qint64(290000) << qint64(30000) << qint64(100000) << true << qint64(96700)
        << qint64(20000) << qint64(96600) << qint64(10000);
    QTest::newRow("2.49 over 0.25 is even")
        << qint64(24900) << qint64(2500) << qint64(100000) << false << qint64(99600) << qint64(2500)
        << qint64(0) << qint64(0);
    QTest::newRow("one unit never splits")
        << qint64(99900) << qint64(10000) << qint64(100000) << false << qint64(99900)
        << qint64(10000) << qint64(0) << qint64(0);
    QTest::newRow("fractional quantity above one: 1.5 at 1.00 and 1 at 0.99")
        << qint64(24900) << qint64(25000) << qint64(10000) << true << qint64(10000) << qint64(15000)
        << qint64(9900) << qint64(10000);
    QTest::newRow("negative second price: first quantity lowered until it rounds to zero")
        << qint64(500) << qint64(100000) << qint64(100) << true << qint64(100) << qint64(60000)
        << qint64(0) << qint64(40000);
    QTest::newRow("negative second price: first quantity recomputed for a fraction")
        << qint64(600) << qint64(105000) << qint64(100) << true << qint64(100) << qint64(60000)
        << qint64(0) << qint64(45000);
    QTest::newRow("first position carrying too much discount gives units away")
        << qint64(994900) << qint64(1000000) << qint64(10000) << true << qint64(9900)
        << qint64(510000) << qint64(10000) << qint64(490000);
    QTest::newRow("negative total over whole units stays whole")
        << qint64(-10000) << qint64(30000) << qint64(10000) << false << qint64(-3300)
        << qint64(30000) << qint64(0) << qint64(0);
    QTest::newRow("negative total with a zero unit price stays whole")
        << qint64(-100) << qint64(25000) << qint64(100) << false << qint64(0) << qint64(25000)
        << qint64(0) << qint64(0);
}

void GoodsItemMathTest::split()
{
    QFETCH(qint64, total);
    QFETCH(qint64, quantity);
    QFETCH(qint64, price);
    QFETCH(bool, isSplit);

    const SplitResult result
        = splitItemForDiscount(CMoney(total), CQuantity(quantity), CMoney(price));
    QCOMPARE(result.split, isSplit);
    QTEST(result.unitPrice.value(), "unitPrice");
    QTEST(result.quantityA.value(), "quantityA");
    if (isSplit) {
        QTEST(result.priceB.value(), "priceB");
        QTEST(result.quantityB.value(), "quantityB");
        // Compared in raw units without rounding: a split may move quantity between the positions
        // but must not gain or lose any.
        QCOMPARE(result.quantityA.value() + result.quantityB.value(), quantity);
    }
}

void GoodsItemMathTest::splitOfNothingRaises()
{
    QVERIFY_EXCEPTION_THROWN(splitItemForDiscount(CMoney(-5000), CQuantity(0), CMoney(100000)),
                             std::runtime_error);
}

void GoodsItemMathTest::calculatePrice_data()
{
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<double>("discount");
    // price with discount, quantity and discount of each resulting position
    QTest::addColumn<QList<QList<double>>>("positions");

    QTest::newRow("10.00 x 3 less 1.00 splits")
        << 10.0 << 3.0 << -1.0 << QList<QList<double>> {{9.67, 2.0, -0.66}, {9.66, 1.0, -0.34}};
    QTest::newRow("10.00 x 0.25 less 0.01 stays whole")
        << 10.0 << 0.25 << -0.01 << QList<QList<double>> {{9.96, 0.25, -0.01}};
    QTest::newRow("markup spread evenly")
        << 10.0 << 2.0 << 1.0 << QList<QList<double>> {{10.5, 2.0, 1.0}};
    QTest::newRow("one unit takes the whole discount")
        << 10.0 << 1.0 << -0.33 << QList<QList<double>> {{9.67, 1.0, -0.33}};
    // The quantity is kept to thousandths as typed.
    QTest::newRow("quantity keeps its thousandths")
        << 10.0 << 1.234 << 0.0 << QList<QList<double>> {{10.0, 1.234, 0.0}};
    QTest::newRow("five thousandths stay five thousandths")
        << 10.0 << 0.005 << 0.0 << QList<QList<double>> {{10.0, 0.005, 0.0}};
    // 0.04 less 0.01 is 0.03 over 0.004: 7.50 each
    QTest::newRow("four thousandths carry their discount")
        << 10.0 << 0.004 << -0.01 << QList<QList<double>> {{7.5, 0.004, -0.01}};
    // 1.25 less 0.01 is 1.24 over 0.125: 9.92 each
    QTest::newRow("an eighth is not taken as 0.13")
        << 10.0 << 0.125 << -0.01 << QList<QList<double>> {{9.92, 0.125, -0.01}};
    // 10.05 less 1.00 is 9.05; 9.05 / 1.005 gives 9.01, 9.01 x 1.005 = 9.06: 0.005 at 9.01
    // (0.05) and 1 at 9.00
    QTest::newRow("1.005 is not taken as 1.00 and splits")
        << 10.0 << 1.005 << -1.0 << QList<QList<double>> {{9.01, 0.005, 0.0}, {9.0, 1.0, -1.0}};
    QTest::newRow("a quantity of nothing has no price")
        << 10.0 << 0.0 << -0.5 << QList<QList<double>> {};
    QTest::newRow("a quantity below half a thousandth has no price")
        << 10.0 << 0.0004 << 0.0 << QList<QList<double>> {};
    QTest::newRow("a quantity that is not a number has no price")
        << 10.0 << qQNaN() << 0.0 << QList<QList<double>> {};
}

void GoodsItemMathTest::calculatePrice()
{
    QFETCH(double, price);
    QFETCH(double, quantity);
    QFETCH(double, discount);
    QFETCH(QList<QList<double>>, positions);

    // The text fields and the tax get recognisable values, so the comparisons below can show that
    // every resulting position carries them over.
    GoodsItemEntry entry;
    entry.article = QStringLiteral("10001");
    entry.name = QStringLiteral("Товар 10001");
    entry.price = price;
    entry.quantity = quantity;
    entry.discount = discount;
    entry.tax = 4;
    entry.description = QStringLiteral("описание");

    const QList<GoodsItemEntry> entries = GoodsItemMath::calculatePrice(entry);
    // A failed QCOMPARE returns from the method, so the loop below never indexes past the end of
    // positions.
    QCOMPARE(entries.size(), positions.size());
    for (int i = 0; i < entries.size(); ++i) {
        const GoodsItemEntry &e = entries.at(i);
        QCOMPARE(e.article, entry.article);
        QCOMPARE(e.name, entry.name);
        // The undiscounted price must stay as given in each position; the reduced one is reported
        // separately in priceWithDiscount.
        QCOMPARE(e.price, price);
        QCOMPARE(e.tax, entry.tax);
        QCOMPARE(e.description, entry.description);
        QCOMPARE(e.priceWithDiscount, positions.at(i).at(0));
        QCOMPARE(e.quantity, positions.at(i).at(1));
        // kopecks, so that the double noise of the product does not matter
        QCOMPARE(qRound64(e.discount * 100), qRound64(positions.at(i).at(2) * 100));
    }
}

QTEST_GUILESS_MAIN(GoodsItemMathTest)
#include "tst_goodsitemmath.moc"
