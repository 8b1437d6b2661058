/*
 * Sends one fiscal command and finds out afterwards whether the register carried it out. run()
 * takes a baseline into the ledger, sends the command and keeps the request id and body. settle()
 * relies on those two, so it must follow run(); it looks for a late answer first, then reads the
 * same figures again for the ledger to compare. The verdict stays in m_outcome, which the text and
 * JSON methods put into words.
 */
#include "settlement.h"

#include "cgetstatus.h"
#include "commandcodes.h"

#include <exception>

using namespace ofdfnarm;

FiscalExchange::FiscalExchange(KktLink *link, quint32 command, const QString &operation)
    : m_link(link)
    , m_command(command)
    , m_operation(operation)
{
}

bool FiscalExchange::readBaseline(bool settling)
{
    // The command decides the source: cash in and out are settled by the counters, everything else
    // by the FN's last document number. Both readings must use the same source to be comparable.
    const bool cash = isCashOperation(m_command);
    const KktReply reply
        = m_link->exchange(cash ? EXTCMD_POS_GET_KKT_COUNTERS : EXTCMD_POS_GETSTATUS);
    if (!reply.ok())
        return false;
    if (cash) {
        const CashCounters counters = cashCountersOf(reply.response.m_responseData);
        if (!counters.known)
            return false;
        if (settling)
            m_outcome = m_ledger.settleByCounters(counters);
        else
            m_ledger.noteCounters(counters);
        return true;
    }
    CGetStatus status;
    try {
        status.fromString(reply.response.m_responseData);
    } catch (const std::exception &) {
        return false;
    }
    if (!status.m_fnStatus)
        return false;
    if (settling) {
        // The factory number goes along with the document number, as in the baseline, so the
        // ledger has both to compare.
        m_outcome = m_ledger.settleByStatus(status.m_fnStatus->m_factoryNum,
                                            status.m_fnStatus->m_lastDocNumber);
    } else {
        m_ledger.noteFn(status.m_fnStatus->m_factoryNum);
        m_ledger.noteLastDocument(status.m_fnStatus->m_lastDocNumber);
    }
    return true;
}

KktReply FiscalExchange::run(const QByteArray &body)
{
    // Without it the outcome of a lost answer stays unknown; the command is sent all the same.
    readBaseline(false);
    m_body = QString::fromUtf8(body);
    const KktReply reply = m_link->exchange(m_command, body);
    m_requestId = reply.requestId;
    // The request id is taken from the reply, so the ledger can record the command only after the
    // exchange.
    m_ledger.sent(m_command, m_requestId, m_operation, m_body);
    return reply;
}

QStringList FiscalExchange::mismatches(const KktReply &reply) const
{
    return fiscalAnswerMismatches(m_command, m_body, reply.response.m_responseData);
}

void FiscalExchange::settle(const QString &reason)
{
    m_reason = reason;
    m_ledger.markUncertain(m_requestId, reason);
    if (settleByLateAnswer())
        return;
    // A failed reading is not reported here: m_outcome then stays Unsettled and the late answer
    // gets a second look.
    readBaseline(true);
    // It may have come while the status was awaited.
    if (m_outcome == FiscalLedger::Outcome::Unsettled)
        settleByLateAnswer();
}

bool FiscalExchange::settleByLateAnswer()
{
    // A late answer without an id is compared under m_requestId and so counts as this command's
    // own.
    if (m_link->hasLateAnswer()
        && sameRequestId(m_link->lateAnswer().m_requestId.isEmpty()
                             ? m_requestId
                             : m_link->lateAnswer().m_requestId,
                         m_requestId)) {
        const ZebArmResponse &late = m_link->lateAnswer();
        // A refusal settles the matter without comparing fields; a success counts only when its
        // fields agree with the request.
        if (late.m_result != 0 || mismatches(KktReply {true, late}).isEmpty()) {
            m_outcome = m_ledger.settleByAnswer(m_requestId, late.m_result == 0,
                                                answerDocumentNumber(late.m_responseData));
            return true;
        }
    }
    return false;
}

QString FiscalExchange::settlementText() const
{
    const bool cash = isCashOperation(m_command);
    switch (m_outcome) {
    case FiscalLedger::Outcome::Made:
        return cash ? QStringLiteral("operation made")
                    : QStringLiteral("document made: FD %1").arg(m_ledger.settledDocument());
    case FiscalLedger::Outcome::NotMade:
        return cash ? QStringLiteral("operation not made") : QStringLiteral("document not made");
    case FiscalLedger::Outcome::Unsettled:
        break;
    }
    return QString();
}

QJsonObject FiscalExchange::settlementJson() const
{
    QJsonObject json {{"error", m_reason}};
    switch (m_outcome) {
    case FiscalLedger::Outcome::Made:
        json.insert(QStringLiteral("settlement"), QStringLiteral("made"));
        // Cash operations have no fiscal document, so the number is left out for them.
        if (!isCashOperation(m_command))
            json.insert(QStringLiteral("FiscalDocNumber"), qint64(m_ledger.settledDocument()));
        break;
    case FiscalLedger::Outcome::NotMade:
        json.insert(QStringLiteral("settlement"), QStringLiteral("not made"));
        break;
    case FiscalLedger::Outcome::Unsettled:
        json.insert(QStringLiteral("settlement"), QStringLiteral("unknown"));
        break;
    }
    return json;
}
