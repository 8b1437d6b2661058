#include "fixedpoint.h"

#include "protocolerror.h"

#include <QCoreApplication>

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
    if (text.isEmpty())
        raiseError(
            QCoreApplication::translate("CMoney", "Введено некорректное значение: пустая строка."));

    // Only an optional minus, digits and at most one point with a digit on one side of it are a
    // number; anything else (blanks, a second point, a comma, letters) reads as 0, not ok.
    const auto refuse = [ok] {
        if (ok)
            *ok = false;
        return qint64(0);
    };
    int pos = 0;
    const bool negative = text.at(0) == QLatin1Char('-');
    if (negative)
        ++pos;
    quint64 value = 0;
    int integerDigits = 0;
    bool fits = true;
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    for (; pos < text.size() && isDigit(text.at(pos)); ++pos, ++integerDigits)
        fits = fits && appendDigit(value, text.at(pos).unicode() - '0');
    int fractionDigitsSeen = 0;
    int taken = 0;
    if (pos < text.size() && text.at(pos) == QLatin1Char('.')) {
        for (++pos; pos < text.size() && isDigit(text.at(pos)); ++pos, ++fractionDigitsSeen) {
            // Digits past the type's own are dropped.
            if (taken < fractionDigits) {
                fits = fits && appendDigit(value, text.at(pos).unicode() - '0');
                ++taken;
            }
        }
    }
    if (pos != text.size() || integerDigits + fractionDigitsSeen == 0)
        return refuse();
    for (; taken < 4; ++taken)
        fits = fits && appendDigit(value, 0);
    // An amount beyond the 64-bit range is not a number, not a wrapped one.
    if (!fits)
        return refuse();

    if (ok)
        *ok = true;
    const qint64 result = qint64(value);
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
