#include "cuploader.h"
#include "firmwareparts.h"
#include "fuzzinput.h"

#include <QBuffer>

using namespace ofdfnarm;

namespace {

// CRC-16/X-25 written out bit by bit: reflected polynomial 0x8408, start and final XOR 0xffff.
quint16 x25(const QByteArray &text)
{
    if (text.isEmpty())
        return 0;
    quint16 crc = 0xffff;
    for (const char c : text) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0x8408) : quint16(crc >> 1);
    }
    return quint16(crc ^ 0xffff);
}

// A part answer as it comes off the line: serialised and read back into a fresh object.
CUploader throughText(const CUploader &part)
{
    CUploader read;
    read.fromString(QString::fromUtf8(part.toByteArray()));
    return read;
}

} // namespace

// Firmware parts both ways. Upload: the image's parts and their requests; the KKT's answers
// (the input's NUL-separated pieces) move it on only within the part list. Download: a part
// is kept only when its number follows, its data is hexadecimal, its checksum matches and it is
// whole unless it ends the image; the kept bytes are exactly the good parts' bytes; and an
// upload's own parts download back into the image.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzzBytes(data, size);
    const QList<QByteArray> chunks = input.split('\0');
    const QByteArray image = chunks.first();

    const QList<QByteArray> parts = splitFirmwareParts(image);
    FUZZ_ASSERT(parts.size() == (image.size() + kFirmwarePartSize - 1) / kFirmwarePartSize + 1);
    FUZZ_ASSERT(parts.last().isEmpty());
    QBuffer device;
    device.setData(image);
    device.open(QIODevice::ReadOnly);
    FUZZ_ASSERT(readFirmwareParts(device) == parts);

    const FirmwareUpload upload(parts, QStringLiteral("fw.bin"));
    FirmwareDownload roundTrip;
    roundTrip.start();
    QByteArray joined;
    for (int i = 0; i < parts.size(); ++i) {
        FUZZ_ASSERT(parts.at(i).size() <= kFirmwarePartSize);
        FUZZ_ASSERT(i + 2 >= parts.size() || parts.at(i).size() == kFirmwarePartSize);
        joined += parts.at(i);
        const CUploader request = throughText(upload.request(i, upload.fileName()));
        FUZZ_ASSERT(request.m_partNumber == i);
        FUZZ_ASSERT(request.m_partsCounter == parts.size());
        FUZZ_ASSERT(request.m_dataPart == parts.at(i).toHex());
        FUZZ_ASSERT(request.m_checksum == x25(request.m_dataPart));
        FUZZ_ASSERT(request.partBytes() == parts.at(i));
        QString error;
        const FirmwareDownload::Step step = roundTrip.accept(request, &error);
        FUZZ_ASSERT(step
                    == (i + 1 == parts.size() ? FirmwareDownload::Step::Complete
                                              : FirmwareDownload::Step::NextPart));
    }
    FUZZ_ASSERT(joined == image);
    FUZZ_ASSERT(roundTrip.image() == image);

    FirmwareDownload download;
    download.start();
    QByteArray kept;
    int expected = 0;
    int counter = 0;
    bool shortSeen = false;
    for (int i = 1; i < chunks.size(); ++i) {
        CUploader answer;
        try {
            answer.fromString(QString::fromUtf8(chunks.at(i)));
        } catch (const std::runtime_error &) {
            continue;
        }

        int next = -1;
        const FirmwareUpload::Next after = upload.afterAnswer(answer, &next);
        if (answer.m_partNumber < 0 || answer.m_partNumber >= parts.size())
            FUZZ_ASSERT(after == FirmwareUpload::Next::BadPartNumber);
        else if (answer.m_partNumber + 1 == parts.size())
            FUZZ_ASSERT(after == FirmwareUpload::Next::Complete);
        else
            FUZZ_ASSERT(after == FirmwareUpload::Next::SendPart && next == answer.m_partNumber + 1);

        if (!download.isRunning())
            continue;
        bool hex = answer.m_dataPart.size() % 2 == 0;
        for (const char c : answer.m_dataPart)
            hex = hex && QByteArray("0123456789abcdefABCDEF").contains(c);
        const QByteArray bytes = QByteArray::fromHex(answer.m_dataPart);
        const bool last = answer.m_partNumber + 1 == answer.m_partsCounter;
        // Parts are whole up to the image's end; only the last with data may be shorter.
        const bool whole = bytes.size() == kFirmwarePartSize
            || (bytes.size() < kFirmwarePartSize
                && (last || answer.m_partNumber + 2 == answer.m_partsCounter));
        const bool good = answer.m_partNumber == expected
            && (expected == 0 || answer.m_partsCounter == counter)
            && answer.m_partNumber < answer.m_partsCounter && hex
            && x25(answer.m_dataPart) == answer.m_checksum && whole
            && (bytes.isEmpty() || !shortSeen);
        QString error;
        const FirmwareDownload::Step step = download.accept(answer, &error);
        if (!good) {
            FUZZ_ASSERT(step == FirmwareDownload::Step::BadPart && !error.isEmpty());
            FUZZ_ASSERT(!download.isRunning());
            continue;
        }
        counter = answer.m_partsCounter;
        ++expected;
        shortSeen = bytes.size() < kFirmwarePartSize;
        // The closing part's data, when it carries any, is the image's end.
        kept += bytes;
        if (last)
            FUZZ_ASSERT(step == FirmwareDownload::Step::Complete && !download.isRunning());
        else
            FUZZ_ASSERT(step == FirmwareDownload::Step::NextPart);
        FUZZ_ASSERT(download.image() == kept);
        FUZZ_ASSERT(FirmwareDownload::nextRequest(answer).m_dataPart.isEmpty());
    }
    return 0;
}
