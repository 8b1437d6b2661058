#pragma once

#include "fiscalledger.h"
#include "kktlink.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

// A fiscal command of quorvan-cli whose outcome is always known where the register can tell:
// right before it the register's factory number, its status (the FN's factory number and last
// document) and, for cash in and out, its counters are read; when its answer does not come or
// does not agree with it, the same is read again after it. What stays unknown goes into the
// register's journal, shared with the window, and the next run settles it.
class FiscalExchange
{
public:
    // journalDirectory: the data folder the journal files are in.
    FiscalExchange(KktLink *link, quint32 command, const QString &operation,
                   const QString &journalDirectory);

    // Reads the baseline and settles what the journal holds; when operations of this register
    // stay uncertain, ask (their names) decides whether the command goes out. Then sends it.
    // A reply that was not sent says why in errorText; notes() tell what the journal held.
    KktReply run(const QByteArray &body, const std::function<bool(const QString &)> &ask);
    // The register's factory number as read on this same connection before: run() does not
    // read it again. The status, and the FN's factory number with it, is read all the same.
    void setKnownIdentity(const QString &kktFactoryNumber)
    {
        m_kktFactoryNumber = kktFactoryNumber;
    }
    QString kktFactoryNumber() const { return m_kktFactoryNumber; }
    // Reads the identity and the status (and counters when they can tell) and settles what the
    // journal holds with them; sends nothing else. False with the reason when there is no
    // reading.
    bool settleJournal(QString *errorText);
    // What the readings said of the journal's requests (other than this command).
    QList<ofdfnarm::FiscalLedger::Settlement> earlierSettlements() const { return m_earlier; }
    // The reading right before the command.
    const ofdfnarm::FiscalBaseline &baseline() const { return m_baseline; }
    // Lines about the operations of the journal (settled, or still unknown), for stderr.
    QStringList notes() const { return m_notes; }
    // Not sent because the operator did not confirm.
    bool declined() const { return m_declined; }

    // The command ended without a usable answer: why, and what the register says now.
    void settle(const QString &reason);
    ofdfnarm::FiscalLedger::Outcome outcome() const { return m_outcome; }
    QString reason() const { return m_reason; }
    // "document made: FD N", "document not made", "operation made" or "operation not made";
    // empty when unsettled.
    QString settlementText() const;
    // The settlement's fields for --json output.
    QJsonObject settlementJson() const;
    // What the answer says against the request and its baseline (empty when it agrees).
    QStringList mismatches(const KktReply &reply) const;

private:
    // Reads the status (or counters) and settles the uncertain ones with it; false with the
    // reason when it gives no usable reading.
    bool readStatus(ofdfnarm::FiscalBaseline *reading, QString *why);
    bool readCounters(ofdfnarm::FiscalBaseline *reading, QString *why);
    // The identity, the journal and the baseline; false with the reply not sent.
    bool readBefore(KktReply *notSent, QString *warning);
    void take(const QList<ofdfnarm::FiscalLedger::Settlement> &settlements);
    // Its own late answer, when it has come, tells first; false when none has (or it does not
    // agree with the request).
    bool settleByLateAnswer();
    void journalPut(const QString &requestId);
    // A line for stderr, written to the log as well.
    void note(const QString &line);

    KktLink *m_link;
    quint32 m_command;
    QString m_operation;
    QString m_journalDirectory;
    QString m_body;
    QString m_requestId;
    QString m_kktFactoryNumber;
    ofdfnarm::FiscalBaseline m_baseline;
    ofdfnarm::FiscalLedger m_ledger;
    ofdfnarm::FiscalLedger::Outcome m_outcome = ofdfnarm::FiscalLedger::Outcome::Unsettled;
    quint32 m_settledDocument = 0;
    QString m_reason;
    QStringList m_notes;
    QList<ofdfnarm::FiscalLedger::Settlement> m_earlier;
    bool m_declined = false;

    KktReply refusedBefore(KktReply reply, const QString &reason, const QString &what,
                           const QString &whatInRussian);
};
