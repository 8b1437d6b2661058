/*
 * Receives and serves firmware images as numbered parts. An upload has to arrive as parts 0, 1, 2
 * and so on; its bytes gather in memory and are written out and adopted only after the last part,
 * while a refusal drops the transfer until part 0 comes again. A download is driven by the number
 * of the part the client already holds, with -1 for the first request. The static helpers read or
 * alter single bodies and touch no transfer.
 */
#include "simfirmware.h"

#include "cuploader.h"
#include "protocolerror.h"

#include <QSaveFile>

#include <stdexcept>

using namespace ofdfnarm;

namespace {

// Two digits make one byte, so an odd length is refused; empty text passes.
bool isHexText(const QByteArray &text)
{
    if (text.size() % 2 != 0)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

} // namespace

SimFirmware::SimFirmware(const QString &outPath, const QByteArray &image, const QString &imageName,
                         bool imageFixed)
    : m_outPath(outPath)
    , m_image(image)
    , m_imageName(imageName)
    , m_imageFixed(imageFixed)
{
}

SimAnswer SimFirmware::upload(const QString &body)
{
    CUploader part;
    try {
        part.fromString(body);
    } catch (const std::exception &error) {
        m_nextPart = -1;
        return SimAnswer::failure(SimError::badBody(errorText(error)));
    }

    // Part 0 restarts the transfer at any moment and discards the bytes gathered so far.
    if (part.m_partNumber == 0) {
        m_nextPart = 0;
        m_uploadParts = part.m_partsCounter;
        m_uploadData.clear();
    }
    if (m_nextPart < 0 || part.m_partNumber != m_nextPart) {
        const int expected = m_nextPart < 0 ? 0 : m_nextPart;
        m_nextPart = -1;
        return SimAnswer::failure(SimError::partOutOfOrder(expected, part.m_partNumber));
    }
    // The count must stay as part 0 announced it. A count of 0 fails here at once, since 0 >= 0.
    if (part.m_partsCounter != m_uploadParts || part.m_partNumber >= m_uploadParts) {
        m_nextPart = -1;
        return SimAnswer::failure(SimError::badFirmwarePart(part.m_partNumber));
    }
    if (!isHexText(part.m_dataPart) || CUploader::hexChecksum(part.m_dataPart) != part.m_checksum) {
        m_nextPart = -1;
        return SimAnswer::failure(SimError::badChecksum(part.m_partNumber));
    }

    m_uploadData += part.partBytes();
    ++m_nextPart;
    if (m_nextPart == m_uploadParts) {
        // Reset before saving, so a failed write also ends the transfer.
        m_nextPart = -1;
        if (!m_outPath.isEmpty()) {
            // QSaveFile replaces the target only in commit(), so a failed write leaves the earlier
            // file whole.
            QSaveFile file(m_outPath);
            if (!file.open(QIODevice::WriteOnly) || file.write(m_uploadData) != m_uploadData.size()
                || !file.commit())
                return SimAnswer::failure(SimError::firmwareNotSaved(file.errorString()));
        }
        if (!m_imageFixed) {
            m_image = m_uploadData;
            m_imageName = part.m_fileName;
        }
    }

    CUploader answer;
    answer.m_partNumber = part.m_partNumber;
    answer.m_checksum = part.m_checksum;
    answer.m_partsCounter = part.m_partsCounter;
    answer.m_fileName = part.m_fileName;
    return SimAnswer::success(answer.toByteArray());
}

SimAnswer SimFirmware::download(const QString &body)
{
    CUploader request;
    try {
        request.fromString(body);
    } catch (const std::exception &error) {
        return SimAnswer::failure(SimError::badBody(errorText(error)));
    }

    // The image is split once per download, so an upload that completes midway cannot mix two
    // images.
    if (request.m_partNumber == -1) {
        m_downloadParts = splitParts(m_image);
        m_downloadName = m_imageName;
    }
    // An image of 5000 bytes gives parts 0 to 5, the last one empty: a request with 4 gets part 5,
    // and a request with 5 is refused. Without an earlier -1 the list is empty and the request
    // fails too.
    const int next = request.m_partNumber + 1;
    if (request.m_partNumber < -1 || next >= m_downloadParts.size())
        return SimAnswer::failure(SimError::badFirmwarePart(next));

    CUploader answer;
    answer.m_partNumber = next;
    answer.setPartBytes(m_downloadParts.at(next));
    answer.m_partsCounter = m_downloadParts.size();
    answer.m_fileName = m_downloadName;
    return SimAnswer::success(answer.toByteArray());
}

QByteArray SimFirmware::generatedImage(const QString &version)
{
    QByteArray image = QStringLiteral("KKTSIM FIRMWARE %1\n").arg(version).toUtf8();
    const int size = 5000;
    for (int i = image.size(); i < size; ++i)
        image += char((i * 31 + 7) & 0xff);
    return image;
}

int SimFirmware::partNumberOf(const QByteArray &body)
{
    try {
        CUploader part;
        part.fromString(QString::fromUtf8(body));
        return part.m_partNumber;
    } catch (const std::exception &) {
        // -1 is already taken by the first download request.
        return -2;
    }
}

// Unlike in partNumberOf(), a body that does not parse throws to the caller.
QByteArray SimFirmware::withPartNumber(const QByteArray &body, int number)
{
    CUploader part;
    part.fromString(QString::fromUtf8(body));
    part.m_partNumber = number;
    return part.toByteArray();
}

QByteArray SimFirmware::withWrongChecksum(const QByteArray &body)
{
    CUploader part;
    part.fromString(QString::fromUtf8(body));
    // XOR with a non-zero constant always changes the value, so a matching checksum stops
    // matching.
    part.m_checksum ^= 0x5a5a;
    return part.toByteArray();
}

QList<QByteArray> SimFirmware::splitParts(const QByteArray &image)
{
    QList<QByteArray> parts;
    for (int offset = 0; offset < image.size(); offset += kPartSize)
        parts.append(image.mid(offset, kPartSize));
    parts.append(QByteArray());
    return parts;
}
