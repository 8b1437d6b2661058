/*
 * Turns typed text into numbers, durations and sums, refusing bad input rather than correcting or
 * clamping it. The port, line speed and seconds readers build on readWholeNumberText, which
 * settles digits, leading zeros and range, and then add their own limits. Sums pass a character
 * check here before readSumText parses them.
 */
#include "argumenttext.h"

#include <cmath>

namespace ofdfnarm {

namespace {

// ASCII digits only, unlike QChar::isDigit, which also accepts other scripts' digits. Empty text
// gives false, so callers need no check of their own.
bool allDigits(const QString &text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return !text.isEmpty();
}

} // namespace

std::optional<qint64> readWholeNumberText(const QString &text, qint64 minimum, qint64 maximum)
{
    // 18 digits always fit a qint64.
    if (!allDigits(text) || text.size() > 18
        || (text.size() > 1 && text.front() == QLatin1Char('0')))
        return std::nullopt;
    const qint64 value = text.toLongLong();
    if (value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

std::optional<int> readPortText(const QString &text)
{
    const std::optional<qint64> port = readWholeNumberText(text, 1, 65535);
    if (!port)
        return std::nullopt;
    return int(*port);
}

const QList<int> &lineSpeeds()
{
    static const QList<int> speeds
        = {110, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    return speeds;
}

std::optional<int> readLineSpeedText(const QString &text)
{
    // The last speed doubles as the upper bound, so the list must stay in ascending order.
    const std::optional<qint64> speed = readWholeNumberText(text, 1, lineSpeeds().last());
    if (!speed || !lineSpeeds().contains(int(*speed)))
        return std::nullopt;
    return int(*speed);
}

std::optional<int> readSecondsText(const QString &text, int maximumSeconds)
{
    const int point = text.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? text : text.left(point);
    const QString fraction = point < 0 ? QString() : text.mid(point + 1);
    // "2." is refused here for its empty fraction, ".5" below for its empty whole part.
    if (point >= 0 && (fraction.isEmpty() || fraction.size() > 3 || !allDigits(fraction)))
        return std::nullopt;
    const std::optional<qint64> seconds = readWholeNumberText(whole, 0, maximumSeconds);
    if (!seconds)
        return std::nullopt;
    // Padding on the right makes the fraction milliseconds: "2.5" gives 2 * 1000 + 500 = 2500, and
    // no fraction gives "000".
    const qint64 ms = *seconds * 1000 + fraction.leftJustified(3, QLatin1Char('0')).toInt();
    // The whole part alone passed the range check: "0.000" and, with a maximum of 30, "30.001" are
    // caught only here.
    if (ms <= 0 || ms > qint64(maximumSeconds) * 1000)
        return std::nullopt;
    return int(ms);
}

std::optional<CMoney> readPlainSumText(const QString &text, const NumberTextRule &rule)
{
    // Keeps out signs, blanks and exponents; empty text and repeated separators pass on to
    // readSumText.
    for (const QChar c : text) {
        if ((c < QLatin1Char('0') || c > QLatin1Char('9')) && c != QLatin1Char('.')
            && c != QLatin1Char(','))
            return std::nullopt;
    }
    // Digits past the kept ones are refused, not dropped.
    NumberTextRule strict = rule;
    strict.maxDigits = rule.keptDigits;
    return readSumText(text, strict);
}

QString nameTextProblem(const QString &text, int maximumLength)
{
    if (text.size() > maximumLength)
        return QStringLiteral("is longer than %1 characters").arg(maximumLength);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A valid pair is skipped as one character, though it counts as two towards maximumLength.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate() || c == QChar::ReplacementCharacter)
            return QStringLiteral("is not valid text");
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            return QStringLiteral("holds a control character");
    }
    return QString();
}

std::optional<qint64> wholeNumberOf(double value, qint64 minimum, qint64 maximum)
{
    // The comparisons are false for NaN; the bounds are exact as doubles up to 2^53.
    if (!(value >= double(minimum) && value <= double(maximum)) || std::trunc(value) != value)
        return std::nullopt;
    return qint64(value);
}

} // namespace ofdfnarm
