/*
 * Sets the root name and creates both nested parts, so neither pointer is null when a body is
 * first written or read.
 */
#include "cgetstatus.h"

namespace ofdfnarm {

CGetStatus::CGetStatus()
    : CFieldListMessage(QStringLiteral("ArmGetStatus"))
{
    m_ofdStatus.reset(new COFDStatus);
    m_fnStatus.reset(new CFNStatus);
}

} // namespace ofdfnarm
