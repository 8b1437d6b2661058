/*
 * Maps two characters of a factory number to a model code, and that code to a display name.
 */
#include "kktmodel.h"

namespace ofdfnarm {

int kktModelFromFactoryNumber(const QString &factoryNumber)
{
    if (factoryNumber.size() < 5)
        return 0;
    // Positions count from zero: "00105" yields "05", hence model 3. The length check above
    // guarantees both characters.
    const QStringRef pair = factoryNumber.midRef(3, 2);
    if (pair == QLatin1String("02"))
        return 1;
    if (pair == QLatin1String("03"))
        return 2;
    if (pair == QLatin1String("05"))
        return 3;
    return 0;
}

QString kktModelName(int model)
{
    switch (model) {
    case 1:
        return QStringLiteral("КТ-1Ф");
    case 2:
        return QStringLiteral("КТ-2Ф");
    case 3:
        return QStringLiteral("КТ-3Ф");
    default:
        return QStringLiteral("unknown_kkt_model");
    }
}

} // namespace ofdfnarm
