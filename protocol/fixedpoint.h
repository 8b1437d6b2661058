#pragma once

#include <QString>
#include <QtGlobal>

namespace ofdfnarm {

// Text conversions shared by CMoney and CQuantity (values in ten-thousandths).
namespace fixedpoint {

constexpr qint64 kScale = 10000;

qint64 parse(const QString &text, int fractionDigits, bool *ok);
QString format(qint64 value, int fractionDigits);

} // namespace fixedpoint
} // namespace ofdfnarm
