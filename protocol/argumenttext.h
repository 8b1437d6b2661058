#pragma once

#include "cmoney.h"
#include "sumtext.h"

#include <QList>
#include <QString>

#include <optional>

namespace ofdfnarm {

// Strict readers of the numbers and names typed on a command line or into a connection field:
// a value is taken only in its one plain form, so that a value accepted reads back as itself.

// Digits only, no sign, blank or leading zero ("0" itself aside), within minimum..maximum.
std::optional<qint64> readWholeNumberText(const QString &text, qint64 minimum, qint64 maximum);

// A TCP port as the connection page's field takes it: 1 to 65535, digits only, no leading zero.
std::optional<int> readPortText(const QString &text);

// The speeds of the KKT's serial line, as the COM port page lists them.
const QList<int> &lineSpeeds();
std::optional<int> readLineSpeedText(const QString &text);

// Seconds as a plain decimal ("30", "2.5"; at most three decimals, no sign, exponent or
// blank), above 0 and at most maximumSeconds; the value in milliseconds.
std::optional<int> readSecondsText(const QString &text, int maximumSeconds);

// A sum as the money fields take it, with nothing but digits and one decimal separator; a
// digit past the rule's kept ones (the kopecks) refuses it instead of being dropped.
std::optional<CMoney> readPlainSumText(const QString &text, const NumberTextRule &rule);

// A name sent in a message (a cashier): at most maximumLength characters, no control
// character, no broken UTF-16. Empty when the name is fine, otherwise why not ("is longer
// than 64 characters", "is not valid text", "holds a control character").
QString nameTextProblem(const QString &text, int maximumLength);

// The length of the FN's cashier field (tag 1021 of the fiscal data format).
constexpr int kCashierNameMaximum = 64;

// A double from outside (a file, the environment) as an integer: nothing for NaN, the
// infinities, a fraction or a value outside minimum..maximum (bounds within +-2^53).
// Checked before any cast.
std::optional<qint64> wholeNumberOf(double value, qint64 minimum, qint64 maximum);

} // namespace ofdfnarm
