#include "cuploader.h"

namespace ofdfnarm {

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
    return qChecksum(hexText.constData(), uint(hexText.size()), Qt::ChecksumIso3309);
}

} // namespace ofdfnarm
