/*
 * Sends one fiscal or cash command to a register and, when the answer leaves its effect in doubt,
 * works out whether it took place. Before sending, run() takes a baseline from the status or the
 * counters and puts the request in an on-disk journal; settle(), called after run(), looks for a
 * late answer and then compares a fresh reading with that baseline. The ledger in memory judges
 * the readings, and take() carries its verdicts to the object's outcome, the notes and the
 * journal. Requests that earlier runs left in the journal are settled by the same readings.
 */
#include "settlement.h"

#include "linetext.h"

#include "cgetstatus.h"
#include "commandcodes.h"
#include "csettings.h"
#include "fiscaljournal.h"
#include "logger.h"
#include "zebarmrequest.h"

#include <QFileInfo>

#include <exception>

using namespace ofdfnarm;

namespace {

// Cash operations have no fiscal document, so their text carries no number. For a document the
// result looks like "document made: FD 120". An unsettled outcome falls out of the switch and
// brings the ledger's detail along.
QString outcomeText(const FiscalLedger::Settlement &settlement)
{
    const bool cash = isCashOperation(settlement.request.command);
    switch (settlement.outcome) {
    case FiscalLedger::Outcome::Made:
        return cash ? QStringLiteral("operation made")
                    : QStringLiteral("document made: FD %1").arg(settlement.document);
    case FiscalLedger::Outcome::NotMade:
        return cash ? QStringLiteral("operation not made") : QStringLiteral("document not made");
    case FiscalLedger::Outcome::Unsettled:
        break;
    }
    return QStringLiteral("still not known (%1)").arg(settlement.detail);
}

} // namespace

// The link is kept as a pointer and used by the later calls, so it must stay alive as long as they
// may be made.
FiscalExchange::FiscalExchange(KktLink *link, quint32 command, const QString &operation,
                               const QString &journalDirectory)
    : m_link(link)
    , m_command(command)
    , m_operation(operation)
    , m_journalDirectory(journalDirectory)
{
}

// Reads the status into a baseline and, as a side effect, lets the ledger settle uncertain
// requests by it. On false, why holds the reason and nothing has been settled.
bool FiscalExchange::readStatus(FiscalBaseline *reading, QString *why)
{
    const KktReply reply = m_link->exchange(EXTCMD_POS_GETSTATUS);
    if (!reply.ok()) {
        *why = reply.answered ? reply.resultText() : reply.errorText;
        return false;
    }
    CGetStatus status;
    try {
        status.fromString(reply.response.m_responseData);
    } catch (const std::exception &error) {
        *why = QStringLiteral("a status that does not parse: %1")
                   .arg(QString::fromUtf8(error.what()));
        return false;
    }
    *reading = FiscalBaseline::ofStatus(m_kktFactoryNumber, status.m_fnStatus->m_factoryNum,
                                        status.m_fnStatus->m_lastDocNumber);
    // A document number means something only together with the FN it belongs to, so a status
    // without the FN factory number cannot serve as a baseline.
    if (!reading->documentKnown) {
        *why = QStringLiteral("the status carries no FN factory number");
        return false;
    }
    // Settling is part of each successful reading, so callers that ignore the returned baseline
    // still get their outcomes through take().
    take(m_ledger.settleByStatus(*reading));
    return true;
}

// The counterpart of readStatus for cash operations. The FN factory number comes from m_baseline,
// so the status must have been read into it first, as readBefore does.
bool FiscalExchange::readCounters(FiscalBaseline *reading, QString *why)
{
    const KktReply reply = m_link->exchange(EXTCMD_POS_GET_KKT_COUNTERS);
    if (!reply.ok()) {
        *why = reply.answered ? reply.resultText() : reply.errorText;
        return false;
    }
    const CashCounters counters = cashCountersOf(reply.response.m_responseData);
    *reading = FiscalBaseline::ofCounters(m_kktFactoryNumber, m_baseline.fnFactoryNumber, counters);
    if (!reading->cash.known) {
        *why = QStringLiteral("counters that do not parse");
        return false;
    }
    // A shift another program opened or closed while this one awaited its answer.
    QString warning;
    // The marks have to reach the ledger before settleByCounters, which judges by comparing
    // counters. They are loaded afresh because another program may have written them since the
    // last load. A load warning is noted and does not fail the reading.
    m_ledger.takeShiftMarks(FiscalJournal(m_journalDirectory).load(m_kktFactoryNumber, &warning));
    if (!warning.isEmpty())
        note(QStringLiteral("warning: %1").arg(warning));
    take(m_ledger.settleByCounters(*reading));
    return true;
}

