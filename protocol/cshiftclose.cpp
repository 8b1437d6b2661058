/*
 * Builds the shift closing message, root ArmShiftClose.
 */
#include "cshiftclose.h"

namespace ofdfnarm {

CShiftClose::CShiftClose(bool withReport)
    : CFieldListMessage(QStringLiteral("ArmShiftClose"))
{
    // Assigned in the body because an inherited member cannot be initialised in the constructor's
    // initialiser list.
    m_withReport = withReport;
}

} // namespace ofdfnarm
