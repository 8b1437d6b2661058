/*
 * Sets the root element name, ArmGetDateTime, for the clock message.
 */
#include "cgetdatetime.h"

namespace ofdfnarm {

CGetDateTime::CGetDateTime()
    : CFieldListMessage(QStringLiteral("ArmGetDateTime"))
{
}

} // namespace ofdfnarm
