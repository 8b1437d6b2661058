/*
 * Builds the JSON documents the program prints from answer fields that arrive as strings.
 * typedBody and typedValue call each other to walk nested objects and arrays; at each leaf kindOf
 * picks a type by field name and typed converts the text. document() stamps an object with the
 * format version and the command, and errorDocument() goes through it as well. The command is
 * process-wide state, so setCommand has to run before the first document that should name it.
 */
#include "jsonoutput.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QSet>

namespace jsonoutput {

namespace {

enum class Kind { Text, Integer, Number, Flag, Time };

// The answer fields that are not text, by their XML names (misspellings as the register
// sends them).
Kind kindOf(const QString &name)
{
    // Built once, on the first call. Lookup is exact and case-sensitive, so the register's own
    // spelling has to be kept: correcting "OFDQueueLegth" here would turn that field back into a
    // string.
    static const QSet<QString> integers = {
        // status
        "LastDocNumber", "LifePhase", "ShiftState", "CurrentDocType", "LastCommand",
        "LastCommandExecTime", "LastCommandStatus", "ExchangeStatus", "FirstQueueDocNumber",
        "QueueLength", "PaperWidth",
        // documents and reports
        "FiscalDocNumber", "FiscalSign", "ShiftNumber", "MoneyOperationType", "FiscalDocCount",
        "OFDQueueLegth", "ReceiptsCount", "OFDFirstQueueDocNumber",
        // counters
        "ShiftCashCountReturn", "ShiftCashCountSale", "ShiftCashlessCountReturn",
        "ShiftCashlessCountSale", "ShiftIncomeCount", "ShiftOncomingCountReturn",
        "ShiftOncomingCountSale", "ShiftOutcomeCount", "ShiftPostpayCountReturn",
        "ShiftPostpayCountSale", "ShiftPrepayCountReturn", "ShiftPrepayCountSale",
        "ShiftReceiptCountReturn", "ShiftReceiptCountSale",
        // receipts, corrections, registration
        "ReceiptNumber", "ReceiptType", "TaxSystem", "PaymentType", "TaxType", "PosNum",
        "PosShiftNum", "PosReceiptNum", "Reason", "TaxingScheme", "OFDPort", "RegistrationNum"};
    static const QSet<QString> numbers = {
        "CashSumm", "CashDrawerSumCash", "CumulativeTotal", "CumulativeTotalCash",
        "CumulativeTotalCashless", "CumulativeTotalOncoming", "CumulativeTotalPostpay",
        "CumulativeTotalPrepay", "ShiftIncomeSumCash", "ShiftOutcomeSumCash",
        "ShiftStartCashDrawerSumCash", "ShiftStartCumulativeTotal", "ShiftSumCashReturn",
        "ShiftSumCashSale", "ShiftSumCashlessReturn", "ShiftSumCashlessSale",
        "ShiftSumOncomingReturn", "ShiftSumOncomingSale", "ShiftSumPostpayReturn",
        "ShiftSumPostpaySale", "ShiftSumPrepayReturn", "ShiftSumPrepaySale",
        // receipts and corrections
        "Total", "NonCashSumm", "PrepaymentSumm", "PostpaymentSumm", "OncomingSumm", "Price",
        "PriceWithDiscount", "Quantity", "ItemTotal", "Tax", "Value", "nds18", "nds10", "nds00",
        "ndsNo", "nds18_118", "nds10_110"};
    static const QSet<QString> flags = {
        "StatusEndingResource", "StatusNeedChange", "StatusOverdueSending", "StatusOverflow",
        "MessageReadStarted", "FNExhausted", "FNNeedChange", "FNOwerflow", "OFDLongWait",
        "AutonomousMode", "Service", "Encription", "InternetMode", "IsOpen"};
    // Two spellings of the first queued document's time are listed, differing in one letter's
    // case, because the lookup does not fold case.
    static const QSet<QString> times = {"DateTime", "LastDocDateTime", "FirstQueueDocDateTime",
                                        "OFDFirstQueueDocDateTime", "OFDfirstQueueDocDateTime",
                                        "ExpirationDate", "OFDConfirmationDateTime"};
    if (integers.contains(name))
        return Kind::Integer;
    if (numbers.contains(name))
        return Kind::Number;
    if (flags.contains(name))
        return Kind::Flag;
    if (times.contains(name))
        return Kind::Time;
    return Kind::Text;
}

// A value that does not read as its kind stays the register's text.
QJsonValue typed(Kind kind, const QString &text)
{
    // Text leaves before the trimming and the null check, so an empty text field stays "" with its
    // blanks untouched, while an empty field of another kind becomes null.
    if (kind == Kind::Text)
        return text;
    const QString value = text.trimmed();
    if (value.isEmpty())
        return QJsonValue::Null;
    bool ok = false;
    switch (kind) {
    case Kind::Integer: {
        const qint64 number = value.toLongLong(&ok);
        if (ok)
            return number;
        break;
    }
    case Kind::Number: {
        const double number = value.toDouble(&ok);
        if (ok)
            return number;
        break;
    }
    // Just these four spellings convert; a "2" or "True" is passed on as text.
    case Kind::Flag:
        if (value == QLatin1String("0") || value == QLatin1String("false"))
            return false;
        if (value == QLatin1String("1") || value == QLatin1String("true"))
            return true;
        break;
    case Kind::Time: {
        // The parsed time is local time, so isoTime adds the workstation's offset for that date,
        // not today's.
        const QDateTime time
            = QDateTime::fromString(value, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (time.isValid())
            return isoTime(time);
        break;
    }
    case Kind::Text:
        break;
    }
    // Gives back the text as received, not the trimmed copy, so a consumer has to expect a string
    // in a typed field.
    return text;
}

// Array items take the name of the field that holds the array, so a repeated count is typed like a
// single one; objects inside are typed by their own keys. A leaf must be a string, as toString()
// gives an empty text for other JSON types.
QJsonValue typedValue(const QString &name, const QJsonValue &value)
{
    if (value.isObject())
        return typedBody(value.toObject());
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue &item : value.toArray())
            array.append(typedValue(name, item));
        return array;
    }
    return typed(kindOf(name), value.toString());
}

} // namespace

