#pragma once

#include "cmoney.h"

#include <QString>

namespace ofdfnarm {

// A sum typed in roubles, exact to the kopeck: an optional sign, digits and at most one decimal
// separator ("." or ","), blanks around it ignored; digits past the second decimal are dropped.
// Empty or any other text is 0.
CMoney parseSumText(const QString &text);

} // namespace ofdfnarm
