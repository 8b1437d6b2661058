#pragma once

#include "cmoney.h"
#include "cquantity.h"

#include <QString>

#include <initializer_list>
#include <limits>
#include <optional>

namespace ofdfnarm {

// What a field takes as a number typed in roubles or units: an optional sign where allowed,
// digits, at most one decimal separator ("." or ","), blanks around it ignored. Digits past
// `keptDigits` are dropped unless `maxDigits` refuses them.
struct NumberTextRule
{
    int keptDigits = 2;
    int maxDigits = -1; // fraction digits allowed; -1: any
    bool sign = false;
    bool emptyIsZero = false;
    qint64 minimum = std::numeric_limits<qint64>::min(); // ten-thousandths
    qint64 maximum = std::numeric_limits<qint64>::max();
};

enum class NumberTextState { Invalid, Intermediate, Acceptable };

// Acceptable with the value in ten-thousandths when the rule reads the text; Intermediate for a
// text that typing more can still make readable (empty, a sign, a separator alone); Invalid
// otherwise (group separators, exponents, letters, two separators, a value beyond the limits).
NumberTextState checkNumberText(const QString &text, const NumberTextRule &rule,
                                qint64 *value = nullptr);

// Money fields: unsigned, limited to what CMoney holds unless the rule says less.
NumberTextRule sumRule(qint64 maximumRoubles = -1);
NumberTextRule quantityRule(qint64 maximumUnits, int maxDigits);

// The window's money fields and the CLI's SUM: 0 to 9999999 roubles, an empty field 0; what is
// sent drops digits past the kopecks, typing stops at two decimals.
constexpr qint64 kMoneyFieldMaximum = 9999999;
NumberTextRule moneyFieldReadRule();
NumberTextRule moneyFieldTypingRule();

std::optional<CMoney> readSumText(const QString &text, const NumberTextRule &rule);
std::optional<CQuantity> readQuantityText(const QString &text, const NumberTextRule &rule);

// The sum of money values, or nothing when it does not fit CMoney.
std::optional<CMoney> addSums(std::initializer_list<CMoney> sums);

} // namespace ofdfnarm