QJsonObject typedBody(const QJsonObject &fields)
{
    QJsonObject object;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        object.insert(it.key(), typedValue(it.key(), it.value()));
    return object;
}

QString isoTime(const QDateTime &time)
{
    // The sign is written apart so that the division works on a positive number. An offset of
    // -12600 seconds gives 210 minutes, then 3 and 30, written "-03:30"; 10800 gives "+03:00".
    const int offset = time.offsetFromUtc();
    const int minutes = qAbs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"))
        + QStringLiteral("%1%2:%3")
              .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
              .arg(minutes / 60, 2, 10, QLatin1Char('0'))
              .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

namespace {

// A function-local static, created on first use, shared by setCommand() and document().
QString &commandName()
{
    static QString name;
    return name;
}

} // namespace

void setCommand(const QString &command)
{
    commandName() = command;
}

QJsonObject document(QJsonObject object)
{
    // insert() replaces a key of the same name, so these values win over the caller's.
    object.insert(QStringLiteral("format_version"), FormatVersion);
    if (!commandName().isEmpty())
        object.insert(QStringLiteral("command"), commandName());
    return object;
}

QJsonObject errorDocument(int code, const QString &source, const QString &description,
                          int exitStatus, int category)
{
    QJsonObject error {{"code", code},
                       {"source", source},
                       {"description", description},
                       {"exit_status", exitStatus}};
    // 0 is a valid category and is written; a negative value means there is none.
    if (category >= 0)
        error.insert(QStringLiteral("category"), category);
    return document({{"error", error}});
}

} // namespace jsonoutput
