// Firmware tab: upload and download.
#include "quorvanwindow.h"
#include "ui_firmwareoptab.h"
#include "ui_quorvanwindow.h"

#include "answerlines_firmware.h"
#include "commandcodes.h"
#include "cuploader.h"
#include "programdir.h"
#include "protocolerror.h"
#include "waitscale.h"
#include "wholefile.h"
#include "zebarmrequest.h"
#include "zebarmresponse.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPalette>

#include <exception>
#include <utility>

using namespace ofdfnarm;

namespace {

// Moves firmware between a file and the register one part at a time, with an answer from the
// register triggering the next request. An upload starts in uploadfwfile, and its answers come
// through dispatchFirmwarePages to uploadFWFile, which sends the following part or finishes. A
// download runs the same way through downloadfwfile and downloadFWFile and ends in saveFWFile.
// Both directions share the result area, the progress bar with its delayed drawing, and the answer
// timer, so m_fwUploadState and m_fwDownload decide whether an answer or timeout still counts.
// setupFirmwarePages makes the connections this depends on.
QuorvanWindow::FileDialogFunction &fileDialogFunction()
{
    static QuorvanWindow::FileDialogFunction function;
    return function;
}

// An empty result means that no file was chosen, and both callers then leave without changing
// anything. A replacement function has to keep to that rule too.
QString runFileDialog(QWidget *parent, bool save, const QString &caption, const QString &path,
                      const QString &filter)
{
    if (fileDialogFunction())
        return fileDialogFunction()(parent, save, caption, path, filter);
    return save ? QFileDialog::getSaveFileName(parent, caption, path, filter)
                : QFileDialog::getOpenFileName(parent, caption, path, filter);
}

} // namespace

// The function is held once for the whole process, not per window. Passing an empty function
// brings the Qt dialogs back.
void QuorvanWindow::setFileDialogFunction(FileDialogFunction function)
{
    fileDialogFunction() = std::move(function);
}

void QuorvanWindow::setupFirmwarePages()
{
    // The file field only shows the chosen file: it looks like the window, not like a field.
    QPalette filePalette = firmwareForm()->FWFileLE->palette();
    filePalette.setColor(QPalette::Base, filePalette.color(QPalette::Window));
    firmwareForm()->FWFileLE->setPalette(filePalette);
    connect(firmwareForm()->FWFileB, &QPushButton::clicked, this, &QuorvanWindow::chooseFWFile);
    connect(firmwareForm()->FWRunUPB, &QPushButton::clicked, this, &QuorvanWindow::uploadfwfile);
    connect(firmwareForm()->FWRunDWB, &QPushButton::clicked, this, &QuorvanWindow::downloadfwfile);
}

void QuorvanWindow::setupFirmwareTimers()
{
    m_fwCompletionWaitMs = scaledWait(30000);
    m_fwProgressTimer.setSingleShot(true);
    connect(&m_fwProgressTimer, &QTimer::timeout, this, &QuorvanWindow::showFirmwareProgress);
    m_sshTunnel.setServiceWaitMs(scaledWait(m_sshTunnel.serviceWaitMs()));
    // A download has no timer of its own: when its request times out it ends here.
    connect(&m_answerTimer, &QTimer::timeout, this, [this] {
        if (m_fwDownload.isRunning())
            endFirmwareDownload(false);
    });
}

// Returns true when the answer belonged to a firmware transfer, even if the handler then ignored
// it, and false when the command is not one of these two. A format error in a download answer
// leaves here as an exception.
bool QuorvanWindow::dispatchFirmwarePages(const ZebArmResponse &response, const QString &resultText)
{
    const quint8 result = resultCode(response);
    switch (response.m_command.toInt()) {
    case EXTCMD_POS_FIRMWARE_UPLOAD_RESPONSE:
        uploadFWFile(result, resultText, response.m_responseData);
        return true;
    case EXTCMD_POS_FIRMWARE_DOWNLOAD_RESPONSE:
        downloadFWFile(result, resultText, response.m_responseData);
        return true;
    default:
        return false;
    }
}

void QuorvanWindow::chooseFWFile()
{
    const QString start
        = m_fwLastDirectory.isEmpty() ? QCoreApplication::applicationDirPath() : m_fwLastDirectory;
    const QString path
        = runFileDialog(this, false, tr("Выбор файла прошивки"), start, tr("Все файлы (*)"));
    if (path.isEmpty())
        return;
    firmwareForm()->FWFileLE->setText(path);
    m_fwLastDirectory = QFileInfo(path).absolutePath();
}

