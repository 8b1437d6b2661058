#pragma once

#include "cfieldlistmessage.h"

#include <QByteArray>
#include <QString>

namespace ofdfnarm {

// One part of a firmware image, carried as hexadecimal text with its checksum.
class CUploader : public CFieldListMessage<CUploader>
{
public:
    CUploader();

    // data_part is appended to m_dataPart on reading, so read into a fresh object.
    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        visitor.field(QStringLiteral("part_number"), self.m_partNumber);
        visitor.field(QStringLiteral("data_part"), self.m_dataPart);
        visitor.field(QStringLiteral("checksum"), self.m_checksum);
        visitor.field(QStringLiteral("parts_counter"), self.m_partsCounter);
        visitor.field(QStringLiteral("file_name"), self.m_fileName);
    }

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
