#include "cuploader.h"

#include <array>

namespace ofdfnarm {

namespace {

// CRC-16/X-25 (reflected polynomial 0x8408) a byte at a time.
const std::array<quint16, 256> &x25Table()
{
    static const std::array<quint16, 256> table = [] {
        std::array<quint16, 256> t {};
        for (int n = 0; n < 256; ++n) {
            quint16 r = quint16(n);
            for (int bit = 0; bit < 8; ++bit)
                r = (r & 1) ? quint16((r >> 1) ^ 0x8408) : quint16(r >> 1);
            t[size_t(n)] = r;
        }
        return t;
    }();
    return table;
}

} // namespace

CUploader::CUploader()
    : CFieldListMessage(QStringLiteral("ArmUploader"))
{
}

void CUploader::setPartBytes(const QByteArray &bytes)
{
    m_dataPart = bytes.toHex();
    m_checksum = hexChecksum(m_dataPart);
}

QByteArray CUploader::partBytes() const
{
    return QByteArray::fromHex(m_dataPart);
}

quint16 CUploader::hexChecksum(const QByteArray &hexText)
{
    const std::array<quint16, 256> &table = x25Table();
    quint16 crc = 0xffff;
    for (const char c : hexText)
        crc = quint16((crc >> 8) ^ table[(crc ^ quint8(c)) & 0xff]);
    return quint16(~crc);
}

} // namespace ofdfnarm
