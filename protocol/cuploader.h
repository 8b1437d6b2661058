#pragma once

#include "saxserializerbase.h"

#include <QByteArray>
#include <QString>

namespace ofdfnarm {

// One part of a firmware image, carried as hexadecimal text with its checksum.
class CUploader : public SaxSerializerBase
{
public:
    CUploader();

    void writeBody(QXmlStreamWriter &writer) const override;
    // data_part is appended to m_dataPart, so read into a fresh object.
    void readBody(QXmlStreamReader &reader) override;

    // Stores the bytes as lower-case hexadecimal text and sets the checksum of that text.
    void setPartBytes(const QByteArray &bytes);
    // The bytes that m_dataPart spells.
    QByteArray partBytes() const;

    // CRC-16/X-25 (ISO 3309) of the hexadecimal text; 0 for an empty text.
    static quint16 hexChecksum(const QByteArray &hexText);

    qint32 m_partNumber = -1;
    QByteArray m_dataPart; // the hexadecimal text, not the raw bytes
    quint16 m_checksum = 0;
    qint32 m_partsCounter = 0;
    QString m_fileName;
};

} // namespace ofdfnarm
