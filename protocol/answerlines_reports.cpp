/*
 * Turns the answers of report, registration, FN close and clock commands into lists of display
 * lines. The functions for command answers pass a translated header and labelled values to
 * successBlock, while registrationParamsLines builds its list directly, with helpers that put tax
 * systems, reasons and flags into words. Nothing here tests whether a command succeeded, so the
 * caller has to settle that before asking for a success block. The functions only read their
 * arguments and keep no state between calls.
 */
#include "answerlines_reports.h"

#include "answerlines.h"

#include "cfnclose.h"
#include "cgetdatetime.h"
#include "cofdconfirmation.h"
#include "cregistration.h"
#include "cregistrationreport.h"
#include "csettlementreport.h"

#include <QCoreApplication>

namespace ofdfnarm {

namespace {

const QString kShownDate = QStringLiteral("dd-MM-yyyy");
const QString kShownDateTime = QStringLiteral("dd-MM-yyyy hh:mm");
// Used only for the registration parameters, which show dates with dots instead of dashes. Without
// an AM/PM marker Qt treats hh and HH alike, so both time formats are 24-hour.
const QString kRegistrationDate = QStringLiteral("dd.MM.yyyy HH:mm");

// The source text is the lookup key within the "ReportLines" context; rewording a literal makes
// its existing translation stop matching, and Qt then returns the literal itself.
QString tr(const char *text)
{
    return QCoreApplication::translate("ReportLines", text);
}

QString yesNo(bool flag)
{
    return flag ? tr("да") : tr("нет");
}

// Shared by FN close and registration so that both word the document number and sign identically;
// the settlement and registration reports use shorter labels of their own.
QStringList documentSignLines(quint32 number, quint32 sign)
{
    return {tr("Номер фискального документа: %1").arg(number),
            tr("Фискальный признак: %1").arg(sign)};
}

} // namespace

QStringList settlementReportLines(const CSettlementReport &report)
{
    return successBlock(
        tr("\n* Печать отчёта о состоянии расчетов успешна *"),
        {
            tr("Количество непереданных ФД: %1").arg(report.m_ofdQueueLegth),
            tr("Номер первого непереданного документа: %1").arg(report.m_ofdFirstQueueDocNumber),
            tr("Дата первого из непереданных ФД: %1")
                .arg(report.m_ofdFirstQueueDocDateTime.toString(kShownDate)),
            tr("Номер смены: %1").arg(report.m_shiftNumber),
            tr("Номер документа: %1").arg(report.m_fiscalDocNumber),
            tr("Фискальный признак: %1").arg(report.m_fiscalSign),
        });
}

QStringList ofdConfirmationLines(const COFDConfirmation &confirmation)
{
    return successBlock(
        tr("\n* Печать отчёта подтверждения оператора успешна *"),
        {
            tr("ИНН ОФД: %1").arg(confirmation.m_ofdInn),
            tr("Дата и время подтверждения: %1")
                .arg(confirmation.m_ofdConfirmationDateTime.toString(kShownDateTime)),
            tr("Фискальный признак оператора: %1").arg(confirmation.m_ofdConfirmation),
        });
}

QStringList registrationReportLines(const CRegistrationReport &report)
{
    return successBlock(tr("\n* Печать отчёта о регистрации успешна *"),
                        {
                            tr("Дата и время последней регистрации: %1")
                                .arg(report.m_dateTime.toString(kShownDateTime)),
                            tr("Номер документа: %1").arg(report.m_fiscalDocNumber),
                            tr("Фискальный признак: %1").arg(report.m_fiscalSign),
                        });
}

QStringList dateTimeLines(const CGetDateTime &clock)
{
    return successBlock(tr("\n* Чтение времени успешно *"),
                        {tr("Текущее время: %1").arg(clock.m_dateTime.toString(kShownDateTime))});
}

QStringList fnCloseLines(const CFNClose &answer)
{
    return successBlock(tr("\n* Закрытие ФН успешно *"),
                        documentSignLines(answer.m_fiscalDocNumber, answer.m_fiscalSign));
}

QStringList registrationResultLines(const CRegistration &answer)
{
    return successBlock(tr("\n* Регистрация успешна *"),
                        documentSignLines(answer.m_fiscalDocNumber, answer.m_fiscalSign));
}

QString kktNotRegisteredText()
{
    return tr("На данном ККТ не выполнялась процедура регистрации.");
}

QStringList taxSystemNames(quint8 taxingScheme)
{
    // The position in this array is the bit number, so entries must not be reordered.
    // QT_TRANSLATE_NOOP only marks the texts for extraction; the lookup happens in tr() on each
    // call, so a static array does not freeze the language. The macro's context has to equal the
    // one in tr(), or the names stay untranslated.
    static const char *const names[] = {
        QT_TRANSLATE_NOOP("ReportLines", "Общая"),
        QT_TRANSLATE_NOOP("ReportLines", "Упрощенная Доход"),
        QT_TRANSLATE_NOOP("ReportLines", "Упрощенная Доход минус Расход"),
        QT_TRANSLATE_NOOP("ReportLines", "Единый налог на вмененный доход"),
        QT_TRANSLATE_NOOP("ReportLines", "Единый сельскохозяйственный налог"),
        QT_TRANSLATE_NOOP("ReportLines", "Патентная система налогообложения"),
    };
    QStringList result;
    // The limit matches the six names, so bits 6 and 7 are ignored. A scheme of 5 has bits 0 and 2
    // set and gives "Общая" and "Упрощенная Доход минус Расход"; 0 gives an empty list.
    for (int bit = 0; bit < 6; ++bit) {
        if (taxingScheme & (1u << bit))
            result << tr(names[bit]);
    }
    return result;
}

QString registrationReasonText(int reason)
{
    switch (reason) {
    case 0:
        return tr("первичная регистрация");
    case 1:
        return tr("Замена ФН");
    case 2:
        return tr("Смена ОФД");
    case 3:
        return tr("Смена реквизитов пользователя");
    case 4:
        return tr("Смена настроек ККТ");
    default:
        return tr("Неизвестно");
    }
}

QStringList registrationParamsLines(const CRegistration &p)
{
    // Port 0 counts as not set and leaves the value blank instead of showing "0".
    const QString port = p.m_ofdPort != 0 ? QString::number(p.m_ofdPort) : QString();
    // For reason 0, the first registration, the date stays blank whatever m_dateTime holds; other
    // reasons show it, including ones registrationReasonText does not know.
    const QString date = p.m_reason != 0 ? p.m_dateTime.toString(kRegistrationDate) : QString();
    return {
        tr("\n* Параметры регистрации *"),
        tr("Дата последней регистрации/перерегистрации: %1").arg(date),
        tr("Причина последней регистрации/перерегистрации: %1")
            .arg(registrationReasonText(p.m_reason)),
        tr("Название Юр. лица: %1").arg(p.m_enterpriseName),
        tr("Физ. адрес: %1").arg(p.m_address),
        tr("ИНН: %1").arg(p.m_inn),
        tr("Регистрационный номер ККТ: %1").arg(p.m_kktRegistrationNumber),
        tr("Схема налогообложения: %1")
            .arg(taxSystemNames(p.m_taxingScheme).join(QStringLiteral("; "))),
        tr("Признак услуги: %1").arg(yesNo(p.m_service)),
        tr("Шифрование: %1").arg(yesNo(p.m_encription)),
        tr("Признак расчётов в интернете: %1").arg(yesNo(p.m_internetMode)),
        tr("Автономный режим: %1").arg(yesNo(p.m_autonomousMode)),
        tr("ИНН ОФД: %1").arg(p.m_ofdInn),
        tr("URL для проверки чека 1: %1").arg(p.m_checkUrl1),
        tr("URL для проверки чека 2: %1").arg(p.m_checkUrl2),
        tr("Хост или IP адрес ОФД: %1").arg(p.m_ofdHost),
        tr("TCP порт сервера ОФД: %1").arg(port),
    };
}

} // namespace ofdfnarm
