#pragma once
// Helpers of the simulated register's handlers, shared by its source files.

#include "cmoney.h"
#include "protocolerror.h"
#include "simanswer.h"
#include "simerror.h"
#include "simstate.h"

#include <QString>

#include <limits>
#include <stdexcept>

namespace simmodel {

using ofdfnarm::CMoney;
using ofdfnarm::errorText;

inline bool add(CMoney &field, qint64 delta)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(field.value(), delta, &sum))
        return false;
    field.setValue(sum);
    return true;
}

inline bool fitsMoney(__int128 value)
{
    return value >= std::numeric_limits<qint64>::min()
        && value <= std::numeric_limits<qint64>::max();
}

inline QString money(qint64 value)
{
    return CMoney(value).toString();
}

// a / b rounded half away from zero; b > 0.
inline __int128 roundDiv(__int128 a, __int128 b)
{
    return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b);
}

// Ten-thousandths rounded to whole kopecks, kept wide: the caller checks that it fits.
inline __int128 toKopecks(__int128 tenThousandthsTimes10000)
{
    // The argument is in units of 1e-8; a kopeck is 1e6 of them.
    return roundDiv(tenThousandthsTimes10000, 1000000) * 100;
}

inline qint64 taxOf(qint64 total, int rate, int base)
{
    return qint64(roundDiv(__int128(total) * rate, __int128(base) * 100) * 100);
}

// A document's number and fiscal sign in the answer to the request that made it.
template <class Message> void stamp(Message &answer, const SimDocument &document)
{
    answer.m_fiscalDocNumber = decltype(answer.m_fiscalDocNumber)(document.number);
    answer.m_fiscalSign = document.fiscalSign;
}

} // namespace simmodel
