#pragma once

#include "fiscalledger.h"
#include "kktlink.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// A fiscal command of quorvan-cli whose outcome is always known where the register can tell:
// the FN's last document number (the counters, for cash in and out) is read before it, and when
// its answer does not come or does not agree with it, the same is read again after it.
class FiscalExchange
{
public:
    FiscalExchange(KktLink *link, quint32 command, const QString &operation);

    // Reads what the outcome is settled against, then sends the command.
    KktReply run(const QByteArray &body);

    // The command ended without a usable answer: why, and what the register says now.
    void settle(const QString &reason);
    ofdfnarm::FiscalLedger::Outcome outcome() const { return m_outcome; }
    QString reason() const { return m_reason; }
    // "document made: FD N", "document not made", "operation made" or "operation not made";
    // empty when unsettled.
    QString settlementText() const;
    // The settlement's fields for --json output.
    QJsonObject settlementJson() const;
    // What the answer says against the request (empty when it agrees).
    QStringList mismatches(const KktReply &reply) const;

private:
    // Reads the status (or counters) into the ledger; false when it got no answer.
    bool readBaseline(bool settling);
    // Its own late answer, when it has come, tells first; false when none has (or it does not
    // agree with the request).
    bool settleByLateAnswer();

    KktLink *m_link;
    quint32 m_command;
    QString m_operation;
    QString m_body;
    QString m_requestId;
    ofdfnarm::FiscalLedger m_ledger;
    ofdfnarm::FiscalLedger::Outcome m_outcome = ofdfnarm::FiscalLedger::Outcome::Unsettled;
    QString m_reason;
};
