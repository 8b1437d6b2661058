#include "firmwareparts.h"

#include <QCoreApplication>
#include <QIODevice>

namespace ofdfnarm {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ofdfnarm::Firmware", text);
}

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

QList<QByteArray> splitFirmwareParts(const QByteArray &image)
{
    QList<QByteArray> parts;
    for (int offset = 0; offset < image.size(); offset += kFirmwarePartSize)
        parts.append(image.mid(offset, kFirmwarePartSize));
    parts.append(QByteArray());
    return parts;
}

QList<QByteArray> readFirmwareParts(QIODevice &device)
{
    QList<QByteArray> parts;
    for (;;) {
        const QByteArray block = device.read(kFirmwarePartSize);
        parts.append(block);
        if (block.isEmpty())
            return parts;
    }
}

QByteArray firmwareHexText(const QByteArray &bytes)
{
    return bytes.toHex();
}

quint16 firmwareChecksum(const QByteArray &hexText)
{
    return CUploader::hexChecksum(hexText);
}

FirmwareUpload::FirmwareUpload(const QList<QByteArray> &parts, const QString &fileName)
    : m_parts(parts)
    , m_fileName(fileName)
{
}

void FirmwareUpload::clear()
{
    m_parts.clear();
    m_fileName.clear();
}

CUploader FirmwareUpload::request(int number, const QString &fileName) const
{
    CUploader part;
    part.m_partNumber = number;
    part.setPartBytes(m_parts.value(number));
    part.m_partsCounter = m_parts.size();
    part.m_fileName = fileName;
    return part;
}

FirmwareUpload::Next FirmwareUpload::afterAnswer(const CUploader &answer, int *nextPart) const
{
    if (answer.m_partNumber < 0 || answer.m_partNumber >= m_parts.size())
        return Next::BadPartNumber;
    const int next = answer.m_partNumber + 1;
    if (next == m_parts.size())
        return Next::Complete;
    if (nextPart)
        *nextPart = next;
    return Next::SendPart;
}

QString FirmwareUpload::badPartNumberText(const CUploader &answer) const
{
    return tr("ККТ ответила номером части %1 вне списка частей (0 - %2)")
        .arg(answer.m_partNumber)
        .arg(m_parts.size() - 1);
}

void FirmwareDownload::start()
{
    m_parts.clear();
    m_partsCounter = 0;
    m_lastPart = -1;
    m_short = false;
    m_running = true;
}

CUploader FirmwareDownload::firstRequest()
{
    return CUploader();
}

CUploader FirmwareDownload::nextRequest(const CUploader &answer)
{
    CUploader request = answer;
    request.m_dataPart.clear();
    return request;
}

FirmwareDownload::Step FirmwareDownload::fail(const QString &text, QString *errorText)
{
    m_running = false;
    if (errorText)
        *errorText = text;
    return Step::BadPart;
}

FirmwareDownload::Step FirmwareDownload::accept(const CUploader &answer, QString *errorText)
{
    if (!m_running)
        return fail(tr("чтение ПО не выполняется"), errorText);
    const int expected = m_lastPart + 1;
    if (answer.m_partNumber != expected)
        return fail(tr("получена часть %1 вместо части %2").arg(answer.m_partNumber).arg(expected),
                    errorText);
    if (m_lastPart >= 0 && answer.m_partsCounter != m_partsCounter)
        return fail(
            tr("число частей изменилось с %1 на %2").arg(m_partsCounter).arg(answer.m_partsCounter),
            errorText);
    if (answer.m_partNumber >= answer.m_partsCounter)
        return fail(tr("номер части %1 не меньше числа частей %2")
                        .arg(answer.m_partNumber)
                        .arg(answer.m_partsCounter),
                    errorText);
    if (!isHexText(answer.m_dataPart))
        return fail(
            tr("данные части %1 не являются шестнадцатеричным текстом").arg(answer.m_partNumber),
            errorText);
    const quint16 checksum = firmwareChecksum(answer.m_dataPart);
    if (checksum != answer.m_checksum)
        return fail(tr("неверная контрольная сумма части %1 (получено %2, вычислено %3)")
                        .arg(answer.m_partNumber)
                        .arg(answer.m_checksum)
                        .arg(checksum),
                    errorText);

    // Parts are whole up to the image's end: a shorter one may only be the last that carries
    // data (the one before the closing part, or the closing part itself), and nothing follows it.
    const QByteArray bytes = answer.partBytes();
    const bool last = answer.m_partNumber + 1 == answer.m_partsCounter;
    if (!bytes.isEmpty() && m_short)
        return fail(tr("часть %1 несёт данные после неполной части").arg(answer.m_partNumber),
                    errorText);
    if (bytes.size() > kFirmwarePartSize
        || (bytes.size() < kFirmwarePartSize && !last
            && answer.m_partNumber + 2 != answer.m_partsCounter))
        return fail(tr("часть %1 длиной %2 байт вместо %3")
                        .arg(answer.m_partNumber)
                        .arg(bytes.size())
                        .arg(kFirmwarePartSize),
                    errorText);

    m_partsCounter = answer.m_partsCounter;
    m_lastPart = answer.m_partNumber;
    m_short = bytes.size() < kFirmwarePartSize;
    // The closing part is expected empty; its data, when it carries any, is the image's end.
    if (!bytes.isEmpty())
        m_parts.append(bytes);
    if (last) {
        m_running = false;
        return Step::Complete;
    }
    return Step::NextPart;
}

QByteArray FirmwareDownload::image() const
{
    QByteArray bytes;
    for (const QByteArray &part : m_parts)
        bytes += part;
    return bytes;
}

} // namespace ofdfnarm