// Wraps the body in an envelope and returns what kktSendRequest returns, with the reason for a
// failure in errorText. The later upload parts and the download build their envelope themselves,
// because they also log its bytes or size.
bool QuorvanWindow::sendFirmwareRequest(quint32 command, const QByteArray &body, QString &errorText,
                                        bool checkPosLink)
{
    ZebArmRequest envelope;
    envelope.setCommandCode(command);
    envelope.setBody(body);
    return kktSendRequest(envelope.toByteArray(), errorText, checkPosLink);
}

void QuorvanWindow::startFirmwareProgress(int total)
{
    m_fwProgressTimer.stop();
    m_fwProgressShown.invalidate();
    firmwareForm()->FWProgressBar->setRange(0, total);
    firmwareForm()->FWProgressBar->setValue(0);
    firmwareForm()->FWProgressBar->setFormat(tr("%v из %m частей"));
}

namespace {
constexpr int kProgressIntervalMs = 200;
}

// Stores the newest values and limits how often they are drawn. If the last drawing was 50 ms ago,
// the timer is started for the remaining 150 ms, and updates arriving meanwhile only replace the
// stored values.
void QuorvanWindow::setFirmwareProgress(int done, int total)
{
    m_fwProgressDone = qBound(0, done, total);
    m_fwProgressTotal = total;
    // elapsed() has no defined result on an invalid timer, so -1 stands for "not drawn yet".
    const qint64 since = m_fwProgressShown.isValid() ? m_fwProgressShown.elapsed() : -1;
    // The last part is drawn without delay, so the bar does not stay short of its end while the
    // completion steps run.
    if (done >= total || since < 0 || since >= kProgressIntervalMs)
        showFirmwareProgress();
    else if (!m_fwProgressTimer.isActive())
        m_fwProgressTimer.start(int(kProgressIntervalMs - since));
}

// The lines are queued before the progress is set, because setFirmwareProgress may draw at once
// and the drawing also writes the queued lines.
void QuorvanWindow::showFirmwarePart(const QStringList &lines, int done, int total)
{
    m_fwPendingLines.append(lines);
    setFirmwareProgress(done, total);
}

void QuorvanWindow::flushFirmwareLines()
{
    if (m_fwPendingLines.isEmpty())
        return;
    QPlainTextEdit *area = firmwareForm()->FWResultLE;
    const QStringList lines = std::exchange(m_fwPendingLines, {});
    if (!showHeldArea(area, lines))
        insertLines(area, lines);
}

void QuorvanWindow::showFirmwareProgress()
{
    m_fwProgressTimer.stop();
    flushFirmwareLines();
    m_fwProgressShown.start();
    if (firmwareForm()->FWProgressBar->maximum() != m_fwProgressTotal)
        firmwareForm()->FWProgressBar->setRange(0, m_fwProgressTotal);
    firmwareForm()->FWProgressBar->setValue(m_fwProgressDone);
}

void QuorvanWindow::markFirmwareProgressFailed()
{
    // The parts done so far, not the value last shown.
    if (m_fwProgressTimer.isActive())
        showFirmwareProgress();
    // A download that failed before its first part has no total yet.
    if (firmwareForm()->FWProgressBar->maximum() == 0)
        firmwareForm()->FWProgressBar->setRange(0, 1);
    if (firmwareForm()->FWProgressBar->value() < firmwareForm()->FWProgressBar->minimum())
        firmwareForm()->FWProgressBar->setValue(firmwareForm()->FWProgressBar->minimum());
    firmwareForm()->FWProgressBar->setFormat(tr("Прервано: %v из %m частей"));
}

// Chooses which slot handles a timeout: requestTimeoutUploadFW during an upload, requestTimeout
// otherwise. The unique connection makes repeated calls with the same value harmless. The slot
// that setupFirmwarePages connected for downloads is not touched by either branch.
void QuorvanWindow::setAnswerTimerOnUpload(bool upload)
{
    if (upload) {
        disconnect(&m_answerTimer, &QTimer::timeout, this, &QuorvanWindow::requestTimeout);
        connect(&m_answerTimer, &QTimer::timeout, this, &QuorvanWindow::requestTimeoutUploadFW,
                Qt::UniqueConnection);
    } else {
        disconnect(&m_answerTimer, &QTimer::timeout, this, &QuorvanWindow::requestTimeoutUploadFW);
        connect(&m_answerTimer, &QTimer::timeout, this, &QuorvanWindow::requestTimeout,
                Qt::UniqueConnection);
    }
    m_answerTimerOnUpload = upload;
}

