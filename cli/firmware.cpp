#include "firmware.h"

#include "commandcodes.h"
#include "cuploader.h"
#include "protocolerror.h"
#include "terminal.h"

#include <exception>

using namespace ofdfnarm;

namespace {

constexpr int kPartSize = 1024;
constexpr int kBarWidth = 30;

QString rateText(double bytesPerSecond)
{
    if (bytesPerSecond >= 1024 * 1024)
        return QStringLiteral("%1 MB/s").arg(bytesPerSecond / (1024 * 1024), 0, 'f', 1);
    if (bytesPerSecond >= 1024)
        return QStringLiteral("%1 kB/s").arg(bytesPerSecond / 1024, 0, 'f', 1);
    return QStringLiteral("%1 B/s").arg(qint64(bytesPerSecond));
}

QString durationText(qint64 seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The image in 1024-byte parts and one empty part after them.
QList<QByteArray> splitParts(const QByteArray &image)
{
    QList<QByteArray> parts;
    for (int offset = 0; offset < image.size(); offset += kPartSize)
        parts << image.mid(offset, kPartSize);
    parts << QByteArray();
    return parts;
}

} // namespace

FirmwareTransfer::FirmwareTransfer(KktLink &link)
    : m_link(link)
    , m_bar(terminal::stderrIsTerminal())
{
}

void FirmwareTransfer::progress(const QString &verb, int done, int total, qint64 bytes)
{
    const double seconds = qMax<qint64>(1, m_elapsed.elapsed()) / 1000.0;
    const double rate = bytes / seconds;
    const qint64 left = done > 0 ? qint64(seconds * (total - done) / done) : 0;
    const int percent = total > 0 ? done * 100 / total : 100;
    if (m_bar) {
        const int filled = total > 0 ? done * kBarWidth / total : kBarWidth;
        terminal::errRaw(QStringLiteral("\r%1 [%2%3] %4/%5 parts  %6  %7 left ")
                             .arg(verb, QString(filled, QLatin1Char('#')),
                                  QString(kBarWidth - filled, QLatin1Char(' ')))
                             .arg(done)
                             .arg(total)
                             .arg(rateText(rate), durationText(left)));
        return;
    }
    // Plain lines: one per tenth of the transfer, and the last part.
    if (percent / 10 == m_lastLinePercent / 10 && done != total)
        return;
    m_lastLinePercent = percent;
    terminal::err(QStringLiteral("%1: %2 of %3 parts, %4, %5 left")
                      .arg(verb)
                      .arg(done)
                      .arg(total)
                      .arg(rateText(rate), durationText(left)));
}

void FirmwareTransfer::endProgress()
{
    if (m_bar)
        terminal::errRaw(QStringLiteral("\n"));
}

bool FirmwareTransfer::upload(const QByteArray &image, const QString &fileName, KktReply *reply)
{
    const QList<QByteArray> parts = splitParts(image);
    m_partCount = parts.size();
    m_elapsed.start();
    qint64 sent = 0;
    int next = 0;
    QString remoteName = fileName;
    // The KKT names the part it wants next; one that keeps asking for old parts is stopped.
    const int maxExchanges = 3 * parts.size() + 10;
    for (int exchanges = 0; next < parts.size(); ++exchanges) {
        if (exchanges == maxExchanges) {
            endProgress();
            m_errorText = QStringLiteral("the KKT asked for part %1 again after %2 exchanges")
                              .arg(next)
                              .arg(exchanges);
            return false;
        }
        CUploader request;
        request.m_partNumber = next;
        request.setPartBytes(parts[next]);
        request.m_partsCounter = parts.size();
        request.m_fileName = remoteName;
        *reply = m_link.exchange(EXTCMD_POS_FIRMWARE_UPLOAD, request.toByteArray());
        if (!reply->ok()) {
            endProgress();
            return false;
        }
        try {
            CUploader answer;
            answer.fromString(reply->response.m_responseData);
            if (answer.m_partNumber < 0 || answer.m_partNumber >= parts.size()) {
                endProgress();
                m_errorText = QStringLiteral("the KKT confirmed part %1 of %2")
                                  .arg(answer.m_partNumber)
                                  .arg(parts.size());
                return false;
            }
            sent += parts[next].size();
            next = answer.m_partNumber + 1;
            remoteName = answer.m_fileName.isEmpty() ? remoteName : answer.m_fileName;
        } catch (const std::exception &error) {
            endProgress();
            m_errorText = QStringLiteral("an answer that does not parse: %1")
                              .arg(ofdfnarm::errorText(error));
            return false;
        }
        progress(QStringLiteral("upload"), next, parts.size(), sent);
    }
    endProgress();
    return true;
}

bool FirmwareTransfer::download(QByteArray *image, KktReply *reply)
{
    image->clear();
    m_elapsed.start();
    CUploader request;
    for (;;) {
        *reply = m_link.exchange(EXTCMD_POS_FIRMWARE_DOWNLOAD, request.toByteArray());
        if (!reply->ok()) {
            endProgress();
            return false;
        }
        CUploader answer;
        try {
            answer.fromString(reply->response.m_responseData);
        } catch (const std::exception &error) {
            endProgress();
            m_errorText = QStringLiteral("an answer that does not parse: %1")
                              .arg(ofdfnarm::errorText(error));
            return false;
        }
        m_partCount = answer.m_partsCounter;
        m_remoteFileName = answer.m_fileName;
        if (answer.m_partNumber != request.m_partNumber + 1 || answer.m_partsCounter <= 0) {
            endProgress();
            m_errorText = QStringLiteral("the KKT sent part %1 of %2 after part %3")
                              .arg(answer.m_partNumber)
                              .arg(answer.m_partsCounter)
                              .arg(request.m_partNumber);
            return false;
        }
        if (answer.m_partNumber + 1 == answer.m_partsCounter)
            break;
        // A part whose text does not match its checksum was damaged on the way.
        if (CUploader::hexChecksum(answer.m_dataPart) != answer.m_checksum) {
            endProgress();
            m_errorText = QStringLiteral("part %1 of %2 does not match its checksum")
                              .arg(answer.m_partNumber)
                              .arg(answer.m_partsCounter);
            return false;
        }
        image->append(answer.partBytes());
        progress(QStringLiteral("download"), answer.m_partNumber + 1, answer.m_partsCounter,
                 image->size());
        request = answer;
        request.m_dataPart.clear();
    }
    progress(QStringLiteral("download"), m_partCount, m_partCount, image->size());
    endProgress();
    return true;
}
