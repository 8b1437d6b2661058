/*
 * Sets ArmDiscount as the root name of the streaming form and the tag of the tree form.
 */
#include "cdiscount.h"

namespace ofdfnarm {

CDiscount::CDiscount()
    : CFieldListTreeMessage(QStringLiteral("ArmDiscount"))
{
}

} // namespace ofdfnarm
