/*
 * Gives the receipt's tax element its root name, ArmReceiptTax.
 */
#include "creceipttax.h"

namespace ofdfnarm {

CReceiptTax::CReceiptTax()
    : CFieldListTreeMessage(QStringLiteral("ArmReceiptTax"))
{
}

} // namespace ofdfnarm
