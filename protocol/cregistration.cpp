/*
 * Gives the registration message its root element name, ArmRegistration.
 */
#include "cregistration.h"

namespace ofdfnarm {

CRegistration::CRegistration()
    : CFieldListMessage(QStringLiteral("ArmRegistration"))
{
}

} // namespace ofdfnarm
