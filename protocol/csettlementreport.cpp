/*
 * Gives the settlement report its root element name, ArmSettlementReport.
 */
#include "csettlementreport.h"

namespace ofdfnarm {

CSettlementReport::CSettlementReport()
    : CFieldListMessage(QStringLiteral("ArmSettlementReport"))
{
}

} // namespace ofdfnarm
