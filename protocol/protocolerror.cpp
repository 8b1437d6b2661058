/*
 * Carries error text through std::runtime_error as UTF-8 and decodes it back, so Cyrillic
 * survives.
 */
#include "protocolerror.h"

#include <stdexcept>

namespace ofdfnarm {

void raiseError(const QString &text)
{
    throw std::runtime_error(text.toUtf8().toStdString());
}

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace ofdfnarm
