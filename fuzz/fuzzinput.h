#pragma once

#include "protocolerror.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

// Feeds the input as text to a parser; the protocol's runtime errors are expected.
template <typename Parse> int fuzzText(const uint8_t *data, size_t size, Parse parse)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    try {
        parse(text);
    } catch (const std::runtime_error &) {
    }
    return 0;
}
