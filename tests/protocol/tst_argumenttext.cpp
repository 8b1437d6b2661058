// The strict readers of command-line and connection-field values, and the checked conversion
// of outside doubles.
#include "argumenttext.h"

#include <QtTest>

#include <limits>
#include <optional>

using namespace ofdfnarm;

// Lets a test data column carry an optional: outsideDoubles_data() adds a column of this type and
// outsideDoubles() fetches it by the same type, with an empty optional standing for a refusal.
Q_DECLARE_METATYPE(std::optional<qint64>)

class ArgumentTextTest : public QObject
{
    Q_OBJECT

private slots:
    void ports_data();
    void ports();
    void lineSpeeds_data();
    void lineSpeeds();
    void seconds_data();
    void seconds();
    void plainSums_data();
    void plainSums();
    void names_data();
    void names();
    void outsideDoubles_data();
    void outsideDoubles();
};

void ArgumentTextTest::ports_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port"); // 0: refused

    QTest::newRow("lowest") << "1" << 1;
    QTest::newRow("the KKT's port") << "6667" << 6667;
    QTest::newRow("highest") << "65535" << 65535;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("above the highest") << "65536" << 0;
    // This is 2^64 + 1: arithmetic that wrapped at 64 bits would arrive at 1, a valid port, so the
    // overflow has to be noticed while reading.
    QTest::newRow("far above, 20 digits") << "18446744073709551617" << 0;
    QTest::newRow("plus sign") << "+6667" << 0;
    QTest::newRow("minus sign") << "-6667" << 0;
    QTest::newRow("blank before") << " 6667" << 0;
    QTest::newRow("blank after") << "6667 " << 0;
    QTest::newRow("leading zero, as the port field refuses it") << "06667" << 0;
    QTest::newRow("hexadecimal") << "0x1a0b" << 0;
    // QChar::isDigit() is true for digits of other scripts too, so a reader built on it would let
    // this row and the next one through.
    QTest::newRow("Arabic-Indic digits")
        << QString::fromUtf8("\xd9\xa6\xd9\xa6\xd9\xa6\xd9\xa7") << 0;
    QTest::newRow("fullwidth digits") << QString::fromUtf8("\xef\xbc\x96\xef\xbc\x96") << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("decimal") << "6667.0" << 0;
}

void ArgumentTextTest::ports()
{
    QFETCH(QString, text);
    QFETCH(int, port);
    const std::optional<int> read = readPortText(text);
    QCOMPARE(read.value_or(0), port);
    // value_or(0) alone cannot tell a refusal from a reader that returned 0; this second check
    // makes the row "zero" demand an empty optional.
    QCOMPARE(read.has_value(), port != 0);
}

void ArgumentTextTest::lineSpeeds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("speed"); // 0: refused

    QTest::newRow("the lowest the COM page lists") << "110" << 110;
    QTest::newRow("9600") << "9600" << 9600;
    QTest::newRow("the highest") << "115200" << 115200;
    // 14400 lies between the lowest and the highest speed, so a plain range check would accept it;
    // the value has to match a listed speed.
    QTest::newRow("a speed the page does not list") << "14400" << 0;
    QTest::newRow("above every speed") << "230400" << 0;
    QTest::newRow("the largest int") << "2147483647" << 0;
    QTest::newRow("leading zero") << "09600" << 0;
    QTest::newRow("blank") << " 9600" << 0;
    QTest::newRow("zero") << "0" << 0;
}

void ArgumentTextTest::lineSpeeds()
{
    QFETCH(QString, text);
    QFETCH(int, speed);
    // A refusal turns into 0 here, which is no line speed in the table, so one column serves both
    // kinds of row.
    QCOMPARE(readLineSpeedText(text).value_or(0), speed);
}

void ArgumentTextTest::seconds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("ms"); // 0: refused

    QTest::newRow("whole seconds") << "30" << 30000;
    QTest::newRow("a fraction") << "2.5" << 2500;
    QTest::newRow("milliseconds") << "0.001" << 1;
    QTest::newRow("the longest") << "86400" << 86400000;
    QTest::newRow("the longest, with zero decimals") << "86400.000" << 86400000;
    // 86400.001 s is 86400001 ms, one over the limit of 86400000: the limit has to be compared
    // with the fraction included, not with the whole seconds.
    QTest::newRow("a millisecond over the longest") << "86400.001" << 0;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("zero with decimals") << "0.000" << 0;
    // Half a millisecond is refused, neither rounded up to 1 ms nor cut to a zero wait.
    QTest::newRow("below a millisecond") << "0.0005" << 0;
    QTest::newRow("exponent") << "1e3" << 0;
    QTest::newRow("not a number") << "nan" << 0;
    QTest::newRow("infinity") << "inf" << 0;
    QTest::newRow("negative") << "-1" << 0;
    QTest::newRow("plus sign") << "+5" << 0;
    QTest::newRow("blank") << " 5" << 0;
    QTest::newRow("comma") << "2,5" << 0;
    QTest::newRow("point alone at the end") << "5." << 0;
    QTest::newRow("point first") << ".5" << 0;
    QTest::newRow("leading zero") << "05" << 0;
    QTest::newRow("hexadecimal float") << "0x1p3" << 0;
    QTest::newRow("empty") << "" << 0;
}

void ArgumentTextTest::seconds()
{
    QFETCH(QString, text);
    QFETCH(int, ms);
    // The second argument is the longest time allowed, in seconds, while the result is in
    // milliseconds: "2.5" gives 2500.
    QCOMPARE(readSecondsText(text, 86400).value_or(0), ms);
}

