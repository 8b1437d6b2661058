/*
 * Tracks fiscal requests whose outcome may get lost and works out from later readings whether each
 * was carried out. A request takes the single in-flight slot with the baseline read before it,
 * then either leaves when answered or moves to the uncertain list. From there it is settled in a
 * group against a status or the cash counters, or alone by its own late answer. A reading that
 * fits neither "none made" nor "all made" marks the group undetermined, and later readings pass it
 * over. The free functions supply the request ids, element texts and baselines that these
 * decisions compare.
 */
#include "fiscalledger.h"

#include "ckktcounters.h"
#include "cmoney.h"
#include "commandcodes.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <exception>

namespace ofdfnarm {

namespace {

// An echoed element of a fiscal request and how its text is compared.
struct Echo
{
    // Points at a string literal given in echoesOf(), so nothing has to own or free it.
    const char *element;
    // True compares the text as CMoney, so "100" and "100.00" agree; false compares it as a whole
    // number.
    bool money;
};

// A request code with no entry here still has its document number checked by
// fiscalAnswerMismatches(), unless it is a cash operation.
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

// Braces are dropped only as a pair, and blanks both outside and inside them are trimmed: "
// {AB-12} " becomes "ab-12".
QString normalizedRequestId(const QString &id)
{
    QString text = id.trimmed();
    if (text.startsWith(QLatin1Char('{')) && text.endsWith(QLatin1Char('}')))
        text = text.mid(1, text.size() - 2).trimmed();
    return text.toLower();
}

bool sameRequestId(const QString &a, const QString &b)
{
    // The empty check is what keeps an idle ledger from matching: a cleared m_inFlight has an
    // empty id, so answered(), markUncertain() and isInFlight() do not take it for a request.
    const QString left = normalizedRequestId(a);
    return !left.isEmpty() && left == normalizedRequestId(b);
}

QString requestIdOf(const QByteArray &request)
{
    // Matches the bare tag only, without attributes or a namespace prefix. The pattern is static
    // so that it is compiled once; with no match captured(1) is empty, which sameRequestId()
    // treats as no request.
    static const QRegularExpression id(QStringLiteral("<RequestId>([^<]*)</RequestId>"));
    return id.match(QString::fromUtf8(request)).captured(1);
}

bool isFiscalRequest(quint32 requestCode)
{
    // Every code here except the cash operation is taken by settleByStatus() to make exactly one
    // FN document. A code added here that makes none, or more than one, would upset that count for
    // the whole group.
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
    // Reading stops at the end of the first matching element, at whatever depth it lies; the rest
    // of the body is not parsed.
    QXmlStreamReader reader(body);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == element) {
            const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            // An element that is present but empty gives an empty, non-null string, so that
            // callers can tell it from a missing one by isNull(). An error inside the element
            // counts as missing.
            return reader.hasError() ? QString() : (text.isNull() ? QStringLiteral("") : text);
        }
    }
    return QString();
}

quint32 answerDocumentNumber(const QString &body)
{
    bool ok = false;
    // Missing, non-numeric, negative or too large text fails toUInt() and gives 0, so 0 serves as
    // "no number" throughout the ledger.
    const quint32 number
        = bodyElementText(body, QStringLiteral("FiscalDocNumber")).trimmed().toUInt(&ok);
    return ok ? number : 0;
}

