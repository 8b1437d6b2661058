/*
 * Parses typed decimal text into a signed 64-bit count of ten-thousandths with integer arithmetic
 * alone, so no amount passes through floating point. checkNumberText does the parsing; the rule
 * builders only set its limits, and the two read functions wrap an Acceptable value in its type
 * and give an empty optional for the other states.
 */
#include "sumtext.h"

namespace ofdfnarm {

namespace {

// One rouble or unit counts as 10000, so 12.34 is held as 123400. The two constants describe the
// same scale and must change together.
constexpr qint64 kScale = 10000;
constexpr int kScaleDigits = 4;

bool isSeparator(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char(',');
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

NumberTextState checkNumberText(const QString &text, const NumberTextRule &rule, qint64 *value)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        if (!rule.emptyIsZero)
            return NumberTextState::Intermediate;
        if (value)
            *value = 0;
        return NumberTextState::Acceptable;
    }

    int at = 0;
    bool negative = false;
    if (trimmed[at] == QLatin1Char('-') || trimmed[at] == QLatin1Char('+')) {
        if (!rule.sign)
            return NumberTextState::Invalid;
        negative = trimmed[at] == QLatin1Char('-');
        ++at;
    }

    // The magnitude in ten-thousandths, kept within 64 bits.
    constexpr quint64 kLimit = quint64(std::numeric_limits<qint64>::max()) + 1;
    quint64 magnitude = 0;
    int digits = 0;
    int fractionDigits = -1; // -1 until the separator
    for (; at < trimmed.size(); ++at) {
        const QChar c = trimmed[at];
        if (isSeparator(c)) {
            if (fractionDigits >= 0)
                return NumberTextState::Invalid;
            fractionDigits = 0;
            continue;
        }
        if (!isDigit(c))
            return NumberTextState::Invalid;
        // Digits on both sides of the separator count, so ".5" and "5." are both readable while
        // "." alone stays Intermediate.
        ++digits;
        if (fractionDigits >= 0) {
            ++fractionDigits;
            // Refusal comes before dropping: with maxDigits 2 the text "1.234" is Invalid, with -1
            // and keptDigits 2 it is cut, not rounded, to 1.23.
            if (rule.maxDigits >= 0 && fractionDigits > rule.maxDigits)
                return NumberTextState::Invalid;
            if (fractionDigits > rule.keptDigits)
                continue;
        }
        magnitude = magnitude * 10 + quint64(c.unicode() - '0');
        if (magnitude > kLimit / 10)
            return NumberTextState::Invalid; // no room for the next digit, let alone the scale
    }
    if (digits == 0)
        return NumberTextState::Intermediate;

    // fractionDigits is -1 without a separator and also counts dropped digits, hence the clamp.
    // "12.345" with keptDigits 2 leaves magnitude 1234 and kept 2, and two more factors of ten
    // make 123400.
    const int kept = qMax(0, qMin(fractionDigits, rule.keptDigits));
    for (int filled = kept; filled < kScaleDigits; ++filled) {
        if (magnitude > kLimit / 10)
            return NumberTextState::Invalid;
        magnitude *= 10;
    }
    // A magnitude of 2^63 fits only with a minus sign, since the negative range reaches one
    // further.
    if (magnitude > kLimit || (!negative && magnitude == kLimit))
        return NumberTextState::Invalid;
    // Unsigned subtraction wraps to the two's complement pattern, which yields even the lowest
    // qint64 without negating a signed number.
    const qint64 result = negative ? qint64(0 - magnitude) : qint64(magnitude);
    if (result < rule.minimum || result > rule.maximum)
        return NumberTextState::Invalid;
    // The caller's variable is written only on Acceptable.
    if (value)
        *value = result;
    return NumberTextState::Acceptable;
}

NumberTextRule sumRule(qint64 maximumRoubles)
{
    NumberTextRule rule;
    rule.keptDigits = 2;
    rule.minimum = 0;
    if (maximumRoubles >= 0)
        rule.maximum = maximumRoubles * kScale;
    return rule;
}

NumberTextRule quantityRule(qint64 maximumUnits, int maxDigits)
{
    NumberTextRule rule;
    rule.keptDigits = 3;
    rule.maxDigits = maxDigits;
    rule.minimum = 0;
    rule.maximum = maximumUnits * kScale;
    return rule;
}

NumberTextRule moneyFieldReadRule()
{
    NumberTextRule rule = sumRule(kMoneyFieldMaximum);
    rule.emptyIsZero = true;
    return rule;
}

NumberTextRule moneyFieldTypingRule()
{
    // Sharing the reading rule keeps both ranges equal. They part at the third decimal: 5.129
    // reads as 5.12 but is refused while typing.
    NumberTextRule rule = moneyFieldReadRule();
    rule.maxDigits = 2;
    return rule;
}

std::optional<CMoney> readSumText(const QString &text, const NumberTextRule &rule)
{
    qint64 value = 0;
    if (checkNumberText(text, rule, &value) != NumberTextState::Acceptable)
        return std::nullopt;
    return CMoney(value);
}

std::optional<CQuantity> readQuantityText(const QString &text, const NumberTextRule &rule)
{
    qint64 value = 0;
    if (checkNumberText(text, rule, &value) != NumberTextState::Acceptable)
        return std::nullopt;
    return CQuantity(value);
}

std::optional<CMoney> addSums(std::initializer_list<CMoney> sums)
{
    qint64 total = 0;
    for (const CMoney sum : sums) {
        // The running total is tested at each step, so an overflow ends the sum even if a later
        // negative value would bring it back. An empty list gives zero.
        if (__builtin_add_overflow(total, sum.value(), &total))
            return std::nullopt;
    }
    return CMoney(total);
}

} // namespace ofdfnarm