void ArgumentTextTest::plainSums_data()
{
    QTest::addColumn<QString>("text");
    // Refusal is -1 here, not 0 as in the tables above, so that it cannot be mixed up with a sum
    // of zero.
    QTest::addColumn<qint64>("kopecks"); // -1: refused

    QTest::newRow("whole roubles") << "5" << 500LL;
    QTest::newRow("decimal comma") << "1500,50" << 150050LL;
    QTest::newRow("blank before") << " 5" << -1LL;
    QTest::newRow("blank after") << "5 " << -1LL;
    // The literal is split because a hexadecimal escape takes in every hexadecimal digit that
    // follows it; written in one piece, the zeros would become part of the escape.
    QTest::newRow("no-break space inside") << QString::fromUtf8("1\xc2\xa0"
                                                                "000")
                                           << -1LL;
    QTest::newRow("tab") << "\t5" << -1LL;
    QTest::newRow("plus sign") << "+5" << -1LL;
    QTest::newRow("above the field's limit") << "10000000" << -1LL;
    QTest::newRow("two separators") << "1.2.3" << -1LL;
    QTest::newRow("kopecks") << "10.01" << 1001LL;
    QTest::newRow("a digit past the kopecks is refused, not dropped") << "10.009" << -1LL;
    QTest::newRow("a zero past the kopecks is refused too") << "10,000" << -1LL;
}

void ArgumentTextTest::plainSums()
{
    QFETCH(QString, text);
    QFETCH(qint64, kopecks);
    const std::optional<CMoney> sum = readPlainSumText(text, sumRule(kMoneyFieldMaximum));
    // value() counts ten-thousandths of a rouble, so dividing by 100 gives kopecks: "10.01" is
    // held as 100100 and compared as 1001.
    QCOMPARE(sum ? sum->value() / 100 : -1, kopecks);
}

void ArgumentTextTest::names_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("problem");

    QTest::newRow("a Russian name") << QStringLiteral("Иванов И.И.") << "";
    QTest::newRow("64 characters") << QString(64, QChar(0x0416)) << "";
    // Length is counted in UTF-16 units: 31 letters and the two halves make 33, within the limit
    // of 64. A complete pair is valid text, unlike the lone surrogate further down.
    QTest::newRow("a character outside the BMP counts as its two halves")
        << QString(31, QLatin1Char('a')) + QString::fromUtf8("\xf0\x9f\x98\x80") << "";
    QTest::newRow("65 characters")
        << QString(65, QLatin1Char('a')) << "is longer than 64 characters";
    QTest::newRow("131000 characters")
        << QString(131000, QLatin1Char('a')) << "is longer than 64 characters";
    QTest::newRow("line feed") << "Иванов\nПетров"
                               << "holds a control character";
    QTest::newRow("escape") << "\x1b[2J"
                            << "holds a control character";
    // Built from a QChar because a string literal converted to QString would end at its first NUL.
    QTest::newRow("NUL") << QString(QChar(0)) + "a"
                         << "holds a control character";
    QTest::newRow("C1 control") << QString(QChar(0x85)) << "holds a control character";
    QTest::newRow("line separator") << QString(QChar(0x2028)) << "holds a control character";
    QTest::newRow("a lone surrogate") << QString(QChar(0xd800)) + "a"
                                      << "is not valid text";
    // Split for the same reason as the no-break space row: a, b and c are hexadecimal digits and
    // would be drawn into the escape before them.
    QTest::newRow("invalid UTF-8 as decoded") << QString::fromUtf8("\xff\xfe"
                                                                   "abc")
                                              << "is not valid text";
}

void ArgumentTextTest::names()
{
    QFETCH(QString, text);
    QFETCH(QString, problem);
    // An empty problem text means the name is accepted; otherwise the exact wording is compared,
    // so changing a message means changing the table.
    QCOMPARE(nameTextProblem(text, kCashierNameMaximum), problem);
}

void ArgumentTextTest::outsideDoubles_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<std::optional<qint64>>("whole");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    QTest::newRow("in range") << 7.0 << std::optional<qint64>(7);
    QTest::newRow("the lowest") << 0.0 << std::optional<qint64>(0);
    QTest::newRow("the highest") << 12.0 << std::optional<qint64>(12);
    // Negative zero compares equal to 0.0, so it passes the lower bound and becomes a plain 0.
    QTest::newRow("negative zero") << -0.0 << std::optional<qint64>(0);
    QTest::newRow("one above") << 13.0 << std::optional<qint64>();
    QTest::newRow("a fraction") << 3.5 << std::optional<qint64>();
    // Converting a double that does not fit into qint64 is undefined behaviour in C++, so the
    // range has to be checked before the conversion, not after.
    QTest::newRow("1e300") << 1e300 << std::optional<qint64>();
    QTest::newRow("-1e300") << -1e300 << std::optional<qint64>();
    // Each ordered comparison with NaN is false: a check that refuses values "below the lowest or
    // above the highest" would let it through.
    QTest::newRow("NaN") << nan << std::optional<qint64>();
    QTest::newRow("infinity") << infinity << std::optional<qint64>();
    QTest::newRow("minus infinity") << -infinity << std::optional<qint64>();
    // Above 0 and within the range, but not whole: a conversion that merely truncated would report
    // 0.
    QTest::newRow("the smallest denormal")
        << std::numeric_limits<double>::denorm_min() << std::optional<qint64>();
}

void ArgumentTextTest::outsideDoubles()
{
    QFETCH(double, value);
    QFETCH(std::optional<qint64>, whole);
    // The range is 0 to 12 with both ends included, which is why the table has rows at 0, 12 and
    // 13.
    QCOMPARE(wholeNumberOf(value, 0, 12), whole);
}

QTEST_GUILESS_MAIN(ArgumentTextTest)
#include "tst_argumenttext.moc"
