/*
 * Converts quantities to and from text with 3 decimals, using the fixedpoint helpers.
 */
#include "cquantity.h"

#include "fixedpoint.h"

namespace ofdfnarm {

CQuantity CQuantity::fromString(const QString &text, bool *ok)
{
    // A parse result is wrapped even when ok reports a failure.
    return CQuantity(fixedpoint::parse(text, 3, ok));
}

QString CQuantity::toString() const
{
    return fixedpoint::format(m_value, 3);
}

} // namespace ofdfnarm
