/*
 * Gives the clock-setting message its root name, ArmCSetDateTime, second C included.
 */
#include "csetdatetime.h"

namespace ofdfnarm {

CSetDateTime::CSetDateTime()
    : CFieldListMessage(QStringLiteral("ArmCSetDateTime"))
{
}

} // namespace ofdfnarm
