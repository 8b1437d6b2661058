#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace ofdfnarm {

// A request identifier as the register may write it back: braces dropped, lower case.
QString normalizedRequestId(const QString &id);
// True when both name the same request; an empty identifier names none.
bool sameRequestId(const QString &a, const QString &b);
// The RequestId of a serialised request envelope; empty when it has none.
QString requestIdOf(const QByteArray &request);

// Requests that make a fiscal document in the FN or move cash: their outcome must be known.
bool isFiscalRequest(quint32 requestCode);
// Cash in and out make no FN document: the shift's counters tell whether they were made.
bool isCashOperation(quint32 requestCode);
// A shift opening or closing: the shift's cash counters start anew.
bool changesShift(quint32 requestCode);

// The text of the first element of this name anywhere in a body; null when there is none or
// the body is not well-formed XML.
QString bodyElementText(const QString &body, const QString &element);
// The FiscalDocNumber an answer body carries; 0 when it carries none.
quint32 answerDocumentNumber(const QString &body);

// What a success answer to a fiscal request says against what was asked: one line per
// difference (an echoed value that differs or is missing, no document number); empty when the
// answer agrees with the request.
// With expectedDocument (not 0), a document-making request's FiscalDocNumber must be it.
QStringList fiscalAnswerMismatches(quint32 requestCode, const QString &requestBody,
                                   const QString &answerBody, quint32 expectedDocument = 0);

// The shift's cash-in and cash-out counters (sums in ten-thousandths).
struct CashCounters
{
    bool known = false;
    int incomeCount = 0;
    qint64 incomeSum = 0;
    int outcomeCount = 0;
    qint64 outcomeSum = 0;
};
// Reads them from a counters answer body; not known when it does not parse.
CashCounters cashCountersOf(const QString &countersBody);
class CKktCounters;
CashCounters cashCountersOf(const CKktCounters &answer);

// What a fiscal request is settled against, read from the register right before it: the
// register's identity (KKT and FN factory numbers) and the FN's last document (a status) or the
// shift's cash counters (cash in and out).
struct FiscalBaseline
{
    QString kktFactoryNumber;
    QString fnFactoryNumber;
    bool documentKnown = false;
    quint32 lastDocument = 0;
    CashCounters cash;

    // A status baseline: only one with an FN part and the FN's factory number counts.
    static FiscalBaseline ofStatus(const QString &kktFactoryNumber, const QString &fnFactoryNumber,
                                   quint32 lastDocument);
    static FiscalBaseline ofCounters(const QString &kktFactoryNumber,
                                     const QString &fnFactoryNumber, const CashCounters &counters);
    // Both factory numbers are known.
    bool identified() const { return !kktFactoryNumber.isEmpty() && !fnFactoryNumber.isEmpty(); }
    bool sameRegister(const FiscalBaseline &other) const
    {
        return identified() && kktFactoryNumber == other.kktFactoryNumber
            && fnFactoryNumber == other.fnFactoryNumber;
    }
};

// The fiscal requests whose outcome is not known, in the order they were sent, each with the
// baseline read before it; settled from the next status (or counters) of the same register, or
// from the request's own late answer. The window and the command-line tool keep them in the
// register's journal (FiscalJournal) until they are settled.
class FiscalLedger
{
public:
    enum class Outcome { Unsettled, Made, NotMade };

    // The program that sent a request and still awaits its answer: its process, the process's
    // start time (so that a pid used again is not taken for it) and the program's name.
    struct Awaiter
    {
        qint64 pid = 0; // 0: nobody awaits it, its outcome is not known
        quint64 startTime = 0; // clock ticks after boot, as /proc/PID/stat gives it
        QString program;

        bool awaited() const { return pid > 0; }
    };

    struct Request
    {
        quint32 command = 0;
        QString requestId;
        QString operation; // the operator's name of it, e.g. "Регистрация чека"
        FiscalBaseline baseline;
        int cashType = 0; // cash operations: 1 in, 2 out
        qint64 cashSum = 0;
        QString reason; // why its outcome is not known
        QString sentAt; // local time of the send, ISO form
        // A status or the counters of its register could not tell; its outcome stays unknown.
        bool undetermined = false;
        // A shift was opened or closed after it: the shift's counters no longer tell (cash).
        bool shiftChanged = false;
        // Journaled before it was sent: the program that awaits its answer.
        Awaiter awaitedBy;
    };

    // What one reading (or a late answer) says of one uncertain request.
    struct Settlement
    {
        Request request;
        Outcome outcome = Outcome::Unsettled;
        quint32 document = 0; // Made documents: its number
        QString detail; // Unsettled: why the reading cannot tell
    };

    // A fiscal request goes out after its baseline was read. A shift opening or closing marks
    // the register's uncertain cash operations kept here (the shift's counters no longer tell)
    // and returns those it changed; FiscalJournal::markShiftChanged marks the journal's.
    QList<Request> sent(quint32 command, const QString &requestId, const QString &operation,
                        const QString &body, const FiscalBaseline &baseline);
    // Its answer came and it was taken (success or refusal).
    void answered(const QString &requestId);
    // Its outcome is not known (no answer, a lost connection, an answer that does not agree);
    // false when it is not the request in flight.
    bool markUncertain(const QString &requestId, const QString &reason);
    bool isInFlight(const QString &requestId) const;
    const Request &inFlight() const { return m_inFlight; }

    bool hasUncertain() const { return !m_uncertain.isEmpty(); }
    const QList<Request> &uncertain() const { return m_uncertain; }
    // The uncertain requests of one register (KKT factory number).
    QList<Request> uncertainOf(const QString &kktFactoryNumber) const;
    bool isUncertain(const QString &requestId) const;
    // A status (or counters) of this register could still settle one of them.
    bool needsStatus(const QString &kktFactoryNumber) const;
    bool needsCounters(const QString &kktFactoryNumber) const;

    // A status of a register: its uncertain document requests of the same KKT and FN that no
    // reading has judged yet. N of them since the first one's baseline: none made or all made
    // settles them all; any other count leaves each undetermined.
    QList<Settlement> settleByStatus(const FiscalBaseline &status);
    // The same for cash in and out from the shift's counters, which must add up exactly.
    QList<Settlement> settleByCounters(const FiscalBaseline &counters);
    // The uncertain request's own late answer; its document number must follow its baseline.
    bool settleByAnswer(const QString &requestId, bool made, quint32 documentNumber,
                        Settlement *settlement);
    // The undetermined requests of the register end: the operator went on knowing of them.
    QList<Request> takeUndetermined(const QString &kktFactoryNumber);
    // Settled by another program (it left the journal): false when it was not kept.
    bool forget(const QString &requestId);
    // Uncertain requests read back from the journal; those already kept are not added twice.
    void restore(const QList<Request> &requests);
    // The shift marks the journal holds for requests kept here (uncertain or in flight): another
    // program marks them there when it opens or closes the shift while they are awaited.
    void takeShiftMarks(const QList<Request> &journaled);

private:
    Request m_inFlight;
    QList<Request> m_uncertain;
};

// The document number a success answer must carry: the baseline's last document plus one
// (0 when the baseline is not known or is the largest number).
quint32 expectedDocumentNumber(const FiscalBaseline &baseline);

} // namespace ofdfnarm
