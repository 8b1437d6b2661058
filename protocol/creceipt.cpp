/*
 * Builds a receipt under the names ArmReceipt and Receipt.
 */
#include "creceipt.h"

namespace ofdfnarm {

CReceipt::CReceipt(quint8 formatMajor, quint8 formatMinor)
    : CFormatMessage(QStringLiteral("ArmReceipt"), QStringLiteral("Receipt"), formatMajor,
                     formatMinor)
{
    // Gives visitFields a tax object to visit instead of a null pointer.
    m_tax.reset(new CReceiptTax);
}

} // namespace ofdfnarm