// Keeps a line in two places: the log, prefixed with the register's name, and m_notes.
void FiscalExchange::note(const QString &line)
{
    LogChannel(QStringLiteral("cli"))
        .warning(QStringLiteral("[%1] %2").arg(m_link->endpoint().displayName(), line));
    m_notes << line;
}

// Applies the ledger's verdicts. The one for this object's own request sets the outcome that
// settlementText and settlementJson report; the others belong to earlier requests and go to
// m_earlier with a note.
void FiscalExchange::take(const QList<FiscalLedger::Settlement> &settlements)
{
    FiscalJournal journal(m_journalDirectory);
    for (const FiscalLedger::Settlement &settlement : settlements) {
        const FiscalLedger::Request &request = settlement.request;
        QString error;
        // The request is recognised by its RequestId and not by its operation name, since an
        // earlier request may have had the same operation.
        if (sameRequestId(request.requestId, m_requestId)) {
            m_outcome = settlement.outcome;
            m_settledDocument = settlement.document;
            if (m_outcome == FiscalLedger::Outcome::Unsettled) {
                // The detail is appended, so both causes stay visible: a reason of "no answer"
                // becomes "no answer; not settled: ..." followed by the ledger's explanation.
                m_reason += QStringLiteral("; not settled: %1").arg(settlement.detail);
                // Why the register's reading cannot tell, for stderr.
                note(QStringLiteral("\"%1\": %2").arg(request.operation, outcomeText(settlement)));
            } else {
                // Its lines on stdout and stderr are the command's; the log says it too.
                LogChannel(QStringLiteral("cli"))
                    .warning(QStringLiteral("[%1] \"%2\": %3")
                                 .arg(m_link->endpoint().displayName(), request.operation,
                                      outcomeText(settlement)));
            }
        } else {
            note(QStringLiteral("earlier \"%1\" (sent %2): %3")
                     .arg(request.operation, request.sentAt, outcomeText(settlement)));
            m_earlier << settlement;
        }
        // An unsettled request stays in the journal with its updated state, so a later run can try
        // again. A settled one is removed, or the next run would ask about it once more. Removal
        // uses the factory number from the request's own baseline.
        const bool kept = settlement.outcome == FiscalLedger::Outcome::Unsettled
            ? journal.update(settlement.request, &error)
            : journal.remove(request.baseline.kktFactoryNumber, {request.requestId}, &error);
        // The journal can succeed and still have something to report, so a non-empty error is
        // noted even when the call returned true.
        if (!kept || !error.isEmpty())
            note(error);
    }
}

// Builds the reply for a command that was stopped before sending. Only the text is replaced; the
// reply's other members stay as they came in.
KktReply FiscalExchange::refusedBefore(KktReply reply, const QString &reason, const QString &what,
                                       const QString &whatInRussian)
{
    // One line in one language: a Russian reason (the transport's, the register's) is wrapped in
    // Russian.
    reply.errorText = isRussianText(reason)
        ? QStringLiteral("%1 (%2); ничего не отправлено").arg(whatInRussian, reason)
        : QStringLiteral("%1 (%2); nothing was sent").arg(what, reason);
    return reply;
}

