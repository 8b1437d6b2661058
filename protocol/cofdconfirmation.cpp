/*
 * Gives the OFD confirmation message its root element name, ArmOFDConfirmation.
 */
#include "cofdconfirmation.h"

namespace ofdfnarm {

COFDConfirmation::COFDConfirmation()
    : CFieldListMessage(QStringLiteral("ArmOFDConfirmation"))
{
}

} // namespace ofdfnarm
