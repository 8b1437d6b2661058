#pragma once

#include "simanswer.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Firmware transfers: an upload is taken part by part and saved when complete;
// a download serves an image in parts of 1024 bytes followed by one empty part.
class SimFirmware
{
public:
    static constexpr int kPartSize = 1024;

    // outPath: where a complete upload is written (empty: kept in memory only).
    // image: what downloads serve until an upload replaces it, unless fixed.
    SimFirmware(const QString &outPath, const QByteArray &image, const QString &imageName,
                bool imageFixed);

    SimAnswer upload(const QString &body);
    SimAnswer download(const QString &body);

    static QByteArray generatedImage(const QString &version);
    // The part_number of a firmware body, or -2 when the body does not parse.
    static int partNumberOf(const QByteArray &body);
    // The body with its part_number, or its checksum, changed (for injected faults).
    static QByteArray withPartNumber(const QByteArray &body, int number);
    static QByteArray withWrongChecksum(const QByteArray &body);
    // The image in parts of kPartSize bytes and one empty part after them.
    static QList<QByteArray> splitParts(const QByteArray &image);

private:
    QString m_outPath;
    QByteArray m_image;
    QString m_imageName;
    bool m_imageFixed;

    // Upload in progress: the next expected part, or -1 when none.
    int m_nextPart = -1;
    int m_uploadParts = 0;
    QByteArray m_uploadData;

    // Download in progress.
    QList<QByteArray> m_downloadParts;
    QString m_downloadName;
};
