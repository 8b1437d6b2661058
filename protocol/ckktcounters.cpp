/*
 * Fixes the root and command names of the counters message and reports which form its version
 * selects.
 */
#include "ckktcounters.h"

namespace ofdfnarm {

CKktCounters::CKktCounters(quint8 versionMajor, quint8 versionMinor)
    : CFormatMessage(QStringLiteral("ArmKktCounters"), QStringLiteral("GetKKTCounters"),
                     versionMajor, versionMinor)
{
}

bool CKktCounters::usesTreeForm() const
{
    // The namespace is required: an unqualified call would find this member, which takes no
    // arguments, and would not compile.
    return ofdfnarm::usesTreeForm(formatMajor(), formatMinor());
}

} // namespace ofdfnarm
