/*
 * Gives the goods item its root element name, ArmReceiptItem.
 */
#include "creceiptitem.h"

namespace ofdfnarm {

CReceiptItem::CReceiptItem()
    : CFieldListTreeMessage(QStringLiteral("ArmReceiptItem"))
{
}

} // namespace ofdfnarm
