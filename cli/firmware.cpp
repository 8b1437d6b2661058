#include "firmware.h"
#include "linetext.h"

#include "commandcodes.h"
#include "cuploader.h"
#include "firmwareparts.h"
#include "protocolerror.h"
#include "terminal.h"

#include <exception>

using namespace ofdfnarm;

namespace {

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
    const FirmwareUpload upload(splitFirmwareParts(image), fileName);
    m_partCount = upload.partCount();
    m_elapsed.start();
    CUploader request = upload.firstRequest();
    qint64 sent = 0;
    // The KKT names the part it took; one that keeps asking for old parts is stopped.
    const int maxExchanges = 3 * upload.partCount() + 10;
    for (int exchanges = 1;; ++exchanges) {
        CUploader answer;
        if (!exchangePart(EXTCMD_POS_FIRMWARE_UPLOAD, request, &answer, reply))
            return false;
        int next = 0;
        switch (upload.afterAnswer(answer, &next)) {
        case FirmwareUpload::Next::BadPartNumber:
            return failed(upload.badPartNumberText(answer));
        case FirmwareUpload::Next::Complete:
            progress(QStringLiteral("upload"), m_partCount, m_partCount, image.size());
            endProgress();
            return true;
        case FirmwareUpload::Next::SendPart:
            break;
        }
        if (exchanges == maxExchanges)
            return failed(QStringLiteral("the KKT asked for part %1 again after %2 exchanges")
                              .arg(next)
                              .arg(exchanges));
        sent = qint64(next) * kFirmwarePartSize;
        progress(QStringLiteral("upload"), next, m_partCount, qMin<qint64>(sent, image.size()));
        request = upload.request(next, answer.m_fileName.isEmpty() ? fileName : answer.m_fileName);
    }
}

bool FirmwareTransfer::exchangePart(quint32 command, const CUploader &request, CUploader *answer,
                                    KktReply *reply)
{
    *reply = m_link.exchange(command, request.toByteArray());
    if (!reply->ok())
        return failed(QString());
    try {
        answer->fromString(reply->response.m_responseData);
    } catch (const std::exception &error) {
        return failed(unparsedAnswerText(ofdfnarm::errorText(error)));
    }
    return true;
}

bool FirmwareTransfer::download(QByteArray *image, KktReply *reply)
{
    image->clear();
    m_elapsed.start();
    FirmwareDownload download;
    download.start();
    CUploader request = FirmwareDownload::firstRequest();
    for (;;) {
        CUploader answer;
        if (!exchangePart(EXTCMD_POS_FIRMWARE_DOWNLOAD, request, &answer, reply))
            return false;
        QString error;
        const FirmwareDownload::Step step = download.accept(answer, &error);
        if (step == FirmwareDownload::Step::BadPart)
            return failed(error);
        m_partCount = download.partsCounter();
        m_remoteFileName = answer.m_fileName;
        if (step == FirmwareDownload::Step::Complete)
            break;
        progress(QStringLiteral("download"), answer.m_partNumber + 1, m_partCount,
                 qint64(download.parts().size()) * kFirmwarePartSize);
        request = FirmwareDownload::nextRequest(answer);
    }
    *image = download.image();
    progress(QStringLiteral("download"), m_partCount, m_partCount, image->size());
    endProgress();
    return true;
}

bool FirmwareTransfer::failed(const QString &errorText)
{
    endProgress();
    m_errorText = errorText;
    return false;
}
