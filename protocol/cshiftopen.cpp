#include "cshiftopen.h"

namespace ofdfnarm {

CShiftOpen::CShiftOpen()
    : CFieldListMessage(QStringLiteral("ArmShiftOpen"))
{
}

} // namespace ofdfnarm
