/*
 * Formats firmware transfer progress as ready-to-show lines. The upload and download functions
 * read the part counters from a CUploader, while the completion lines are fixed text that needs no
 * answer object.
 */
#include "answerlines_firmware.h"

#include "cuploader.h"

#include <QCoreApplication>

namespace ofdfnarm {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("QuorvanWindow", text);
}

} // namespace

QStringList uploadFirmwareLines(const CUploader &answer)
{
    // The stored part number is raised by one for display: m_partNumber 0 with m_partsCounter 10
    // reads "отправлено 1 из 10".
    return {tr("Запись ПО в ККТ ... (отправлено %1 из %2 частей)")
                .arg(answer.m_partNumber + 1)
                .arg(answer.m_partsCounter)};
}

QStringList uploadFirmwareCompleteLines()
{
    return {tr("Запись ПО в ККТ ... передача завершена"),
            tr("Запись ПО в ККТ ... выполняется перезагрузка ККТ"),
            tr("Запись ПО в ККТ ... ожидайте сообщение об окончании операции (минимум 30 сек)")};
}

QStringList downloadFirmwareLines(const CUploader &answer)
{
    return {tr("Чтение ПО из ККТ ... (принято %1 из %2 частей)")
                .arg(answer.m_partNumber + 1)
                .arg(answer.m_partsCounter)};
}

} // namespace ofdfnarm