void QuorvanWindow::controlPosServiceForUpload(bool start)
{
    if (!controlPosService(start)) {
        const QString reason = m_sshTunnel.statusText();
        if (!reason.isEmpty())
            appendLine(firmwareForm()->FWResultLE, tr("Запись ПО в ККТ ... %1").arg(reason));
    }
}

void QuorvanWindow::restartPosServiceAfterUpload()
{
    if (!m_posServiceStopped)
        return;
    // Cleared before events are processed: a handler that runs in there and ends the upload again
    // would otherwise start the service twice.
    m_posServiceStopped = false;
    QApplication::processEvents();
    controlPosServiceForUpload(true);
}

void QuorvanWindow::endFirmwareUpload(bool completed)
{
    if (m_fwUploadState == FirmwareUploadState::Idle && !m_posServiceStopped)
        return;
    m_fwUploadState = FirmwareUploadState::Idle;
    restartPosServiceAfterUpload();
    firmwareForm()->FWInputGB->setEnabled(true);
    firmwareForm()->groupBox->setEnabled(true);
    setAnswerTimerOnUpload(false);
    if (!completed)
        markFirmwareProgressFailed();
}

void QuorvanWindow::uploadfwfile()
{
    const QString title = tr("Запись ПО в ККТ");
    QPlainTextEdit *out = firmwareForm()->FWResultLE;
    const QString cancelled = tr("Запись ПО в ККТ: операция отменена");
    flushFirmwareLines();
    out->clear();
    // The last transfer's bar is not this one's: empty until this one starts.
    firmwareForm()->FWProgressBar->reset();
    firmwareForm()->FWProgressBar->setFormat(tr("%v из %m частей"));
    // The file is checked before the question: nothing is asked about a file that cannot go.
    const QString path = firmwareForm()->FWFileLE->text();
    if (path.isEmpty()) {
        appendLine(out, tr("Укажите имя файла для записи ПО в ККТ."));
        return;
    }
    QFile file(path);
    if (!file.exists()) {
        appendLine(out, tr("Указанный файл не существует."));
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        appendLine(out, tr("Невозможно открыть указанный файл. (%1)").arg(file.errorString()));
        return;
    }
    // An empty file would leave the register without firmware.
    const QList<QByteArray> parts = readFirmwareParts(file);
    file.close();
    if (parts.value(0).isEmpty()) {
        appendLine(out, tr("Указанный файл пуст."));
        return;
    }

    appendLine(out, tr("Запись ПО в ККТ: запрос подтверждения"));
    if (showMessageBox(QMessageBox::Question, title,
                       tr("Вы уверены, что хотите выполнить обновление встроенного ПО ККТ?"),
                       QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes) {
        appendLine(out, cancelled);
        return;
    }
    appendLine(out, tr("Запись ПО в ККТ: начата"));
    m_fwUpload = FirmwareUpload(parts, QFileInfo(path).fileName());
    const QByteArray body = m_fwUpload.firstRequest().toByteArray();

    const bool pos = m_ui->kktConnectionModePPP_RadioButton->isChecked();
    const QString warning = pos
        ? tr("ВНИМАНИЕ!\nНа время обновления встроенного ПО ККТ кассовая программа будет "
             "принудительно остановлена.\nДля продолжения нажмите \"Ok\"")
        : tr("ВНИМАНИЕ!\nВо время обновления встроенного ПО ККТ остановите работу кассовой "
             "программы.\nДля продолжения нажмите \"Ok\"");
    if (showMessageBox(QMessageBox::Warning, title, warning, QMessageBox::Ok | QMessageBox::Cancel)
        != QMessageBox::Ok) {
        appendLine(out, cancelled);
        return;
    }
    if (pos) {
        m_posServiceStopped = true;
        controlPosServiceForUpload(false);
    }

    setAnswerTimerOnUpload(true);
    firmwareForm()->FWInputGB->setEnabled(false);
    firmwareForm()->groupBox->setEnabled(false);
    m_fwUploadState = FirmwareUploadState::Sending;
    startFirmwareProgress(m_fwUpload.partCount());

    m_log.info(QStringLiteral("[uploadfwfile] >> Send data: NONPRINTABLE"));
    QString error;
    if (!sendFirmwareRequest(EXTCMD_POS_FIRMWARE_UPLOAD, body, error, true)) {
        appendLine(out, tr("Запись ПО в ККТ...... %1").arg(error));
        endFirmwareUpload(false);
    }
    m_log.info(QStringLiteral("[uploadfwfile] >> Send result: %1").arg(error));
}

void QuorvanWindow::uploadFWFile(quint8 result, const QString &resultText, const QString &body)
{
    QPlainTextEdit *out = firmwareForm()->FWResultLE;
    if (m_timedOut) {
        // The upload already timed out; its late answer changes nothing.
        setAnswerTimerOnUpload(false);
        return;
    }
    if (m_fwUploadState != FirmwareUploadState::Sending) {
        m_log.info(QStringLiteral("[uploadFWFile] >> no upload in progress, answer ignored"));
        return;
    }
    if (result != 0) {
        appendLine(out, tr("\n* Ошибка записи ПО в ККТ *"));
        appendLine(out, resultText);
        endFirmwareUpload(false);
        return;
    }

    try {
        CUploader answer;
        answer.fromString(body);
        m_log.info(
            QStringLiteral("[uploadFWFile] >> UpFW data: UNPRINTABLE (size: %1)").arg(body.size()));
        int next = 0;
        const FirmwareUpload::Next step = m_fwUpload.afterAnswer(answer, &next);
        if (step == FirmwareUpload::Next::BadPartNumber) {
            appendLine(out, tr("\n* Ошибка записи ПО в ККТ *"));
            appendLine(out, m_fwUpload.badPartNumberText(answer));
            endFirmwareUpload(false);
            return;
        }
        showFirmwarePart(uploadFirmwareLines(answer), answer.m_partNumber + 1,
                         m_fwUpload.partCount());

        if (step == FirmwareUpload::Next::Complete) {
            appendLines(out, uploadFirmwareCompleteLines());
            m_fwUpload.clear();
            m_fwUploadState = FirmwareUploadState::Finishing;
            QApplication::processEvents();
            waitMs(m_fwCompletionWaitMs);
            restartPosServiceAfterUpload();
            const QString done = tr("Обновление встроенного ПО ККТ завершено");
            appendLine(out, tr("Запись ПО в ККТ ... %1").arg(done));
            showMessageBox(QMessageBox::Information, tr("Запись ПО в ККТ"), done, QMessageBox::Ok);
            endFirmwareUpload(true);
            return;
        }

        ZebArmRequest envelope;
        envelope.setCommandCode(EXTCMD_POS_FIRMWARE_UPLOAD);
        envelope.setBody(m_fwUpload.request(next, answer.m_fileName).toByteArray());
        const QByteArray request = envelope.toByteArray();
        m_log.info(QStringLiteral("[uploadFWFile] >> Send data: UNPRINTABLE (size: %1)")
                       .arg(request.size()));
        QString error;
        if (!kktSendRequest(request, error, false)) {
            appendLine(out, tr("Запись ПО в ККТ ... %1").arg(error));
            endFirmwareUpload(false);
        }
        m_log.info(QStringLiteral("[uploadFWFile] >> Send result: %1").arg(error));
    } catch (const std::exception &error) {
        appendLine(out, tr("Запись ПО в ККТ: в процессе обновления возникла критическая ошибка."));
        m_log.fatal(QStringLiteral("[uploadFWFile] >> uploadFWFile: %1").arg(errorText(error)));
        endFirmwareUpload(false);
    }
}

void QuorvanWindow::endFirmwareDownload(bool completed)
{
    m_fwDownload.stop();
    if (!completed)
        markFirmwareProgressFailed();
}

void QuorvanWindow::downloadfwfile()
{
    QPlainTextEdit *out = firmwareForm()->FWResultLE;
    if (m_fwDownload.isRunning()) {
        appendLine(out, tr("Чтение ПО из ККТ ... уже выполняется, дождитесь окончания"));
        return;
    }
    flushFirmwareLines();
    out->clear();
    appendLine(out, tr("Чтение ПО из ККТ ... Начато"));
    m_fwDownload.start();
    m_fwProgressTimer.stop();
    m_fwProgressShown.invalidate();
    firmwareForm()->FWProgressBar->setRange(0, 0);
    firmwareForm()->FWProgressBar->setFormat(tr("%v из %m частей"));

    ZebArmRequest envelope;
    envelope.setCommandCode(EXTCMD_POS_FIRMWARE_DOWNLOAD);
    envelope.setBody(FirmwareDownload::firstRequest().toByteArray());
    const QByteArray request = envelope.toByteArray();
    m_log.info(QStringLiteral("[downloadfwfile] >> Send data: %1").arg(QString::fromUtf8(request)));
    QString error;
    if (!kktSendRequest(request, error, true)) {
        appendLine(out, tr("Чтение ПО из ККТ...... %1").arg(error));
        endFirmwareDownload(false);
    }
    m_log.info(QStringLiteral("[downloadfwfile] >> Send result: %1").arg(error));
}

void QuorvanWindow::downloadFWFile(quint8 result, const QString &resultText, const QString &body)
{
    QPlainTextEdit *out = firmwareForm()->FWResultLE;
    if (!m_fwDownload.isRunning()) {
        m_log.info(QStringLiteral("[downloadFWFile] >> no download in progress, answer ignored"));
        return;
    }
    if (result != 0) {
        appendLine(out, tr("\n* Ошибка чтения ПО из ККТ *"));
        appendLine(out, resultText);
        endFirmwareDownload(false);
        return;
    }

    CUploader answer;
    try {
        answer.fromString(body);
    } catch (const std::exception &) {
        endFirmwareDownload(false);
        throw; // reported as a format error of the answer
    }
    m_log.info(QStringLiteral("[downloadFWFile] >> DwFW data received"));
    QString problem;
    const FirmwareDownload::Step step = m_fwDownload.accept(answer, &problem);
    if (step == FirmwareDownload::Step::BadPart) {
        appendLine(out, tr("\n* Ошибка чтения ПО из ККТ *"));
        appendLine(out, tr("Чтение ПО из ККТ ... %1; файл не сохранён").arg(problem));
        endFirmwareDownload(false);
        return;
    }
    showFirmwarePart(downloadFirmwareLines(answer), answer.m_partNumber + 1, answer.m_partsCounter);

    if (step == FirmwareDownload::Step::Complete) {
        appendLine(out, tr("Чтение ПО из ККТ ... завершено"));
        endFirmwareDownload(true);
        saveFWFile();
        return;
    }

    ZebArmRequest envelope;
    envelope.setCommandCode(EXTCMD_POS_FIRMWARE_DOWNLOAD);
    envelope.setBody(FirmwareDownload::nextRequest(answer).toByteArray());
    const QByteArray request = envelope.toByteArray();
    m_log.info(QStringLiteral("[downloadFWFile] >> Send data: %1").arg(QString::fromUtf8(request)));
    QString error;
    if (!kktSendRequest(request, error, true)) {
        appendLine(out, tr("Чтение ПО из ККТ ... %1").arg(error));
        endFirmwareDownload(false);
    }
    m_log.info(QStringLiteral("[downloadFWFile] >> Send result: %1").arg(error));
}

void QuorvanWindow::saveFWFile()
{
    const QString proposed = programDataDirectory() + QDir::separator() + QStringLiteral("rarud");
    const QString path
        = runFileDialog(this, true, tr("Сохранение файла прошивки"), proposed, QString());
    if (path.isEmpty())
        return;

    // Written beside the target and renamed over it at the end: a failed write leaves the
    // previous file as it was.
    const QByteArray image = m_fwDownload.image();
    WholeFile file(path);
    if (!file.open() || !file.write(image) || !file.commit()) {
        appendLine(firmwareForm()->FWResultLE,
                   tr("Чтение ПО из ККТ ... файл %1 не сохранён: %2")
                       .arg(QDir::toNativeSeparators(path), file.errorString()));
        return;
    }
    m_fwDownload = FirmwareDownload();
    appendLine(firmwareForm()->FWResultLE,
               tr("Чтение ПО из ККТ ... сохранено в файл %1 (%2 байт)")
                   .arg(QDir::toNativeSeparators(path))
                   .arg(image.size()));
}