// Prepares everything a command is judged by, in a fixed order: the factory number, the journal of
// that register, the status, and the counters where needed. False means that a required reading
// failed and notSent tells why. An unreadable journal only fills warning, and run() then asks the
// operator.
bool FiscalExchange::readBefore(KktReply *notSent, QString *warning)
{
    // The register's identity names its journal and every baseline.
    const bool known = !m_kktFactoryNumber.isEmpty();
    // Once the factory number is known the settings request is skipped, and an empty reply stands
    // in for it.
    const KktReply settings = known
        ? KktReply()
        : m_link->exchange(EXTCMD_POS_GET_SETTINGS, CSettings(CS_KKT).toByteArray());
    if (!known && settings.ok()) {
        try {
            CSettings read;
            read.fromString(settings.response.m_responseData);
            // The record is treated as CKKTSettings only when the answer says it is of that kind.
            // Another kind, or an answer that throws while parsing, leaves the number empty and is
            // caught by the check below.
            if (read.m_Cs == CS_KKT)
                m_kktFactoryNumber = read.record<CKKTSettings>()->m_kktFactoryNumber.trimmed();
        } catch (const std::exception &) {
        }
    }
    if (m_kktFactoryNumber.isEmpty()) {
        *notSent = refusedBefore(*notSent,
                                 settings.answered ? settings.resultText() : settings.errorText,
                                 QStringLiteral("the register's factory number could not be read"),
                                 QStringLiteral("Заводской номер ККТ не прочитан"));
        return false;
    }
    FiscalJournal journal(m_journalDirectory);
    QList<FiscalLedger::Request> elsewhere;
    // Most runs find no journal: they take no lock for it either.
    const QList<FiscalLedger::Request> kept = QFileInfo::exists(journal.pathOf(m_kktFactoryNumber))
        ? journal.load(m_kktFactoryNumber, warning, &elsewhere)
        : QList<FiscalLedger::Request>();
    if (!warning->isEmpty())
        note(QStringLiteral("warning: %1").arg(*warning));
    for (const FiscalLedger::Request &request : elsewhere) {
        // That program still awaits its answer and settles it.
        const QString note = QStringLiteral("journal: \"%1\" (sent %2) awaits its answer in %3 "
                                            "(pid %4), left to it")
                                 .arg(request.operation, request.sentAt, request.awaitedBy.program)
                                 .arg(request.awaitedBy.pid);
        // The local string named note hides the method, so the call has to go through this.
        this->note(note);
    }
    for (const FiscalLedger::Request &request : kept)
        note(QStringLiteral("journal: the outcome of \"%1\" (sent %2) is not known: %3")
                 .arg(request.operation, request.sentAt, request.reason));
    // Restoring comes before the readings below, because settleByStatus and settleByCounters can
    // only judge requests the ledger already holds.
    m_ledger.restore(kept);

    QString why;
    if (!readStatus(&m_baseline, &why)) {
        *notSent = refusedBefore(*notSent, why,
                                 QStringLiteral("the status before the command could not be read"),
                                 QStringLiteral("Состояние ККТ перед командой не прочитано"));
        return false;
    }
    // For a cash command the counters are part of its own baseline. Without them its effect could
    // not be told later, so a failed reading stops the command here.
    if (isCashOperation(m_command)) {
        FiscalBaseline counters;
        if (!readCounters(&counters, &why)) {
            *notSent = refusedBefore(
                *notSent, why, QStringLiteral("the counters before the command could not be read"),
                QStringLiteral("Счётчики ККТ перед командой не прочитаны"));
            return false;
        }
        // Only the cash part is copied; the document part of the baseline stays as the status gave
        // it.
        m_baseline.cash = counters.cash;
    } else if (m_ledger.needsCounters(m_kktFactoryNumber)) {
        FiscalBaseline counters;
        // For a document command the counters serve just to settle earlier cash operations. The
        // result is ignored on purpose: if the reading fails, those stay uncertain and run() asks
        // about them.
        readCounters(&counters, &why);
    }
    return true;
}

// Settles what the journal holds without sending a command; the work happens inside readBefore
// through take(). True means the required readings were made, not that every outcome became known.
bool FiscalExchange::settleJournal(QString *errorText)
{
    KktReply notSent;
    QString warning;
    if (!readBefore(&notSent, &warning)) {
        *errorText = notSent.errorText;
        return false;
    }
    return true;
}

