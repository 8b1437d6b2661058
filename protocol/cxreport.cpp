#include "cxreport.h"

namespace ofdfnarm {

CXReport::CXReport()
    : CFieldListMessage(QStringLiteral("ArmCXReport"))
{
}

} // namespace ofdfnarm
