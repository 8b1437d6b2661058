/*
 * Formats the answers to cash operations as translated text lines for display. Each operation has
 * a pair of functions: one gives the header for an error, the other the lines for a success.
 * Receipts, corrections and shifts go through successBlock, which adds the header and the end
 * line; the cash movement and the X report return a single line without that end line.
 */
#include "answerlines_cash.h"

#include "answerlines.h"

#include "ccorrection.h"
#include "cmoneyoperation.h"
#include "creceipt.h"
#include "cshiftclose.h"
#include "cshiftopen.h"

#include <QCoreApplication>

namespace ofdfnarm {

namespace {

// Translations are found by this context together with the exact source text, so changing a
// literal passed here, even a line break in it, loses its translation.
QString tr(const char *text)
{
    return QCoreApplication::translate("CashAnswerLines", text);
}

// The four fiscal lines of a receipt or correction receipt.
template <class Answer> QStringList fiscalReceiptLines(const Answer &answer)
{
    // Fits any answer type that has these four members, so receipts and corrections print the same
    // lines.
    return {tr("Номер фискального документа: %1").arg(answer.m_fiscalDocNumber),
            tr("Фискальный признак: %1").arg(answer.m_fiscalSign),
            tr("Номер смены в ФН: %1").arg(answer.m_shiftNumber),
            tr("Номер чека в ФН: %1").arg(answer.m_receiptNumber)};
}

} // namespace

QString receiptErrorHeader()
{
    return tr("\n* Ошибка при регистрации чека *");
}

QStringList receiptLines(const CReceipt &answer)
{
    return successBlock(tr("\n* Регистрация чека успешна *"), fiscalReceiptLines(answer));
}

QString correctionErrorHeader()
{
    return tr("\n* Ошибка при регистрации чека коррекции *");
}

QStringList correctionLines(const CCorrection &answer)
{
    return successBlock(tr("\n* Регистрация чека коррекции успешна *"), fiscalReceiptLines(answer));
}

QString shiftOpenErrorHeader()
{
    return tr("\n* Ошибка открытия смены *");
}

QStringList shiftOpenLines(const CShiftOpen &answer)
{
    // The same labels as for a receipt, less the receipt number.
    return successBlock(tr("\n* Открытие смены успешно *"),
                        {tr("Номер фискального документа: %1").arg(answer.m_fiscalDocNumber),
                         tr("Фискальный признак: %1").arg(answer.m_fiscalSign),
                         tr("Номер смены в ФН: %1").arg(answer.m_shiftNumber)});
}

QString shiftCloseErrorHeader()
{
    return tr("\n* Ошибка закрытия смены *");
}

QStringList shiftCloseLines(const CShiftClose &answer)
{
    // The flags are cast to int so that they print as numbers, 1 for true. In the date format MM
    // is the month and mm the minutes: 5 March 2024, 14:07 prints as 05-03-2024 14:07. The shift
    // label differs slightly from the one used at opening, so it is a separate string to
    // translate.
    return successBlock(
        tr("\n* Закрытие смены успешно *"),
        {
            tr("Номер фискального документа: %1").arg(answer.m_fiscalDocNumber),
            tr("Фискальный признак: %1").arg(answer.m_fiscalSign),
            tr("Номер смены ФН: %1").arg(answer.m_shiftNumber),
            tr("Длина очереди ОФД: %1").arg(answer.m_ofdQueueLegth),
            tr("Дата первого неоправленного в ОФД документа: %1")
                .arg(
                    answer.m_ofdFirstQueueDocDateTime.toString(QStringLiteral("dd-MM-yyyy hh:mm"))),
            tr("Количество кассовых чеков за смену: %1").arg(answer.m_receiptsCount),
            tr("Количество фискальных документов за смену: %1").arg(answer.m_fiscalDocCount),
            tr("Признак превышения времени ожидания ответа ОФД: %1").arg(int(answer.m_ofdLongWait)),
            tr("Признак необходимости срочной замены ФН: %1").arg(int(answer.m_fnNeedChange)),
            tr("Признак переполнения памяти ФН: %1").arg(int(answer.m_fnOwerflow)),
            tr("Признак исчерпания ресурса ФН: %1").arg(int(answer.m_fnExhausted)),
        });
}

QString moneyOperationErrorHeader()
{
    return tr("\n* Ошибка при регистрации внесения/изъятия *");
}

QStringList moneyOperationLines(const CMoneyOperation &answer)
{
    // Stays empty for a type other than 1 or 2, and the line then has no operation word. Type 1
    // with an amount that prints as 500 gives "* Внесение денежных средств в сумме 500 выполнено
    // успешно. *".
    QString operation;
    if (answer.m_moneyOperationType == 1)
        operation = tr("Внесение");
    else if (answer.m_moneyOperationType == 2)
        operation = tr("Изъятие");
    // One multi-argument call: a "%N" inside the word or amount stays as it is.
    return {tr("* %1 денежных средств в сумме %2 выполнено успешно. *\n")
                .arg(operation, answer.m_cashSumm.toString())};
}

QString xReportErrorHeader()
{
    return tr("\n* Ошибка получения X-Отчёта *");
}

// Takes no answer object: the list holds just the success message.
QStringList xReportLines()
{
    return {tr("\n* X-Отчёт получен успешно *")};
}

} // namespace ofdfnarm
