/*
 * Gives the non-fiscal text message its root element name, ArmNonFiscalDoc.
 */
#include "cnonfiscaldoc.h"

namespace ofdfnarm {

CNonFiscalDoc::CNonFiscalDoc()
    : CFieldListMessage(QStringLiteral("ArmNonFiscalDoc"))
{
}

} // namespace ofdfnarm
