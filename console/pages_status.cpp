// Status and counters pages of the "Базовые" tab.
#include "quorvanwindow.h"
#include "ui_quorvanwindow.h"

#include "cgetstatus.h"
#include "ckktcounters.h"
#include "commandcodes.h"

#include <QScrollBar>

using namespace ofdfnarm;

namespace {

const QString kDateTimeFormat = QStringLiteral("dd/MM/yyyy hh:mm:ss");

QString yesNo(bool flag)
{
    return flag ? QObject::tr("да") : QObject::tr("нет");
}

QString lifePhaseText(int phase)
{
    switch (phase) {
    case 0:
        return QObject::tr("Настройка(0)");
    case 1:
        return QObject::tr("Готовность к фискализации(1)");
    case 3:
        return QObject::tr("Фискальный режим(3)");
    case 7:
        return QObject::tr("Постфискальный режим, идет передача ФД в ОФД(7)");
    case 15:
        return QObject::tr("Чтение данных из Архива ФН(15)");
    default:
        return QString::number(phase);
    }
}

QString shiftStateText(int state)
{
    switch (state) {
    case 0:
        return QObject::tr("Закрыта(0)");
    case 1:
        return QObject::tr("Открыта(1)");
    default:
        return QString::number(state);
    }
}

QStringList statusLines(const CGetStatus &status)
{
    const CFNStatus &fn = *status.m_fnStatus;
    const COFDStatus &ofd = *status.m_ofdStatus;
    const auto bit = [&ofd](int n) { return ((ofd.m_exchangeStatus >> n) & 1) != 0; };

    QStringList lines;
    lines << QObject::tr("--- Статус ККТ ---")
          << QObject::tr("  Версия встроенного ПО ККТ:    %1").arg(status.m_kktFwVersion)
          << QObject::tr("** Сеть **");
    for (const QString &part :
         status.m_networkInterface.split(QLatin1Char(','), Qt::SkipEmptyParts))
        lines << QStringLiteral("    ") + part;
    QString bits;
    for (int n = 0; n < 6; ++n)
        bits += bit(n) ? QLatin1Char('1') : QLatin1Char('0');
    lines << QObject::tr("** ОФД **")
          << QObject::tr("    Статус обмена с ОФД (%1%2%3%4%5%6):")
                 .arg(bits[0])
                 .arg(bits[1])
                 .arg(bits[2])
                 .arg(bits[3])
                 .arg(bits[4])
                 .arg(bits[5])
          << QObject::tr("        Транспортное соединение установлено - %1").arg(yesNo(bit(0)))
          << QObject::tr("        Есть сообщение для передачи в ОФД - %1").arg(yesNo(bit(1)))
          << QObject::tr("        Ожидание ответного сообщения(квитанции) от ОФД - %1")
                 .arg(yesNo(bit(2)))
          << QObject::tr("        Есть команда от ОФД - %1").arg(yesNo(bit(3)))
          << QObject::tr("        Изменились настройки соединения с ОФД - %1").arg(yesNo(bit(4)))
          << QObject::tr("        Ожидание ответа на команду от ОФД - %1").arg(yesNo(bit(5)))
          << QObject::tr("    Начато чтение сообщения ОФД: %1").arg(int(ofd.m_messageReadStarted))
          << QObject::tr("    Длина очереди неотправленных документов: %1").arg(ofd.m_queueLength)
          << QObject::tr("    Номер первого неотправленного документа: %1")
                 .arg(ofd.m_firstQueueDocNumber)
          << QObject::tr("    Время первого неотправленного документа: %1")
                 .arg(ofd.m_firstQueueDocDateTime.toString(kDateTimeFormat))
          << QObject::tr("** ФН **")
          << QObject::tr("    Состояние фазы жизни: %1").arg(lifePhaseText(fn.m_lifePhase))
          << QObject::tr("    Тип текущего документа: %1").arg(int(fn.m_currentDocType))
          << QObject::tr("    Наличие данных текущего документа: %1").arg(int(fn.m_currentDocData))
          << QObject::tr("    Состояние смены: %1").arg(shiftStateText(fn.m_shiftState))
          << QObject::tr("    Требуется замена ФН: %1").arg(yesNo(fn.m_statusNeedChange))
          << QObject::tr("    Заканчивается ресурс ФН: %1").arg(yesNo(fn.m_statusEndingResource))
          << QObject::tr("    ФН переполнен: %1").arg(yesNo(fn.m_statusOverflow))
          << QObject::tr("   Превышено время ожидания ответа ОФД: %1")
                 .arg(yesNo(fn.m_statusOverdueSending))
          << QObject::tr("    Дата и время текущего документа: %1")
                 .arg(fn.m_lastDocDateTime.toString(kDateTimeFormat))
          << QObject::tr("    Номер ФН: %1").arg(fn.m_factoryNum)
          << QObject::tr("    Номер последнего ФД: %1").arg(fn.m_lastDocNumber)
          << QObject::tr("    Срок действия ФН: %1")
                 .arg(fn.m_expirationDate.toString(kDateTimeFormat))
          << QObject::tr("    Версия ФН: %1").arg(fn.m_fwVersion) << QObject::tr("** Принтер **")
          << QObject::tr("    Ширина ленты печатающего устройства (в символах): %1")
                 .arg(int(status.m_paperWidth));
    return lines;
}

QStringList countersLines(const CKktCounters &c)
{
    const auto amount = [](const CMoney &money) { return money.toString(); };
    return {
        QObject::tr("\nНарастающий итог на начало смены: %1")
            .arg(amount(c.m_shiftStartCumulativeTotal)),
        QObject::tr("\nКол-во чеков продаж за смену: %1").arg(c.m_shiftReceiptCountSale),
        QObject::tr("Кол-во чеков возврата за смену: %1").arg(c.m_shiftReceiptCountReturn),
        QObject::tr("\nНаличные: "),
        QObject::tr("Cумма в денежном яшике на начало смены: %1")
            .arg(amount(c.m_shiftStartCashDrawerSumCash)),
        QObject::tr("Кол-во продаж наличными: %1").arg(c.m_shiftCashCountSale),
        QObject::tr("Cумма продаж наличными: %1").arg(amount(c.m_shiftSumCashSale)),
        QObject::tr("Кол-во возвратов наличными: %1").arg(c.m_shiftCashCountReturn),
        QObject::tr("Cумма возвратов наличными: %1").arg(amount(c.m_shiftSumCashReturn)),
        QObject::tr("Кол-во внесений: %1").arg(c.m_shiftIncomeCount),
        QObject::tr("Cумма внесений: %1").arg(amount(c.m_shiftIncomeSumCash)),
        QObject::tr("Кол-во изъятий: %1").arg(c.m_shiftOutcomeCount),
        QObject::tr("Cумма изъятий: %1").arg(amount(c.m_shiftOutcomeSumCash)),
        QObject::tr("Cумма в денежном яшике: %1").arg(amount(c.m_cashDrawerSumCash)),
        QObject::tr("\n Электронные: "),
        QObject::tr("Кол-во продаж электронными: %1").arg(c.m_shiftCashlessCountSale),
        QObject::tr("Cумма продаж электронными: %1").arg(amount(c.m_shiftSumCashlessSale)),
        QObject::tr("Кол-во возвратов электронными: %1").arg(c.m_shiftCashlessCountReturn),
        QObject::tr("Cумма возвратов электронными: %1").arg(amount(c.m_shiftSumCashlessReturn)),
        QObject::tr("\n Предварительная оплата (аванс) "),
        QObject::tr("Кол-во продаж предоплатой: %1").arg(c.m_shiftPrepayCountSale),
        QObject::tr("Cумма продаж предоплатой: %1").arg(amount(c.m_shiftSumPrepaySale)),
        QObject::tr("Кол-во возвратов предоплатой: %1").arg(c.m_shiftPrepayCountReturn),
        QObject::tr("Cумма возвратов предоплатой: %1").arg(amount(c.m_shiftSumPrepayReturn)),
        QObject::tr("\n Последующая оплата (кредит): "),
        QObject::tr("Кол-во продаж постоплатой: %1").arg(c.m_shiftPostpayCountSale),
        QObject::tr("Cумма продаж постоплатой: %1").arg(amount(c.m_shiftSumPostpaySale)),
        QObject::tr("Кол-во возвратов постоплатой: %1").arg(c.m_shiftPostpayCountReturn),
        QObject::tr("Cумма возвратов постоплатой: %1").arg(amount(c.m_shiftSumPostpayReturn)),
        QObject::tr("\n Иная форма оплаты: "),
        QObject::tr("Кол-во продаж иной формой оплаты: %1").arg(c.m_shiftOncomingCountSale),
        QObject::tr("Cумма продаж иной формой оплаты: %1").arg(amount(c.m_shiftSumOncomingSale)),
        QObject::tr("Кол-во возвратов иной формой оплаты: %1").arg(c.m_shiftOncomingCountReturn),
        QObject::tr("Cумма возвратов иной формой оплаты: %1")
            .arg(amount(c.m_shiftSumOncomingReturn)),
        QObject::tr("\nНарастающий итог:  %1").arg(amount(c.m_cumulativeTotal)),
        QObject::tr("Нарастающий итог наличными: %1").arg(amount(c.m_cumulativeTotalCash)),
        QObject::tr("Нарастающий итог электронными: %1").arg(amount(c.m_cumulativeTotalCashless)),
        QObject::tr("Нарастающий итог предварительной оплатой (авансом): %1")
            .arg(amount(c.m_cumulativeTotalPrepay)),
        QObject::tr("Нарастающий итог последующей оплатой (кредитом): %1")
            .arg(amount(c.m_cumulativeTotalPostpay)),
        QObject::tr("Нарастающий итог иной формой оплаты: %1")
            .arg(amount(c.m_cumulativeTotalOncoming)),
    };
}

} // namespace