// Sends the command after the baseline and the operator's answers are in. The reply is returned as
// it came. When it leaves the outcome open, the journal entry stays, and the caller is expected to
// go on with settle().
KktReply FiscalExchange::run(const QByteArray &body,
                             const std::function<bool(const QString &)> &ask)
{
    KktReply notSent;
    QString warning;
    if (!readBefore(&notSent, &warning))
        return notSent;
    FiscalJournal journal(m_journalDirectory);
    // Taken after readBefore, so this list holds just the requests that the fresh readings could
    // not settle.
    const QList<FiscalLedger::Request> unknown = m_ledger.uncertainOf(m_kktFactoryNumber);
    // A journal not read may hold a request of unknown outcome.
    if (!warning.isEmpty()
        && !ask(QStringLiteral("The journal was not read (%1): an earlier operation may have "
                               "made a document. Send %2 all the same?")
                    .arg(warning, m_operation))) {
        // Lets the caller tell an operator's refusal from a failed reading, since both come back
        // as a reply that was not sent.
        m_declined = true;
        notSent.errorText = QStringLiteral("not confirmed, nothing was sent");
        return notSent;
    }
    if (!unknown.isEmpty()) {
        QStringList names;
        for (const FiscalLedger::Request &request : unknown)
            names << QStringLiteral("\"%1\" (sent %2)").arg(request.operation, request.sentAt);
        if (!ask(QStringLiteral("The outcome of %1 is not known: a document may have been made. "
                                "Send %2 all the same?")
                     .arg(names.join(QStringLiteral(", ")), m_operation))) {
            m_declined = true;
            notSent.errorText = QStringLiteral("not confirmed, nothing was sent");
            return notSent;
        }
    }

    // The body and the RequestId are kept in the object because mismatches(), settle() and the
    // late answer check need them after this call has returned.
    m_body = QString::fromUtf8(body);
    m_requestId = newRequestId();
    // In the journal before its bytes go out (unless the caller keeps it); a shift change marks
    // every cash operation of the register there, those other programs await included.
    QString journalError;
    // The ledger must know the request first: the journal entry below is made from inFlight().
    m_ledger.sent(m_command, m_requestId, m_operation, m_body, m_baseline);
    if (changesShift(m_command)
        && (!journal.markShiftChanged(m_kktFactoryNumber, &journalError)
            || !journalError.isEmpty()))
        note(journalError);
    // A journal that cannot be written is noted and does not stop the command. The request is then
    // known to this process alone.
    if (!journal.putAwaited(m_ledger.inFlight(), &journalError) || !journalError.isEmpty())
        note(journalError);
    const KktReply reply = m_link->exchange(m_command, body, m_requestId);
    // Answered as asked, refused, or not sent at all: its outcome is known. Otherwise settle()
    // marks it uncertain.
    if (!reply.sent || reply.refused() || (reply.ok() && mismatches(reply).isEmpty())) {
        // A request whose bytes did not go out can have had no effect, so it is closed in the
        // ledger as well as in the journal.
        if (!reply.sent)
            m_ledger.answered(m_requestId);
        if (!journal.remove(m_kktFactoryNumber, {m_requestId}, &journalError)
            || !journalError.isEmpty())
            note(journalError);
    }
    // Once a new command has gone out, the older uncertain requests are given up and removed, with
    // a note for each. If nothing was sent they stay in the journal, and a later run can still try
    // to settle them.
    if (reply.sent) {
        // The operator went on knowing that these could not be told.
        for (const FiscalLedger::Request &left : m_ledger.takeUndetermined(m_kktFactoryNumber)) {
            QString error;
            if (!journal.remove(m_kktFactoryNumber, {left.requestId}, &error) || !error.isEmpty())
                note(error);
            note(QStringLiteral("earlier \"%1\" (sent %2): left unknown, \"%3\" was sent")
                     .arg(left.operation, left.sentAt, m_operation));
        }
    }
    return reply;
}

// Compares an answer with the command, the body sent and the document number expected from the
// baseline. An empty list means that it fits. It relies on what run() stored, so it has no meaning
// before that.
QStringList FiscalExchange::mismatches(const KktReply &reply) const
{
    return fiscalAnswerMismatches(m_command, m_body, reply.response.m_responseData,
                                  expectedDocumentNumber(m_baseline));
}

