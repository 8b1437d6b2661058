/*
 * Converts between decimal text and 64-bit integers counted in ten-thousandths, so "1.5" is 15000.
 * parse builds an unsigned magnitude digit by digit through appendDigit and puts the sign on last;
 * format splits the digits again four places from the right. In both, fractionDigits limits how
 * many decimals are taken or shown, and extra ones are cut, not rounded.
 */
#include "fixedpoint.h"

#include "protocolerror.h"

#include <QCoreApplication>
#include <QStringList>

#include <limits>

namespace ofdfnarm {
namespace fixedpoint {

namespace {

// value * 10 + digit, false when the result does not fit 63 bits.
bool appendDigit(quint64 &value, int digit)
{
    // Testing before multiplying keeps the sum from wrapping: 922337203685477580 still takes a 7
    // but not an 8.
    constexpr quint64 kMax = quint64(std::numeric_limits<qint64>::max());
    if (value > (kMax - quint64(digit)) / 10)
        return false;
    value = value * 10 + quint64(digit);
    return true;
}

} // namespace

qint64 parse(const QString &text, int fractionDigits, bool *ok)
{
    // Empty text throws before ok is touched; other bad input is reported through ok, so callers
    // have both paths to handle.
    if (text.isEmpty())
        raiseError(
            QCoreApplication::translate("CMoney", "Введено некорректное значение: пустая строка."));
    if (ok)
        *ok = true;

    QString rest = text;
    // The sign is kept apart because an integer part of 0 cannot carry it: "-0.5" must give -5000.
    bool negative = false;
    if (rest.startsWith(QLatin1Char('-'))) {
        negative = true;
        rest.remove(0, 1);
    }

    const QStringList pieces = rest.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    qint64 integer = 0;
    // An empty integer part counts as 0, so ".5" gives 5000.
    if (!pieces.first().isEmpty()) {
        bool integerOk = false;
        integer = pieces.first().toLongLong(&integerOk);
        if (!integerOk) {
            integer = 0;
            if (ok)
                *ok = false;
        }
    }
    // "--5" reads its integer part as -5; keep the magnitude arithmetic unsigned.
    bool innerNegative = integer < 0;
    quint64 value = innerNegative ? 0 - quint64(integer) : quint64(integer);

    const QString fraction = pieces.mid(1).join(QString());
    int taken = 0;
    bool fits = true;
    for (const QChar c : fraction) {
        if (taken == fractionDigits || !c.isDigit() || c.unicode() > '9')
            break;
        fits = fits && appendDigit(value, c.unicode() - '0');
        ++taken;
    }
    // Pads to four decimals to match kScale: "1.5" goes 1, 15, 150, 1500, 15000.
    for (; taken < 4; ++taken)
        fits = fits && appendDigit(value, 0);

    if (!fits) {
        // An amount beyond the 64-bit range is not a number, not a wrapped one.
        if (ok)
            *ok = false;
        return 0;
    }

    qint64 result = qint64(value);
    if (innerNegative)
        result = -result;
    return negative ? -result : result;
}

QString format(qint64 value, int fractionDigits)
{
    // Negating as unsigned also works for the lowest qint64, which has no positive counterpart.
    const quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    // Five digits at least leave one before the point: 50 becomes "00050", then "0.0050".
    const QString digits = QStringLiteral("%1").arg(magnitude, 5, 10, QLatin1Char('0'));
    const int n = digits.size();
    QString out;
    if (value < 0)
        out += QLatin1Char('-');
    out += digits.leftRef(n - 4);
    out += QLatin1Char('.');
    out += digits.midRef(n - 4, fractionDigits);
    return out;
}

} // namespace fixedpoint
} // namespace ofdfnarm
