#pragma once

#include "fleetfile.h"
#include "fleetprofile.h"
#include "kktlink.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// One register of a fleet: what its status says and what needs attention.
struct FleetRow
{
    QString connection;
    QString name;
    FleetLabels labels;
    int line = 0; // in the fleet file
    double pollSeconds = 0;
    bool reachable = false;
    QString error; // why unreachable, or the refusal of the status request
    QString kktFactoryNumber;
    QString fnFactoryNumber;
    QDateTime fnExpiration;
    qint64 fnDaysLeft = 0;
    bool statusRead = false;
    bool shiftOpen = false;
    qint64 shiftOpenHours = 0; // since the last document at least
    int unsentCount = 0;
    qint64 oldestUnsentHours = 0;
    quint32 lastFdNumber = 0;
    // What the metrics carry besides.
    QString kktFirmware;
    QString fnFirmware;
    int lifePhase = 0;
    bool fnNeedChange = false;
    bool fnResourceEnding = false;
    bool fnOverflow = false;
    bool ofdOverdue = false;
    QDateTime lastDocTime;
    QDateTime oldestUnsentTime;
    bool clockRead = false;
    qint64 clockOffsetSeconds = 0; // the register's clock minus the workstation's
    bool clockSet = false; // by --sync-clock
    ProfileCheck profile; // with --profile
    QList<SettingsDrift> drifts;
    QStringList alarms;
};

// Fills the values and alarms of a row from a status answer, as of now.
void evaluateStatus(FleetRow *row, const QString &statusBody, const QDateTime &now);
// Unreachable first, then by the number of alarms, then the fewest FN days left.
void sortByUrgency(QList<FleetRow> *rows);

QStringList fleetTable(const QList<FleetRow> &rows, bool clock = false);
QStringList fleetCsv(const QList<FleetRow> &rows, bool clock = false);
QByteArray fleetJson(const QList<FleetRow> &rows);
int fleetExitCode(const QList<FleetRow> &rows);

// How a fleet is polled.
struct FleetOptions
{
    int jobs = 16;
    int timeoutMs = 30000;
    bool clock = false; // also read every register's clock
    bool syncClock = false; // and set those that are off by more than maxOffsetSeconds
    qint64 maxOffsetSeconds = 0;
    std::shared_ptr<const FleetProfile> profile; // the settings compared, when given
};

// Asks every register for its status, at most jobs at a time (one POS at a time: the
// forward's local port is shared). A register that cannot be started for want of file
// descriptors waits for a free slot: that is the poller's limit, not the register's state.
class FleetPoll : public QObject
{
    Q_OBJECT

public:
    FleetPoll(const QList<FleetEntry> &entries, const FleetOptions &options);
    // Every register's row, the most urgent first.
    QList<FleetRow> run();

signals:
    void finished();

private:
    enum Stage {
        StageStatus,
        StageFactoryNumber,
        StageClock,
        StageSetClock,
        StageProfile,
        StageDone
    };

    void startNext();
    void start(int index);
    void step(int index, const KktReply &reply);
    bool readNextProfileKind(int index);
    void done(int index);

    QList<KktEndpoint> m_endpoints;
    QList<FleetRow> m_rows;
    QList<KktLink *> m_links;
    QList<Stage> m_stage;
    QList<int> m_profileKind; // the kind being read for the profile
    QList<QElapsedTimer> m_started;
    FleetOptions m_options;
    int m_jobs; // lowered when the descriptors run out
    int m_next = 0;
    int m_running = 0;
    int m_finished = 0;
    bool m_posBusy = false;
    QList<int> m_waitingPos;
    QList<int> m_retry; // waiting for a free descriptor
};

// Polls the fleet; a large one is shared among a few threads, each polling its part (every
// POS in the first, one at a time). Every register's row, the most urgent first.
QList<FleetRow> pollFleet(const QList<FleetEntry> &entries, const FleetOptions &options);

// The poller's open-file limit raised, within the hard limit, to what jobs links need; the
// number of jobs the limit allows, with a note when that is fewer.
int raiseOpenFileLimit(int jobs, QString *note);
