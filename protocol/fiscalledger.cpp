#include "fiscalledger.h"

#include "ckktcounters.h"
#include "cmoney.h"
#include "commandcodes.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <exception>

namespace ofdfnarm {

namespace {

// An echoed element of a fiscal request and how its text is compared.
struct Echo
{
    const char *element;
    bool money;
};

QList<Echo> echoesOf(quint32 requestCode)
{
    switch (requestCode) {
    case EXTCMD_POS_MONEY_OPERATION:
        return {{"MoneyOperationType", false}, {"CashSumm", true}};
    case EXTCMD_POS_RECEIPT:
        return {{"ReceiptType", false}};
    default:
        return {};
    }
}

// The value of an element's text for comparing; false when it is not a number.
bool echoValue(const QString &text, bool money, qint64 *value)
{
    bool ok = false;
    if (money)
        *value = CMoney::fromString(text.trimmed(), &ok).value();
    else
        *value = text.trimmed().toLongLong(&ok);
    return ok;
}

} // namespace

QString normalizedRequestId(const QString &id)
{
    QString text = id.trimmed();
    if (text.startsWith(QLatin1Char('{')) && text.endsWith(QLatin1Char('}')))
        text = text.mid(1, text.size() - 2).trimmed();
    return text.toLower();
}

bool sameRequestId(const QString &a, const QString &b)
{
    const QString left = normalizedRequestId(a);
    return !left.isEmpty() && left == normalizedRequestId(b);
}

QString requestIdOf(const QByteArray &request)
{
    static const QRegularExpression id(QStringLiteral("<RequestId>([^<]*)</RequestId>"));
    return id.match(QString::fromUtf8(request)).captured(1);
}

bool isFiscalRequest(quint32 requestCode)
{
    switch (requestCode) {
    case EXTCMD_POS_SHIFTOPEN:
    case EXTCMD_POS_SHIFTCLOSE:
    case EXTCMD_POS_SHIFTCLOSE_Z_REPORT:
    case EXTCMD_POS_RECEIPT:
    case EXTCMD_POS_CORRECTION:
    case EXTCMD_POS_SETTLEMENT_REPORT:
    case EXTCMD_POS_REGISTRATION:
    case EXTCMD_POS_FNCLOSE:
    case EXTCMD_POS_MONEY_OPERATION:
        return true;
    default:
        return false;
    }
}

bool isCashOperation(quint32 requestCode)
{
    return requestCode == EXTCMD_POS_MONEY_OPERATION;
}

QString bodyElementText(const QString &body, const QString &element)
{
    QXmlStreamReader reader(body);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == element) {
            const QString text
                = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            return reader.hasError() ? QString() : (text.isNull() ? QStringLiteral("") : text);
        }
    }
    return QString();
}

quint32 answerDocumentNumber(const QString &body)
{
    bool ok = false;
    const quint32 number
        = bodyElementText(body, QStringLiteral("FiscalDocNumber")).trimmed().toUInt(&ok);
    return ok ? number : 0;
}

QStringList fiscalAnswerMismatches(quint32 requestCode, const QString &requestBody,
                                   const QString &answerBody)
{
    QStringList lines;
    for (const Echo &echo : echoesOf(requestCode)) {
        const QString name = QString::fromLatin1(echo.element);
        const QString asked = bodyElementText(requestBody, name);
        if (asked.isNull())
            continue;
        const QString told = bodyElementText(answerBody, name);
        qint64 askedValue = 0;
        qint64 toldValue = 0;
        if (told.isNull())
            lines << QStringLiteral("в ответе нет %1 (в запросе %2)").arg(name, asked.trimmed());
        else if (!echoValue(asked, echo.money, &askedValue)
                 || !echoValue(told, echo.money, &toldValue) || askedValue != toldValue)
            lines << QStringLiteral("в ответе %1 %2, в запросе %3")
                         .arg(name, told.trimmed(), asked.trimmed());
    }
    if (!isCashOperation(requestCode) && answerDocumentNumber(answerBody) == 0)
        lines << QStringLiteral("в ответе нет номера фискального документа (FiscalDocNumber)");
    return lines;
}

CashCounters cashCountersOf(const QString &countersBody)
{
    try {
        CKktCounters answer(10, 7);
        answer.parseAnswer(countersBody);
        return cashCountersOf(answer);
    } catch (const std::exception &) {
        return CashCounters();
    }
}

CashCounters cashCountersOf(const CKktCounters &answer)
{
    CashCounters counters;
    counters.known = true;
    counters.incomeCount = answer.m_shiftIncomeCount;
    counters.incomeSum = answer.m_shiftIncomeSumCash.value();
    counters.outcomeCount = answer.m_shiftOutcomeCount;
    counters.outcomeSum = answer.m_shiftOutcomeSumCash.value();
    return counters;
}

void FiscalLedger::noteFn(const QString &fnFactoryNumber)
{
    if (fnFactoryNumber == m_fnFactoryNumber)
        return;
    m_fnFactoryNumber = fnFactoryNumber;
    m_documentKnown = false;
    m_counters = CashCounters();
}

