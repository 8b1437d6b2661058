/*
 * Sets the root element name, ArmMoneyOperation, for both deposits and withdrawals.
 */
#include "cmoneyoperation.h"

namespace ofdfnarm {

CMoneyOperation::CMoneyOperation()
    : CFieldListMessage(QStringLiteral("ArmMoneyOperation"))
{
}

} // namespace ofdfnarm
