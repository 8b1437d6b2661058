#include "cmoney.h"
#include "fuzzinput.h"
#include "sumtext.h"

#include <limits>

using ofdfnarm::CMoney;

namespace {

// The kopecks the text spells, worked out on its digits as text: an optional sign, digits
// with at most one "." or ",", blanks around; past the second decimal nothing counts; a sum
// that does not fit a CMoney, or any other text, is 0.
qint64 expectedValue(const QString &text)
{
    QString rest = text.trimmed();
    bool negative = false;
    if (rest.startsWith(QLatin1Char('-')) || rest.startsWith(QLatin1Char('+'))) {
        negative = rest.startsWith(QLatin1Char('-'));
        rest.remove(0, 1);
    }
    QString whole;
    QString fraction;
    bool separator = false;
    for (const QChar c : rest) {
        if (c == QLatin1Char('.') || c == QLatin1Char(',')) {
            if (separator)
                return 0;
            separator = true;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            (separator ? fraction : whole) += c;
        } else {
            return 0;
        }
    }
    if (whole.isEmpty() && fraction.isEmpty())
        return 0;
    QString kopecks = whole + (fraction + QStringLiteral("00")).left(2);
    while (kopecks.size() > 1 && kopecks.startsWith(QLatin1Char('0')))
        kopecks.remove(0, 1);
    // The ten-thousandths must fit: kopecks * 100 <= the largest 64-bit value.
    const QString largest = QString::number(std::numeric_limits<qint64>::max() / 100);
    if (kopecks.size() > largest.size() || (kopecks.size() == largest.size() && kopecks > largest))
        return 0;
    const qint64 value = kopecks.toLongLong() * 100;
    return negative ? -value : value;
}

} // namespace

// The sum reader of the cash pages and quorvan-cli: the value is what the text spells, and
// whatever it gives round-trips through CMoney's own text exactly.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const CMoney money = ofdfnarm::parseSumText(text);
    FUZZ_ASSERT(money.value() == expectedValue(text));
    FUZZ_ASSERT(money.value() % 100 == 0);
    const QString written = money.toString();
    bool ok = false;
    FUZZ_ASSERT(CMoney::fromString(written, &ok) == money && ok);
    FUZZ_ASSERT(ofdfnarm::parseSumText(written) == money);
    return 0;
}
