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

// The text of the first element of this name anywhere in a body; null when there is none or
// the body is not well-formed XML.
QString bodyElementText(const QString &body, const QString &element);
// The FiscalDocNumber an answer body carries; 0 when it carries none.
quint32 answerDocumentNumber(const QString &body);

// What a success answer to a fiscal request says against what was asked: one line per
// difference (an echoed value that differs or is missing, no document number); empty when the
// answer agrees with the request.
QStringList fiscalAnswerMismatches(quint32 requestCode, const QString &requestBody,
                                   const QString &answerBody);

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

// What the tool knows of the FN's last document and of the one fiscal request whose outcome is
// not known: the window and the command-line tool settle it from the next status (or counters)
// answer, or from the request's own late answer.
class FiscalLedger
{
public:
    enum class Outcome { Unsettled, Made, NotMade };

    struct Request
    {
        quint32 command = 0;
        QString requestId;
        QString operation; // the operator's name of it, e.g. "Регистрация чека"
        bool documentKnown = false;
        quint32 documentBefore = 0;
        CashCounters cashBefore;
        QString fnFactoryNumber;
        int cashType = 0; // cash operations: 1 in, 2 out
        qint64 cashSum = 0;
        QString reason; // why its outcome is not known
    };

    // The FN the numbers belong to; another FN's numbers are not compared with them.
    void noteFn(const QString &fnFactoryNumber);
    void noteLastDocument(quint32 number);
    void noteCounters(const CashCounters &counters);
    bool isDocumentKnown() const { return m_documentKnown; }
    quint32 lastDocument() const { return m_lastDocument; }
    const CashCounters &counters() const { return m_counters; }

    // A fiscal request went out: what is known before it is kept with it. Sending it while
    // another's outcome is not known forgets what is known: either may have made its document.
    void sent(quint32 command, const QString &requestId, const QString &operation,
              const QString &body);
    // Its answer came and says whether it was made (success or refusal).
    void answered(const QString &requestId, bool made, quint32 documentNumber);
    // Its outcome is not known (no answer, a lost connection, an answer that does not agree).
    void markUncertain(const QString &requestId, const QString &reason);

    bool isInFlight(const QString &requestId) const;
    bool hasUncertain() const { return m_uncertain.command != 0; }
    const Request &uncertain() const { return m_uncertain; }
    // Settling the uncertain request needs a counters answer rather than a status one.
    bool needsCounters() const { return hasUncertain() && isCashOperation(m_uncertain.command); }
    // Whether the known numbers allow settling it at all.
    bool canSettle() const;

    // A status answer: the FN's factory number and its last document number.
    Outcome settleByStatus(const QString &fnFactoryNumber, quint32 lastDocument);
    Outcome settleByCounters(const CashCounters &counters);
    // The uncertain request's own late answer.
    Outcome settleByAnswer(const QString &requestId, bool made, quint32 documentNumber);
    // The document number a Made outcome of settleByStatus or settleByAnswer found.
    quint32 settledDocument() const { return m_settledDocument; }
    // The request just settled (or left), for the lines about it.
    const Request &settled() const { return m_settled; }
    // The operator went on regardless: nothing more to settle.
    void dropUncertain();

private:
    Outcome finish(Outcome outcome);

    QString m_fnFactoryNumber;
    bool m_documentKnown = false;
    quint32 m_lastDocument = 0;
    CashCounters m_counters;
    Request m_inFlight;
    Request m_uncertain;
    Request m_settled;
    quint32 m_settledDocument = 0;
};

} // namespace ofdfnarm