// Writes the ledger's entry for the request to the journal, now as one of unknown outcome. It
// searches among the uncertain requests, so markUncertain has to come first.
void FiscalExchange::journalPut(const QString &requestId)
{
    for (const FiscalLedger::Request &request : m_ledger.uncertain()) {
        if (!sameRequestId(request.requestId, requestId))
            continue;
        QString error;
        if (!FiscalJournal(m_journalDirectory).put(request, &error) || !error.isEmpty())
            note(error);
    }
}

// Called when the answer to run() left the outcome open. It records the doubt in the journal
// before trying to resolve it, so a run that ends midway still leaves the request for the next
// one. If neither the late answer nor the reading decides, the outcome stays unsettled.
void FiscalExchange::settle(const QString &reason)
{
    m_reason = reason;
    if (m_ledger.markUncertain(m_requestId, reason))
        journalPut(m_requestId);
    // A late answer comes from the register itself about this very request, so it is tried before
    // a new reading is made.
    if (settleByLateAnswer())
        return;
    FiscalBaseline reading;
    QString why;
    // The returned values are not used: a successful reading has already passed its verdict
    // through take(). The choice follows the baseline, counters for a cash operation and the
    // status for a document.
    if (isCashOperation(m_command))
        readCounters(&reading, &why);
    else
        readStatus(&reading, &why);
    // It may have come while the reading was awaited.
    if (m_outcome == FiscalLedger::Outcome::Unsettled && m_ledger.isUncertain(m_requestId))
        settleByLateAnswer();
}

// Settles the request by an answer that arrived after the wait had ended. False means there is
// none, it belongs to another command, or it does not fit; the request then stays as it was.
bool FiscalExchange::settleByLateAnswer()
{
    if (!m_link->hasLateAnswer())
        return false;
    // An answer's code is the command's code plus one, so a command 40 is answered by 41. An
    // answer without a RequestId is accepted on the code alone, and one with a different RequestId
    // is ignored.
    const ZebArmResponse &late = m_link->lateAnswer();
    // Only the answer to this command: its code, and its RequestId when it carries one.
    if (late.commandCode() != m_command + 1
        || (!late.m_requestId.trimmed().isEmpty() && !sameRequestId(late.m_requestId, m_requestId)))
        return false;
    KktReply reply;
    reply.answered = true;
    reply.response = late;
    // A successful answer must also fit the request and the expected document number, or it could
    // be the result of some other command. A refusal is taken without that comparison.
    if (late.m_result == 0 && !mismatches(reply).isEmpty())
        return false;
    FiscalLedger::Settlement settlement;
    if (!m_ledger.settleByAnswer(m_requestId, late.m_result == 0,
                                 answerDocumentNumber(late.m_responseData), &settlement))
        return false;
    // Goes through take() like the verdicts from readings, so the outcome, the log and the journal
    // are updated in the same way.
    take({settlement});
    return true;
}

// Gives an empty string while the outcome is unsettled, so the caller has to tell that case in its
// own words.
QString FiscalExchange::settlementText() const
{
    const bool cash = isCashOperation(m_command);
    switch (m_outcome) {
    case FiscalLedger::Outcome::Made:
        return cash ? QStringLiteral("operation made")
                    : QStringLiteral("document made: FD %1").arg(m_settledDocument);
    case FiscalLedger::Outcome::NotMade:
        return cash ? QStringLiteral("operation not made") : QStringLiteral("document not made");
    case FiscalLedger::Outcome::Unsettled:
        break;
    }
    return QString();
}

QJsonObject FiscalExchange::settlementJson() const
{
    // The reason for the doubt is reported under "error" even when the settlement is "made": it
    // tells why the answer was not enough, and the settlement key tells what happened.
    QJsonObject json {{"error", m_reason}};
    switch (m_outcome) {
    case FiscalLedger::Outcome::Made:
        json.insert(QStringLiteral("settlement"), QStringLiteral("made"));
        // The document number is present only for a document that was made; readers of the JSON
        // must not expect it for cash operations or the other outcomes.
        if (!isCashOperation(m_command))
            json.insert(QStringLiteral("FiscalDocNumber"), qint64(m_settledDocument));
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
