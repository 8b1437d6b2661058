/*
 * Sets the root element name, ArmFNClose, for the message that closes the fiscal drive.
 */
#include "cfnclose.h"

namespace ofdfnarm {

CFNClose::CFNClose()
    : CFieldListMessage(QStringLiteral("ArmFNClose"))
{
}

} // namespace ofdfnarm