void FiscalLedger::noteLastDocument(quint32 number)
{
    m_documentKnown = true;
    m_lastDocument = number;
}

void FiscalLedger::noteCounters(const CashCounters &counters)
{
    m_counters = counters;
}

void FiscalLedger::sent(quint32 command, const QString &requestId, const QString &operation,
                        const QString &body)
{
    if (hasUncertain()) {
        // Either may have made its document: no number before this one is certain.
        m_uncertain = Request();
        m_documentKnown = false;
        m_counters = CashCounters();
    }
    Request request;
    request.command = command;
    request.requestId = requestId;
    request.operation = operation;
    request.documentKnown = m_documentKnown;
    request.documentBefore = m_lastDocument;
    request.cashBefore = m_counters;
    request.fnFactoryNumber = m_fnFactoryNumber;
    if (isCashOperation(command)) {
        request.cashType = bodyElementText(body, QStringLiteral("MoneyOperationType")).toInt();
        bool ok = false;
        request.cashSum
            = CMoney::fromString(bodyElementText(body, QStringLiteral("CashSumm")).trimmed(), &ok)
                  .value();
        if (!ok)
            request.cashBefore = CashCounters();
    }
    m_inFlight = request;
}

void FiscalLedger::answered(const QString &requestId, bool made, quint32 documentNumber)
{
    if (!sameRequestId(m_inFlight.requestId, requestId))
        return;
    const quint32 command = m_inFlight.command;
    m_inFlight = Request();
    if (!made)
        return;
    if (documentNumber > 0)
        noteLastDocument(documentNumber);
    // The counters moved with a cash operation and start anew with a shift.
    if (isCashOperation(command) || command == EXTCMD_POS_SHIFTOPEN
        || command == EXTCMD_POS_SHIFTCLOSE || command == EXTCMD_POS_SHIFTCLOSE_Z_REPORT)
        m_counters = CashCounters();
}

void FiscalLedger::markUncertain(const QString &requestId, const QString &reason)
{
    if (!sameRequestId(m_inFlight.requestId, requestId))
        return;
    m_uncertain = m_inFlight;
    m_uncertain.reason = reason;
    m_inFlight = Request();
}

bool FiscalLedger::isInFlight(const QString &requestId) const
{
    return sameRequestId(m_inFlight.requestId, requestId);
}

bool FiscalLedger::canSettle() const
{
    if (!hasUncertain())
        return false;
    if (isCashOperation(m_uncertain.command))
        return m_uncertain.cashBefore.known && (m_uncertain.cashType == 1 || m_uncertain.cashType == 2);
    return m_uncertain.documentKnown;
}

FiscalLedger::Outcome FiscalLedger::settleByStatus(const QString &fnFactoryNumber,
                                                   quint32 lastDocument)
{
    noteFn(fnFactoryNumber);
    noteLastDocument(lastDocument);
    if (!hasUncertain() || isCashOperation(m_uncertain.command) || !canSettle()
        || m_uncertain.fnFactoryNumber != fnFactoryNumber)
        return Outcome::Unsettled;
    m_settledDocument = lastDocument;
    if (lastDocument == m_uncertain.documentBefore + 1)
        return finish(Outcome::Made);
    if (lastDocument == m_uncertain.documentBefore)
        return finish(Outcome::NotMade);
    return Outcome::Unsettled;
}

FiscalLedger::Outcome FiscalLedger::settleByCounters(const CashCounters &counters)
{
    noteCounters(counters);
    if (!counters.known || !hasUncertain() || !isCashOperation(m_uncertain.command)
        || !canSettle())
        return Outcome::Unsettled;
    const CashCounters &before = m_uncertain.cashBefore;
    const bool in = m_uncertain.cashType == 1;
    const int countBefore = in ? before.incomeCount : before.outcomeCount;
    const qint64 sumBefore = in ? before.incomeSum : before.outcomeSum;
    const int count = in ? counters.incomeCount : counters.outcomeCount;
    const qint64 sum = in ? counters.incomeSum : counters.outcomeSum;
    if (count == countBefore + 1 && sum == sumBefore + m_uncertain.cashSum)
        return finish(Outcome::Made);
    if (count == countBefore && sum == sumBefore)
        return finish(Outcome::NotMade);
    return Outcome::Unsettled;
}

FiscalLedger::Outcome FiscalLedger::settleByAnswer(const QString &requestId, bool made,
                                                   quint32 documentNumber)
{
    if (!hasUncertain() || !sameRequestId(m_uncertain.requestId, requestId))
        return Outcome::Unsettled;
    m_settledDocument = documentNumber;
    if (made && documentNumber > 0 && !isCashOperation(m_uncertain.command))
        noteLastDocument(documentNumber);
    if (made && isCashOperation(m_uncertain.command))
        m_counters = CashCounters();
    return finish(made ? Outcome::Made : Outcome::NotMade);
}

void FiscalLedger::dropUncertain()
{
    m_uncertain = Request();
}

FiscalLedger::Outcome FiscalLedger::finish(Outcome outcome)
{
    m_settled = m_uncertain;
    m_uncertain = Request();
    return outcome;
}

} // namespace ofdfnarm
