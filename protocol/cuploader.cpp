#include "cuploader.h"

#include "streamfieldreader.h"
#include "streamfieldwriter.h"

namespace ofdfnarm {

namespace {

template <class Message, class Fields> void bodyFields(Message &m, const Fields &fields)
{
    fields(QStringLiteral("part_number"), m.m_partNumber);
    fields(QStringLiteral("data_part"), m.m_dataPart);
    fields(QStringLiteral("checksum"), m.m_checksum);
    fields(QStringLiteral("parts_counter"), m.m_partsCounter);
    fields(QStringLiteral("file_name"), m.m_fileName);
}

} // namespace

CUploader::CUploader()
    : SaxSerializerBase(QStringLiteral("ArmUploader"))
{
}

void CUploader::writeBody(QXmlStreamWriter &writer) const
{
    bodyFields(*this, StreamFieldWriter(writer));
}

void CUploader::readBody(QXmlStreamReader &reader)
{
    bodyFields(*this, StreamFieldReader(reader));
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
