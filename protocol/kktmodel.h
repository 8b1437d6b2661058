#pragma once

#include <QString>

namespace ofdfnarm {

// KKT model from characters 3 and 4 of its factory number: 1..3, or 0 when unknown.
int kktModelFromFactoryNumber(const QString &factoryNumber);
QString kktModelName(int model);

} // namespace ofdfnarm
