/*
 * Formats the KKT status, its counters and its requisites for display, and extracts the eth0
 * addresses from the network interface text. statusAnswerLines walks through the device, network,
 * OFD, FN and printer sections in display order and ends with the common closing line; the
 * counters and requisites lists have none. Private helpers turn phases, shift states and flags
 * into words. eth0Address works on a comma-separated interface string and returns its findings
 * with notes instead of writing to a log, so the caller decides what to do with them. No state is
 * kept between calls.
 */
#include "answerlines_status.h"

#include "answerlines.h"

#include "cgetstatus.h"
#include "ckktcounters.h"

#include <QCoreApplication>

namespace ofdfnarm {

namespace {

// The literals are lookup keys in the "AnswerLines" context. Correcting even one letter or space
// in a literal detaches its existing translation, so the catalogue has to change along with it.
QString tr(const char *text)
{
    return QCoreApplication::translate("AnswerLines", text);
}

const QString kShownDateTimeFormat = QStringLiteral("dd/MM/yyyy hh:mm:ss");

QString yesNo(bool flag)
{
    return flag ? tr("да") : tr("нет");
}

// Known phases carry their number in brackets; any other value is shown as the bare number, so
// phase 2 prints "2" and is not lost. shiftStateText follows the same rule.
QString lifePhaseText(int phase)
{
    switch (phase) {
    case 0:
        return tr("Настройка(0)");
    case 1:
        return tr("Готовность к фискализации(1)");
    case 3:
        return tr("Фискальный режим(3)");
    case 7:
        return tr("Постфискальный режим, идет передача ФД в ОФД(7)");
    case 15:
        return tr("Чтение данных из Архива ФН(15)");
    default:
        return QString::number(phase);
    }
}

QString shiftStateText(int state)
{
    switch (state) {
    case 0:
        return tr("Закрыта(0)");
    case 1:
        return tr("Открыта(1)");
    default:
        return QString::number(state);
    }
}

} // namespace

QString statusErrorHeader()
{
    return tr("\n* Ошибка при получении статуса *");
}

QString countersErrorHeader()
{
    return tr("\n* Ошибка при получении счетчиков ККТ *");
}

QStringList statusAnswerLines(const CGetStatus &status)
{
    // Both parts are dereferenced without a test, so the status must arrive with m_fnStatus and
    // m_ofdStatus set.
    const CFNStatus &fn = *status.m_fnStatus;
    const COFDStatus &ofd = *status.m_ofdStatus;
    // Reads one flag of the exchange status, counting from the lowest bit; the digit string and
    // the yes/no lines below both use it, so they cannot disagree.
    const auto bit = [&ofd](int n) { return ((ofd.m_exchangeStatus >> n) & 1) != 0; };

    QStringList lines;
    lines << tr("KKT=>POS - статус получен") << tr("--- Статус ККТ ---")
          << tr("  Версия встроенного ПО ККТ:    %1").arg(status.m_kktFwVersion)
          << tr("** Сеть **");
    // Empty pieces are skipped, so doubled or trailing commas produce no blank lines, and an empty
    // string leaves the network heading alone.
    for (const QString &part :
         status.m_networkInterface.split(QLatin1Char(','), Qt::SkipEmptyParts))
        lines << QStringLiteral("    ") + part;
    QString bits;
    // Digits are added from bit 0 upwards, the reverse of usual binary notation. An exchange
    // status of 3 gives "110000", and the lines below then answer "да" for the connection and the
    // pending message. The loop must produce six characters, because bits[0] to bits[5] are read
    // next.
    for (int n = 0; n < 6; ++n)
        bits += bit(n) ? QLatin1Char('1') : QLatin1Char('0');
    // The int() casts in this chain make small integer or flag fields print as numbers, not as
    // characters. The date fields come out empty if Qt holds an invalid date.
    lines << tr("** ОФД **")
          << tr("    Статус обмена с ОФД (%1%2%3%4%5%6):")
                 .arg(bits[0])
                 .arg(bits[1])
                 .arg(bits[2])
                 .arg(bits[3])
                 .arg(bits[4])
                 .arg(bits[5])
          << tr("        Транспортное соединение установлено - %1").arg(yesNo(bit(0)))
          << tr("        Есть сообщение для передачи в ОФД - %1").arg(yesNo(bit(1)))
          << tr("        Ожидание ответного сообщения(квитанции) от ОФД - %1").arg(yesNo(bit(2)))
          << tr("        Есть команда от ОФД - %1").arg(yesNo(bit(3)))
          << tr("        Изменились настройки соединения с ОФД - %1").arg(yesNo(bit(4)))
          << tr("        Ожидание ответа на команду от ОФД - %1").arg(yesNo(bit(5)))
          << tr("    Начато чтение сообщения ОФД: %1").arg(int(ofd.m_messageReadStarted))
          << tr("    Длина очереди неотправленных документов: %1").arg(ofd.m_queueLength)
          << tr("    Номер первого неотправленного документа: %1").arg(ofd.m_firstQueueDocNumber)
          << tr("    Время первого неотправленного документа: %1")
                 .arg(ofd.m_firstQueueDocDateTime.toString(kShownDateTimeFormat))
          << tr("** ФН **") << tr("    Состояние фазы жизни: %1").arg(lifePhaseText(fn.m_lifePhase))
          << tr("    Тип текущего документа: %1").arg(int(fn.m_currentDocType))
          << tr("    Наличие данных текущего документа: %1").arg(int(fn.m_currentDocData))
          << tr("    Состояние смены: %1").arg(shiftStateText(fn.m_shiftState))
          << tr("    Требуется замена ФН: %1").arg(yesNo(fn.m_statusNeedChange))
          << tr("    Заканчивается ресурс ФН: %1").arg(yesNo(fn.m_statusEndingResource))
          << tr("    ФН переполнен: %1").arg(yesNo(fn.m_statusOverflow))
          << tr("   Превышено время ожидания ответа ОФД: %1").arg(yesNo(fn.m_statusOverdueSending))
          << tr("    Дата и время текущего документа: %1")
                 .arg(fn.m_lastDocDateTime.toString(kShownDateTimeFormat))
          << tr("    Номер ФН: %1").arg(fn.m_factoryNum)
          << tr("    Номер последнего ФД: %1").arg(fn.m_lastDocNumber)
          << tr("    Срок действия ФН: %1").arg(fn.m_expirationDate.toString(kShownDateTimeFormat))
          << tr("    Версия ФН: %1").arg(fn.m_fwVersion) << tr("** Принтер **")
          << tr("    Ширина ленты печатающего устройства (в символах): %1")
                 .arg(int(status.m_paperWidth));
    lines << answerEndLine();
    return lines;
}

// Lists the shift's figures first, grouped by form of payment, then the cumulative totals. Counts
// are inserted as plain numbers and sums pass through amount(), so a new sum needs that call too.
// Leading line breaks in some texts separate the groups, which means the list has fewer elements
// than printed lines.
QStringList countersAnswerLines(const CKktCounters &c)
{
    const auto amount = [](const CMoney &money) { return money.toString(); };
    return {
        tr("\n* Счетчики ККТ *"),
        tr("\nНарастающий итог на начало смены: %1").arg(amount(c.m_shiftStartCumulativeTotal)),
        tr("\nКол-во чеков продаж за смену: %1").arg(c.m_shiftReceiptCountSale),
        tr("Кол-во чеков возврата за смену: %1").arg(c.m_shiftReceiptCountReturn),
        tr("\nНаличные: "),
        tr("Cумма в денежном яшике на начало смены: %1")
            .arg(amount(c.m_shiftStartCashDrawerSumCash)),
        tr("Кол-во продаж наличными: %1").arg(c.m_shiftCashCountSale),
        tr("Cумма продаж наличными: %1").arg(amount(c.m_shiftSumCashSale)),
        tr("Кол-во возвратов наличными: %1").arg(c.m_shiftCashCountReturn),
        tr("Cумма возвратов наличными: %1").arg(amount(c.m_shiftSumCashReturn)),
        tr("Кол-во внесений: %1").arg(c.m_shiftIncomeCount),
        tr("Cумма внесений: %1").arg(amount(c.m_shiftIncomeSumCash)),
        tr("Кол-во изъятий: %1").arg(c.m_shiftOutcomeCount),
        tr("Cумма изъятий: %1").arg(amount(c.m_shiftOutcomeSumCash)),
        tr("Cумма в денежном яшике: %1").arg(amount(c.m_cashDrawerSumCash)),
        tr("\n Электронные: "),
        tr("Кол-во продаж электронными: %1").arg(c.m_shiftCashlessCountSale),
        tr("Cумма продаж электронными: %1").arg(amount(c.m_shiftSumCashlessSale)),
        tr("Кол-во возвратов электронными: %1").arg(c.m_shiftCashlessCountReturn),
        tr("Cумма возвратов электронными: %1").arg(amount(c.m_shiftSumCashlessReturn)),
        tr("\n Предварительная оплата (аванс) "),
        tr("Кол-во продаж предоплатой: %1").arg(c.m_shiftPrepayCountSale),
        tr("Cумма продаж предоплатой: %1").arg(amount(c.m_shiftSumPrepaySale)),
        tr("Кол-во возвратов предоплатой: %1").arg(c.m_shiftPrepayCountReturn),
        tr("Cумма возвратов предоплатой: %1").arg(amount(c.m_shiftSumPrepayReturn)),
        tr("\n Последующая оплата (кредит): "),
        tr("Кол-во продаж постоплатой: %1").arg(c.m_shiftPostpayCountSale),
        tr("Cумма продаж постоплатой: %1").arg(amount(c.m_shiftSumPostpaySale)),
        tr("Кол-во возвратов постоплатой: %1").arg(c.m_shiftPostpayCountReturn),
        tr("Cумма возвратов постоплатой: %1").arg(amount(c.m_shiftSumPostpayReturn)),
        tr("\n Иная форма оплаты: "),
        tr("Кол-во продаж иной формой оплаты: %1").arg(c.m_shiftOncomingCountSale),
        tr("Cумма продаж иной формой оплаты: %1").arg(amount(c.m_shiftSumOncomingSale)),
        tr("Кол-во возвратов иной формой оплаты: %1").arg(c.m_shiftOncomingCountReturn),
        tr("Cумма возвратов иной формой оплаты: %1").arg(amount(c.m_shiftSumOncomingReturn)),
        tr("\nНарастающий итог:  %1").arg(amount(c.m_cumulativeTotal)),
        tr("Нарастающий итог наличными: %1").arg(amount(c.m_cumulativeTotalCash)),
        tr("Нарастающий итог электронными: %1").arg(amount(c.m_cumulativeTotalCashless)),
        tr("Нарастающий итог предварительной оплатой (авансом): %1")
            .arg(amount(c.m_cumulativeTotalPrepay)),
        tr("Нарастающий итог последующей оплатой (кредитом): %1")
            .arg(amount(c.m_cumulativeTotalPostpay)),
        tr("Нарастающий итог иной формой оплаты: %1").arg(amount(c.m_cumulativeTotalOncoming)),
    };
}

Eth0Address eth0Address(const QString &networkInterface)
{
    Eth0Address address;
    const QStringList interfaces = networkInterface.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &part : interfaces) {
        if (!part.contains(QLatin1String("eth0")))
            continue;
        address.notes << QStringLiteral("Found eth0 interface string \"%1\"").arg(part);
        const QStringList words = part.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // More than three words is treated as an unknown layout: a note is added and neither
        // address is taken from this part.
        if (words.size() > 3) {
            address.notes
                << QStringLiteral("Unexpected eth0 interface string format \"%1\"").arg(part);
        } else if (words.size() >= 2) {
            // Exactly one equals sign is required. A word with none or several leaves mac as it
            // was, and no further note is added; the ip word is handled the same way.
            const QStringList mac = words[1].split(QLatin1Char('='));
            if (mac.size() == 2)
                address.mac = mac[1];
            // The third word is optional, so an interface that lists only its MAC is accepted and
            // sets no IP here.
            if (words.size() == 3) {
                const QStringList ip = words[2].split(QLatin1Char('='));
                if (ip.size() == 2)
                    address.ip = ip[1];
            }
        } else {
            // Reached with a single word, since a part containing "eth0" has at least one.
            address.notes
                << QStringLiteral("Failed to split eth0 interface string \"%1\"").arg(part);
        }
    }
    return address;
}

// Fields are printed as given, so one left empty, such as eth0Ip when no address was found, still
// keeps its label. The padding after the labels aligns the values in a fixed-width font.
QStringList requisitesLines(const KktRequisites &r)
{
    return {
        tr("Реквизиты ККТ"),
        tr("  ККТ модель:          %1").arg(r.modelName),
        tr("  ККТ версия ПО:       %1").arg(r.fwVersion),
        tr("  ККТ заводской номер: %1").arg(r.factoryNumber),
        tr("  ККТ eth0 MAC:        %1").arg(r.eth0Mac),
        tr("  ККТ eth0 IP:         %1").arg(r.eth0Ip),
        tr("  ФН заводской номер:  %1").arg(r.fnFactoryNumber),
        tr("  ФН версия ПО:        %1").arg(r.fnFwVersion),
    };
}

} // namespace ofdfnarm
