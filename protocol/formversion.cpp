/*
 * Picks the message form by version: 10.4 streams, 10.5 and 11.0 use the tree.
 */
#include "formversion.h"

namespace ofdfnarm {

bool usesTreeForm(quint8 major, quint8 minor)
{
    return major > 10 || (major == 10 && minor > 4);
}

} // namespace ofdfnarm
