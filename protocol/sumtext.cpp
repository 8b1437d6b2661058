#include "sumtext.h"

#include <limits>

namespace ofdfnarm {

CMoney parseSumText(const QString &text)
{
    const QString trimmed = text.trimmed();
    int at = 0;
    bool negative = false;
    if (at < trimmed.size()
        && (trimmed[at] == QLatin1Char('-') || trimmed[at] == QLatin1Char('+'))) {
        negative = trimmed[at] == QLatin1Char('-');
        ++at;
    }

    // Kopecks, limited so that the ten-thousandths still fit 64 bits.
    constexpr quint64 kMaxKopecks = quint64(std::numeric_limits<qint64>::max()) / 100;
    quint64 kopecks = 0;
    int digits = 0;
    int fractionDigits = -1; // -1 until the separator
    for (; at < trimmed.size(); ++at) {
        const QChar c = trimmed[at];
        if (c == QLatin1Char('.') || c == QLatin1Char(',')) {
            if (fractionDigits >= 0)
                return CMoney();
            fractionDigits = 0;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return CMoney();
        ++digits;
        if (fractionDigits >= 0 && fractionDigits++ >= 2)
            continue;
        kopecks = kopecks * 10 + quint64(c.unicode() - '0');
        if (kopecks > kMaxKopecks)
            return CMoney();
    }
    if (digits == 0)
        return CMoney();
    for (int filled = qMax(fractionDigits, 0); filled < 2; ++filled) {
        kopecks *= 10;
        if (kopecks > kMaxKopecks)
            return CMoney();
    }
    const qint64 value = qint64(kopecks) * 100;
    return CMoney(negative ? -value : value);
}

} // namespace ofdfnarm
