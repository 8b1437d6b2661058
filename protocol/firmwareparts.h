#pragma once

#include "cuploader.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

namespace ofdfnarm {

constexpr int kFirmwarePartSize = 1024;

// The image in 1024-byte parts in file order, the last one shorter, and one empty part after
// them: S bytes give ceil(S / 1024) + 1 parts.
QList<QByteArray> splitFirmwareParts(const QByteArray &image);
// The same parts read from a device in 1024-byte blocks until a read gives nothing.
QList<QByteArray> readFirmwareParts(QIODevice &device);

// Two lower-case hexadecimal digits per byte, no separators.
QByteArray firmwareHexText(const QByteArray &bytes);
// CRC-16/X-25 over the hexadecimal text (its ASCII characters); 0 for the empty text.
quint16 firmwareChecksum(const QByteArray &hexText);

// The pushing side of an upload: the part list, the request for each part and what an answer
// asks for next.
class FirmwareUpload
{
public:
    enum class Next { SendPart, Complete, BadPartNumber };

    FirmwareUpload() = default;
    FirmwareUpload(const QList<QByteArray> &parts, const QString &fileName);

    int partCount() const { return m_parts.size(); }
    const QList<QByteArray> &parts() const { return m_parts; }
    QString fileName() const { return m_fileName; }
    void clear();

    // The body for part `number` (0 <= number < partCount()) with the given file name.
    CUploader request(int number, const QString &fileName) const;
    // Part 0 with the file's name.
    CUploader firstRequest() const { return request(0, m_fileName); }

    // The answer names the part it took: the next part goes out, or the last part was taken.
    // A number outside the part list (below 0 or past its end) is BadPartNumber.
    Next afterAnswer(const CUploader &answer, int *nextPart) const;
    // Why afterAnswer gave BadPartNumber, for the operator.
    QString badPartNumberText(const CUploader &answer) const;

private:
    QList<QByteArray> m_parts;
    QString m_fileName;
};

// The pulling side of a download: checks each part, keeps the bytes and builds the requests.
class FirmwareDownload
{
public:
    enum class Step { NextPart, Complete, BadPart };

    // Starts over with no parts; the first request asks for the part after -1.
    void start();
    // Ends the download (error answer, timeout, bad part); the parts stay until the next start.
    void stop() { m_running = false; }
    bool isRunning() const { return m_running; }

    static CUploader firstRequest();
    // The request after an answer: the answer itself without its data.
    static CUploader nextRequest(const CUploader &answer);

    // Checks an answer of a running download: its number follows the previous one (0 first) and
    // stays below parts_counter, parts_counter keeps its first value, data_part is hexadecimal
    // text and its checksum matches, and every part is 1024 bytes but the last two (the closing
    // part is normally empty), with no data after a short part. NextPart stores the bytes;
    // Complete is the answer with the last number, whose data is kept when it has any; BadPart
    // stops the download and sets errorText.
    Step accept(const CUploader &answer, QString *errorText);

    // The bytes received so far, in order.
    QByteArray image() const;
    const QList<QByteArray> &parts() const { return m_parts; }
    int partsCounter() const { return m_partsCounter; }

private:
    Step fail(const QString &text, QString *errorText);

    QList<QByteArray> m_parts;
    int m_partsCounter = 0;
    int m_lastPart = -1;
    bool m_short = false; // a part shorter than 1024 bytes was stored
    bool m_running = false;
};

} // namespace ofdfnarm
