#pragma once

#include <QByteArray>

#include <cstdint>

// Strict UTF-8 (RFC 3629): no overlong form, no surrogate, nothing above U+10FFFF. Written out
// here so that the harnesses do not judge a reader by the decoder it uses itself.
inline bool isStrictUtf8(const QByteArray &bytes)
{
    static const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    for (int i = 0; i < bytes.size();) {
        const uint8_t lead = uint8_t(bytes[i]);
        int length = 0;
        uint32_t c = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xe0) == 0xc0) {
            length = 2;
            c = lead & 0x1f;
        } else if ((lead & 0xf0) == 0xe0) {
            length = 3;
            c = lead & 0x0f;
        } else if ((lead & 0xf8) == 0xf0) {
            length = 4;
            c = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > bytes.size())
            return false;
        for (int k = 1; k < length; ++k) {
            const uint8_t next = uint8_t(bytes[i + k]);
            if ((next & 0xc0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3f);
        }
        if (c < smallest[length] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            return false;
        i += length;
    }
    return true;
}
