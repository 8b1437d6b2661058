/*
 * Gives the versioned base its two names: ArmCorrection is the root element, Correction the
 * command named in tree-form parse errors.
 */
#include "ccorrection.h"

namespace ofdfnarm {

CCorrection::CCorrection(quint8 formatMajor, quint8 formatMinor)
    : CFormatMessage(QStringLiteral("ArmCorrection"), QStringLiteral("Correction"), formatMajor,
                     formatMinor)
{
}

} // namespace ofdfnarm