QStringList fiscalAnswerMismatches(quint32 requestCode, const QString &requestBody,
                                   const QString &answerBody, quint32 expectedDocument)
{
    QStringList lines;
    for (const Echo &echo : echoesOf(requestCode)) {
        const QString name = QString::fromLatin1(echo.element);
        const QString asked = bodyElementText(requestBody, name);
        // An element the request did not carry leaves nothing to compare the answer with.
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
    // Cash operations make no FN document, so a missing number is no difference for them.
    if (!isCashOperation(requestCode)) {
        const quint32 number = answerDocumentNumber(answerBody);
        if (number == 0)
            lines << QStringLiteral("в ответе нет номера фискального документа (FiscalDocNumber)");
        else if (expectedDocument != 0 && number != expectedDocument)
            lines << QStringLiteral("в ответе ФД № %1, ожидался ФД № %2 (последний ФД до "
                                    "операции № %3)")
                         .arg(number)
                         .arg(expectedDocument)
                         .arg(expectedDocument - 1);
    }
    return lines;
}

CashCounters cashCountersOf(const QString &countersBody)
{
    // A body that makes the parser throw yields counters with known false. Zeros with known true
    // are a real reading instead, for example a shift without cash operations yet.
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

FiscalBaseline FiscalBaseline::ofStatus(const QString &kktFactoryNumber,
                                        const QString &fnFactoryNumber, quint32 lastDocument)
{
    FiscalBaseline baseline;
    baseline.kktFactoryNumber = kktFactoryNumber.trimmed();
    baseline.fnFactoryNumber = fnFactoryNumber.trimmed();
    // Without both factory numbers a reading could be matched to another register or FN, so its
    // document number does not count. A last document of 0 does count: the next one expected is
    // then 1.
    baseline.documentKnown = baseline.identified();
    baseline.lastDocument = lastDocument;
    return baseline;
}

FiscalBaseline FiscalBaseline::ofCounters(const QString &kktFactoryNumber,
                                          const QString &fnFactoryNumber,
                                          const CashCounters &counters)
{
    FiscalBaseline baseline;
    baseline.kktFactoryNumber = kktFactoryNumber.trimmed();
    baseline.fnFactoryNumber = fnFactoryNumber.trimmed();
    // The counters are kept only for an identified register; otherwise cash.known stays false and
    // settleByCounters() passes the request over.
    if (baseline.identified())
        baseline.cash = counters;
    return baseline;
}

quint32 expectedDocumentNumber(const FiscalBaseline &baseline)
{
    // Adding one to the largest number would wrap to 0. Returning 0 outright means "no
    // expectation", and callers then skip the comparison.
    if (!baseline.documentKnown || baseline.lastDocument == 0xffffffffu)
        return 0;
    return baseline.lastDocument + 1;
}

bool changesShift(quint32 requestCode)
{
    return requestCode == EXTCMD_POS_SHIFTOPEN || requestCode == EXTCMD_POS_SHIFTCLOSE
        || requestCode == EXTCMD_POS_SHIFTCLOSE_Z_REPORT;
}

// There is one in-flight slot and it is overwritten here, so the previous request must have gone
// through answered() or markUncertain() first, or the ledger loses track of it.
QList<FiscalLedger::Request> FiscalLedger::sent(quint32 command, const QString &requestId,
                                                const QString &operation, const QString &body,
                                                const FiscalBaseline &baseline)
{
    QList<Request> changed;
    Request request;
    request.command = command;
    request.requestId = requestId;
    request.operation = operation;
    request.baseline = baseline;
    request.sentAt = QDateTime::currentDateTime().toString(Qt::ISODate);
    if (isCashOperation(command)) {
        // A missing or non-numeric type reads as 0, which the check below rejects.
        request.cashType = bodyElementText(body, QStringLiteral("MoneyOperationType")).toInt();
        bool ok = false;
        request.cashSum
            = CMoney::fromString(bodyElementText(body, QStringLiteral("CashSumm")).trimmed(), &ok)
                  .value();
        // Without a valid sum and direction the counters cannot be added up. Dropping the cash
        // baseline keeps the request out of needsCounters() and settleByCounters(), so only its
        // own late answer can settle it.
        if (!ok || (request.cashType != 1 && request.cashType != 2))
            request.baseline.cash = CashCounters();
    }
    // The shift's counters start anew: a cash operation not known before it stays so.
    if (changesShift(command)) {
        for (Request &uncertain : m_uncertain) {
            // Only requests not yet marked are changed, so the returned list holds no request
            // whose mark was already set.
            if (isCashOperation(uncertain.command) && !uncertain.shiftChanged
                && uncertain.baseline.kktFactoryNumber == baseline.kktFactoryNumber) {
                // Marked before the copy is taken, so the returned requests carry the mark.
                uncertain.shiftChanged = true;
                changed.append(uncertain);
            }
        }
    }
    m_inFlight = request;
    return changed;
}

// An id that is not in flight changes nothing, so a late answer to an uncertain request has to go
// to settleByAnswer().
void FiscalLedger::answered(const QString &requestId)
{
    if (sameRequestId(m_inFlight.requestId, requestId))
        m_inFlight = Request();
}

bool FiscalLedger::markUncertain(const QString &requestId, const QString &reason)
{
    if (!sameRequestId(m_inFlight.requestId, requestId))
        return false;
    // Copied before the slot is cleared. The copy takes the baseline along, and any shift mark set
    // by takeShiftMarks() while the request was awaited.
    Request request = m_inFlight;
    request.reason = reason;
    m_inFlight = Request();
    m_uncertain.append(request);
    return true;
}

bool FiscalLedger::isInFlight(const QString &requestId) const
{
    return sameRequestId(m_inFlight.requestId, requestId);
}

QList<FiscalLedger::Request> FiscalLedger::uncertainOf(const QString &kktFactoryNumber) const
{
    // Matched by KKT number alone, so requests made with an earlier FN and undetermined ones are
    // included too.
    QList<Request> requests;
    for (const Request &request : m_uncertain) {
        if (request.baseline.kktFactoryNumber == kktFactoryNumber)
            requests.append(request);
    }
    return requests;
}

bool FiscalLedger::isUncertain(const QString &requestId) const
{
    for (const Request &request : m_uncertain) {
        if (sameRequestId(request.requestId, requestId))
            return true;
    }
    return false;
}

bool FiscalLedger::needsStatus(const QString &kktFactoryNumber) const
{
    // Undetermined requests are left out because settleByStatus() ignores them: reading the
    // register again would not settle them. The FN is not compared here, so a true result does not
    // promise a settlement.
    for (const Request &request : m_uncertain) {
        if (!request.undetermined && !isCashOperation(request.command)
            && request.baseline.documentKnown
            && request.baseline.kktFactoryNumber == kktFactoryNumber)
            return true;
    }
    return false;
}

bool FiscalLedger::needsCounters(const QString &kktFactoryNumber) const
{
    for (const Request &request : m_uncertain) {
        if (!request.undetermined && isCashOperation(request.command) && request.baseline.cash.known
            && request.baseline.kktFactoryNumber == kktFactoryNumber)
            return true;
    }
    return false;
}

// Judges the whole group at once, because a last document number tells how many documents were
// made but not by which request. Requests of another KKT or FN are not touched and do not count.
QList<FiscalLedger::Settlement> FiscalLedger::settleByStatus(const FiscalBaseline &status)
{
    QList<Settlement> settlements;
    if (!status.documentKnown || !status.identified())
        return settlements;
    QList<int> group;
    for (int i = 0; i < m_uncertain.size(); ++i) {
        const Request &request = m_uncertain[i];
        if (!request.undetermined && !isCashOperation(request.command)
            && request.baseline.documentKnown && request.baseline.sameRegister(status))
            group.append(i);
    }
    if (group.isEmpty())
        return settlements;
    // The journal keeps them in the order they became uncertain: number them as they were sent.
    std::stable_sort(group.begin(), group.end(), [this](int a, int b) {
        return m_uncertain[a].baseline.lastDocument < m_uncertain[b].baseline.lastDocument;
    });
    // After sorting, the first has the lowest baseline. The difference is taken in 64 bits, so a
    // status below the baseline gives a negative count, which fits neither case, rather than a
    // huge unsigned one.
    const quint32 before = m_uncertain[group.first()].baseline.lastDocument;
    const qint64 made = qint64(status.lastDocument) - qint64(before);
    const int count = group.size();
    // With different baselines none made is impossible, and all made only when each one's
    // document comes after its own baseline.
    bool sameBaseline = true;
    bool allFit = true;
    for (int n = 0; n < count; ++n) {
        const quint32 own = m_uncertain[group[n]].baseline.lastDocument;
        sameBaseline = sameBaseline && own == before;
        // The n-th request would have got document before + n + 1, which must exceed its own
        // baseline. Baselines 10 and 11 with status 12 fit and get 11 and 12. Baselines 10 and 12
        // with status 12 do not: the second request was sent after document 12 already existed.
        allFit = allFit && qint64(own) <= qint64(before) + n;
    }
    const bool noneMade = made == 0 && sameBaseline;
    const bool allMade = made == count && allFit;
    const QString detail = count == 1
        ? QStringLiteral("последний ФД № %1, до операции № %2").arg(status.lastDocument).arg(before)
        : QStringLiteral("последний ФД № %1, до первой из %2 операций № %3")
              .arg(status.lastDocument)
              .arg(count)
              .arg(before);
    for (int n = 0; n < count; ++n) {
        Request &request = m_uncertain[group[n]];
        Settlement settlement;
        settlement.request = request;
        if (noneMade) {
            settlement.outcome = Outcome::NotMade;
        } else if (allMade) {
            settlement.outcome = Outcome::Made;
            settlement.document = before + quint32(n) + 1;
        } else {
            // The settlement holds a copy taken earlier, so the flag is set both on the kept
            // request and on the copy the caller gets. Its outcome stays Unsettled.
            settlement.detail = detail;
            request.undetermined = true;
            settlement.request.undetermined = true;
        }
        settlements.append(settlement);
    }
    if (noneMade || allMade) {
        // The group was ordered by baseline; it is put back in index order and removed from the
        // highest index down, so that the indexes still to be removed stay valid.
        std::sort(group.begin(), group.end());
        for (int n = count - 1; n >= 0; --n)
            m_uncertain.removeAt(group[n]);
    }
    return settlements;
}

// Works like settleByStatus(), but compares counts and sums of both directions. With 2 cash-ins
// totalling 5000000 before and one uncertain cash-in of 1000000, a reading of 3 and 6000000 means
// made, 2 and 5000000 not made, and anything else undetermined.
QList<FiscalLedger::Settlement> FiscalLedger::settleByCounters(const FiscalBaseline &counters)
{
    QList<Settlement> settlements;
    if (!counters.cash.known || !counters.identified())
        return settlements;
    QList<int> group;
    for (int i = 0; i < m_uncertain.size(); ++i) {
        const Request &request = m_uncertain[i];
        if (!request.undetermined && isCashOperation(request.command) && request.baseline.cash.known
            && request.baseline.sameRegister(counters))
            group.append(i);
    }
    if (group.isEmpty())
        return settlements;
    bool shiftChanged = false;
    int inCount = 0;
    int outCount = 0;
    qint64 inSum = 0;
    qint64 outSum = 0;
    for (int index : group) {
        const Request &request = m_uncertain[index];
        shiftChanged = shiftChanged || request.shiftChanged;
        if (request.cashType == 1) {
            ++inCount;
            inSum += request.cashSum;
        } else {
            // Any type other than 1 counts as cash out; sent() has already dropped the baseline of
            // requests whose type is neither 1 nor 2.
            ++outCount;
            outSum += request.cashSum;
        }
    }
    const CashCounters &before = m_uncertain[group.first()].baseline.cash;
    const CashCounters &now = counters.cash;
    // Baselines read at different moments: the counters cannot tell which one was made.
    bool sameBaseline = true;
    for (int index : group) {
        const CashCounters &own = m_uncertain[index].baseline.cash;
        sameBaseline = sameBaseline && own.incomeCount == before.incomeCount
            && own.incomeSum == before.incomeSum && own.outcomeCount == before.outcomeCount
            && own.outcomeSum == before.outcomeSum;
    }
    // None and all cannot both hold: the group is not empty, so all requires at least one count to
    // have grown.
    const bool none = now.incomeCount == before.incomeCount && now.incomeSum == before.incomeSum
        && now.outcomeCount == before.outcomeCount && now.outcomeSum == before.outcomeSum;
    const bool all = now.incomeCount == before.incomeCount + inCount
        && now.incomeSum == before.incomeSum + inSum
        && now.outcomeCount == before.outcomeCount + outCount
        && now.outcomeSum == before.outcomeSum + outSum;
    const QString detail = shiftChanged
        ? QStringLiteral("после операции смена открыта или закрыта, счетчики смены начаты заново")
        : QStringLiteral("внесений %1 на %2, изъятий %3 на %4; до операции внесений %5 на %6, "
                         "изъятий %7 на %8")
              .arg(now.incomeCount)
              .arg(CMoney(now.incomeSum).toString())
              .arg(now.outcomeCount)
              .arg(CMoney(now.outcomeSum).toString())
              .arg(before.incomeCount)
              .arg(CMoney(before.incomeSum).toString())
              .arg(before.outcomeCount)
              .arg(CMoney(before.outcomeSum).toString());
    // A shift change for one request spoils the whole group, since the totals cover all of them
    // together, even if the numbers happen to match.
    const bool settled = !shiftChanged && sameBaseline && (none || all);
    for (int index : group) {
        Request &request = m_uncertain[index];
        Settlement settlement;
        settlement.request = request;
        if (settled) {
            settlement.outcome = none ? Outcome::NotMade : Outcome::Made;
        } else {
            settlement.detail = detail;
            request.undetermined = true;
            settlement.request.undetermined = true;
        }
        settlements.append(settlement);
    }
    if (settled) {
        // The group was filled in ascending index order and not sorted since, so going backwards
        // is enough to keep the remaining indexes valid.
        for (int n = group.size() - 1; n >= 0; --n)
            m_uncertain.removeAt(group[n]);
    }
    return settlements;
}

bool FiscalLedger::settleByAnswer(const QString &requestId, bool made, quint32 documentNumber,
                                  Settlement *settlement)
{
    for (int i = 0; i < m_uncertain.size(); ++i) {
        if (!sameRequestId(m_uncertain[i].requestId, requestId))
            continue;
        const Request &request = m_uncertain[i];
        // 0 when the baseline knows no document; any non-zero number is then accepted.
        const quint32 expected = expectedDocumentNumber(request.baseline);
        // With baseline 42 only document 43 is accepted as made. On a mismatch the request stays
        // uncertain and the settlement is not written. A refusal is taken without a number check,
        // and an undetermined request can still be settled this way.
        if (made && !isCashOperation(request.command)
            && (documentNumber == 0 || (expected != 0 && documentNumber != expected)))
            return false;
        // Copied before removeAt(), which ends the life of the entry the reference points to.
        settlement->request = request;
        settlement->outcome = made ? Outcome::Made : Outcome::NotMade;
        settlement->document = made ? documentNumber : 0;
        settlement->detail.clear();
        m_uncertain.removeAt(i);
        return true;
    }
    return false;
}

QList<FiscalLedger::Request> FiscalLedger::takeUndetermined(const QString &kktFactoryNumber)
{
    QList<Request> taken;
    // Walks backwards so that takeAt() does not shift entries still to be visited; prepending
    // restores their original order.
    for (int i = m_uncertain.size() - 1; i >= 0; --i) {
        if (m_uncertain[i].undetermined
            && m_uncertain[i].baseline.kktFactoryNumber == kktFactoryNumber)
            taken.prepend(m_uncertain.takeAt(i));
    }
    return taken;
}

bool FiscalLedger::forget(const QString &requestId)
{
    for (int i = 0; i < m_uncertain.size(); ++i) {
        if (sameRequestId(m_uncertain[i].requestId, requestId)) {
            m_uncertain.removeAt(i);
            return true;
        }
    }
    return false;
}

void FiscalLedger::restore(const QList<Request> &requests)
{
    for (const Request &request : requests) {
        // The in-flight check matters because the journal also holds requests that are still
        // awaited: adding one here would have it both in flight and uncertain.
        if (!isUncertain(request.requestId) && !isInFlight(request.requestId))
            m_uncertain.append(request);
    }
}

// Marks are only set, never cleared: a journal entry without the mark does not undo one set here
// by sent().
void FiscalLedger::takeShiftMarks(const QList<Request> &journaled)
{
    for (const Request &kept : journaled) {
        if (!kept.shiftChanged)
            continue;
        if (sameRequestId(m_inFlight.requestId, kept.requestId))
            m_inFlight.shiftChanged = true;
        for (Request &request : m_uncertain) {
            if (sameRequestId(request.requestId, kept.requestId))
                request.shiftChanged = true;
        }
    }
}

} // namespace ofdfnarm
