/*
 * Sets the root element name, ArmGetDocument, for the reprint message.
 */
#include "cgetdocument.h"

namespace ofdfnarm {

CGetDocument::CGetDocument()
    : CFieldListMessage(QStringLiteral("ArmGetDocument"))
{
}

} // namespace ofdfnarm
