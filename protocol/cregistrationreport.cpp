/*
 * Gives the registration report its root element name, ArmRegistrationReport.
 */
#include "cregistrationreport.h"

namespace ofdfnarm {

CRegistrationReport::CRegistrationReport()
    : CFieldListMessage(QStringLiteral("ArmRegistrationReport"))
{
}

} // namespace ofdfnarm
