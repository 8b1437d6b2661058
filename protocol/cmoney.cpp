/*
 * Converts money to and from text through the shared fixed-point code, with 2 decimals both ways.
 */
#include "cmoney.h"

#include "fixedpoint.h"

namespace ofdfnarm {

CMoney CMoney::fromString(const QString &text, bool *ok)
{
    return CMoney(fixedpoint::parse(text, 2, ok));
}

QString CMoney::toString() const
{
    return fixedpoint::format(m_value, 2);
}

} // namespace ofdfnarm
