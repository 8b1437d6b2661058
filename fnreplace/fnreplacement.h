#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class KktLink;
struct KktReply;

namespace ofdfnarm {
class CGetStatus;
class CRegistration;
} // namespace ofdfnarm

// The replacement of a register's FN as one procedure: pre-checks, a snapshot of the
// registration and the settings, the FN close, the OFD's confirmation of its report, the
// engineer's swap, the re-registration for the replacement and the reports, and a summary for
// the tax service's online account. Its state is saved whole after every step, per register, in
// the data folder; every run starts from what the register says, so a step already done is
// recognised and never sent again. The window's dialog and quorvan-cli drive it.
class FnReplacement
{
public:
    enum class StepId {
        ShiftClosed,
        NoOpenDocument,
        OfdQueue,
        FnState,
        Snapshot,
        FnClose,
        OfdConfirmation,
        Swap,
        ReRegistration,
        Reports,
        Summary
    };
    static constexpr int kStepCount = 11;

    enum class StepState { Pending, Done, Skipped, Blocked, Waiting, Failed };

    struct Step
    {
        StepId id = StepId::ShiftClosed;
        StepState state = StepState::Pending;
        QStringList result; // what the step found or did
        QString action; // what the engineer must do for it to pass
        QString at; // local time of its last change, ISO form
    };

    // Why a run stopped.
    enum class Stop {
        Finished, // every step done
        Differences, // done, but the new registration differs from the snapshot
        WaitingForEngineer, // the FN is to be replaced
        WaitingForOfd, // the OFD has not confirmed the closing report yet
        Blocked, // a pre-check does not pass
        Declined, // the engineer said no to a fiscal request
        Refused, // the register refused a request
        NoAnswer, // no answer, or an outcome that could not be settled
        CannotSave // the state could not be written: nothing is sent without it
    };

    struct Options
    {
        QString dataDirectory; // the journal's folder: the state and the summary go beside it
        QString cashier;
        // How long an OFD queue is waited for in one run, and how often it is read.
        int ofdWaitSeconds = 120;
        int pollMs = 2000;
    };

    // A Yes/No question before every fiscal request; it names the step.
    using Confirm = std::function<bool(const QString &question)>;
    // Progress lines (the OFD waits, each step's outcome).
    using Progress = std::function<void(const QString &line)>;
    // Asked between readings of a wait and before every step: true ends the wait and the run.
    using Cancelled = std::function<bool()>;

    FnReplacement(KktLink *link, const Options &options);

    void setConfirm(const Confirm &confirm) { m_confirm = confirm; }
    void setProgress(const Progress &progress) { m_progress = progress; }
    void setCancelled(const Cancelled &cancelled) { m_cancelled = cancelled; }
    void setCashier(const QString &cashier) { m_options.cashier = cashier; }

    // Reads the register's factory number and the procedure's saved state for it. False with
    // the reason when the register does not answer or the state cannot be read. A damaged or
    // old-format state is set aside (notice() says so) and the procedure starts from what the
    // register says, unless the register cannot tell which steps were done (openBlocked()).
    bool open(QString *errorText);
    bool openBlocked() const { return m_openBlocked; }
    QString notice() const { return m_notice; }
    // The state saved for the register, read without asking the register anything.
    bool openSaved(const QString &kktFactoryNumber, QString *errorText);
    // A procedure is under way for the register (started, not finished).
    bool inProgress() const;
    bool finished() const;
    // A finished procedure is set aside so that a new one can start.
    bool startNew(QString *errorText);

    // Runs the steps from the first one not done until one stops.
    Stop run();

    QString kktFactoryNumber() const { return m_kktFactoryNumber; }
    QString statePath() const;
    QString summaryPath() const { return m_state.value(QStringLiteral("summaryPath")).toString(); }
    QString summaryText() const { return m_state.value(QStringLiteral("summary")).toString(); }
    QString oldFn() const { return m_state.value(QStringLiteral("oldFn")).toString(); }
    QString newFn() const { return m_state.value(QStringLiteral("newFn")).toString(); }
    // Why the last run stopped, in one line.
    QString stopText() const { return m_stopText; }
    QList<Step> steps() const;
    // The first step not done; Summary's successor when all are.
    int currentStep() const;
    QJsonObject toJson() const;

    static QString stepTitle(StepId id);
    static QString stepKey(StepId id);
    static QString stateKey(StepState state);
    // The state as the engineer reads it: "выполнен", "не пройден"...
    static QString stateTitle(StepState state);
    static QString stopKey(Stop stop);
    // The file of the state of the register's procedure in the folder.
    static QString statePathOf(const QString &dataDirectory, const QString &kktFactoryNumber);

private:
    // One step's work: its new state with its lines; Done goes on to the next step.
    struct Outcome
    {
        StepState state = StepState::Done;
        Stop stop = Stop::Finished;
        QString line; // why it stopped, for stopText
    };

    enum class Fiscal { Made, Refused, Declined, Unknown, NotSaved };

    Outcome runStep(StepId id);
    Outcome shiftClosed();
    Outcome noOpenDocument();
    Outcome ofdQueue();
    Outcome fnState();
    Outcome snapshot();
    Outcome fnClose();
    Outcome ofdConfirmation();
    Outcome swap();
    Outcome reRegistration();
    Outcome reports();
    Outcome summary();

    // The status now; false with the reason.
    bool readStatus(ofdfnarm::CGetStatus *status, QString *why);
    bool readRegistration(ofdfnarm::CRegistration *parameters, QString *why);
    // One fiscal request: asked, its baseline read, the sending saved before it goes, its
    // outcome from the answer or settled from the register's status.
    Fiscal sendFiscal(StepId id, quint32 command, const QByteArray &body, const QString &question,
                      QString *answerBody, QString *why);
    // A fiscal request of the step whose outcome was not known (lost answer, killed run):
    // settled from the status against its baseline. Unknown while the status cannot tell.
    Fiscal settleFiscal(StepId id, const ofdfnarm::CGetStatus &status, QString *why);
    // A request of the step that stays unsettled while the register shows the step done: taken
    // as made, its document not known, and out of the journal.
    void takeUndetermined(StepId id, const QString &why);
    QJsonObject fiscalRecord(StepId id) const;
    void setFiscalRecord(StepId id, const QJsonObject &record);
    // The OFD queue read again until it is empty, the time is up or the wait is cancelled.
    bool waitForQueue(const QString &what, ofdfnarm::CGetStatus *status, QString *why);
    // The snapshot's fields against a registration answer: one line per difference.
    QStringList differences(const ofdfnarm::CRegistration &answer) const;
    bool autonomous() const;

    Step step(StepId id) const;
    void setStep(StepId id, StepState state, const QStringList &result,
                 const QString &action = QString());
    void progress(const QString &line);
    bool save(QString *errorText);
    bool load(QString *errorText);
    bool setAsideUnreadable(QString *errorText);
    Stop stopWith(Stop stop, const QString &line);

    KktLink *m_link;
    Options m_options;
    Confirm m_confirm;
    Progress m_progress;
    Cancelled m_cancelled;
    QString m_kktFactoryNumber;
    QJsonObject m_state;
    QString m_stopText;
    QString m_unreadable; // why the state file could not be read
    QString m_notice;
    bool m_openBlocked = false;
};
