/*
 * Passes the message name "ArmCashDrawer" to the field list base.
 */
#include "ccashdrawer.h"

namespace ofdfnarm {

CCashDrawer::CCashDrawer()
    : CFieldListMessage(QStringLiteral("ArmCashDrawer"))
{
}

} // namespace ofdfnarm