void QuorvanWindow::slot_kktRequestGetStatus()
{
    m_log.info(QStringLiteral("-- QuorvanWindow::slot_kktRequestGetStatus() begin"));
    QPlainTextEdit *out = m_ui->kktGetStatusProtocol_PlainTextEdit;
    out->clear();
    appendLine(out, tr("POS=>KKT - запрос статуса ..."));
    QString error;
    if (!kktRequestGetStatus(error, out))
        appendLine(out, tr("POS=>KKT - ошибка отправки запроса статуса: %1").arg(error));
    m_log.info(QStringLiteral("-- QuorvanWindow::slot_kktRequestGetStatus() end"));
}

void QuorvanWindow::processKKTResponseGetStatus(quint8 result, const QString &resultText,
                                                const QString &body)
{
    QPlainTextEdit *out = m_ui->kktGetStatusProtocol_PlainTextEdit;
    const PageResponse page {out,
                             tr("\n* Ошибка при получении статуса *"),
                             QStringLiteral("processKKTResponseGetStatus"),
                             QStringLiteral("Status"),
                             tr("KKT=>POS - статус получен"),
                             true};
    const bool shown = showPageResponse(page, result, resultText, body, [](const QString &text) {
        CGetStatus status;
        status.fromString(text);
        return statusLines(status);
    });
    if (!shown)
        return;
    out->verticalScrollBar()->setValue(0);
    m_log.info(QStringLiteral("--- QuorvanWindow::processKKTResponseGetStatus() end"));
}

void QuorvanWindow::get_kkt_counters()
{
    runPageRequest({m_ui->KKTCountersResultLE, tr("Получение счетчиков ККТ..."),
                    QStringLiteral("getKktCounters"), EXTCMD_POS_GET_KKT_COUNTERS, QByteArray()});
}

void QuorvanWindow::getKktCountersResp(quint8 result, const QString &resultText,
                                       const QString &body)
{
    const PageResponse page {m_ui->KKTCountersResultLE,
                             tr("\n* Ошибка при получении счетчиков ККТ *"),
                             QStringLiteral("getKktCountersResp"),
                             QStringLiteral("Counters"),
                             tr("\n* Счетчики ККТ *"),
                             false};
    showPageResponse(page, result, resultText, body, [](const QString &text) {
        CKktCounters counters(10, 7);
        counters.parseAnswer(text);
        return countersLines(counters);
    });
}
