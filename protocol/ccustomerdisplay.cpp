/*
 * Sets the root element name, ArmCustomerDisplay, which the message keeps for its lifetime.
 */
#include "ccustomerdisplay.h"

namespace ofdfnarm {

CCustomerDisplay::CCustomerDisplay()
    : CFieldListMessage(QStringLiteral("ArmCustomerDisplay"))
{
}

} // namespace ofdfnarm
