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
#include <QTimeZone>

#include <memory>

// One register of a fleet: what its status says and what needs attention.
struct FleetRow
{
    QString connection;
    QString name;
    FleetLabels labels;
    int line = 0; // in the fleet file
    QTimeZone zone; // of the register's clock; invalid: the poller's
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
    bool fnRead = false; // the status carried the FN's part
    int lifePhase = 0;
    bool fnNeedChange = false;
    bool fnResourceEnding = false;
    bool fnOverflow = false;
    bool ofdOverdue = false;
    QDateTime lastDocTime;
    QDateTime oldestUnsentTime;
    QDateTime ofdBlockTime; // when the FN stops for the oldest unsent document
    bool ofdSettingsRead = false; // the OFD host and port, read for a register with unsent ones
    QString ofdHost;
    int ofdPort = 0;
    QString ofdInn;
    // The OFD host the register is expected to use; empty when nothing says (a profile fills it).
    QString expectedOfdHost;
    bool clockRead = false;
    qint64 clockOffsetSeconds = 0; // the register's clock minus the workstation's
    bool clockSet = false; // by --sync-clock
    ProfileCheck profile; // with --profile
    QList<SettingsDrift> drifts;
    QStringList alarms;
};

// Fills the values and alarms of a row from a status answer, as of now. The register's times
// are its local times: read in row->zone when it is valid, else in the poller's zone.
void evaluateStatus(FleetRow *row, const QString &statusBody, const QDateTime &now);
// Fills the OFD host and port from the registration parameters' answer.
// With a profile, the registration's OFD host is compared with that OFD's usual host.
void evaluateOfdSettings(FleetRow *row, const QString &registrationBody,
                         const FleetProfile *profile = nullptr);
// A register's local time (without a zone) read in zone; the poller's zone when invalid.
QDateTime registerTime(const QDateTime &local, const QTimeZone &zone);
// Unreachable first, then by the number of alarms, then the fewest FN days left.
void sortByUrgency(QList<FleetRow> *rows);

QStringList fleetTable(const QList<FleetRow> &rows, bool clock = false);
// Columns padded to the widest cell of each, the last one as it is.
QStringList alignedTable(const QList<QStringList> &table);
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
    bool logExchanges = false; // every exchange in the log, not only those of failed polls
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
        StageOfdSettings,
        StageClock,
        StageSetClock,
        StageProfile,
        StageDone
    };

    void startNext();
    void start(int index);
    void step(int index, const KktReply &reply);
    void askClockOrFinish(int index);
    bool readNextProfileKind(int index);
    void done(int index);

    QList<KktEndpoint> m_endpoints;
    QList<FleetRow> m_rows;
    QList<KktLink *> m_links;
    QList<Stage> m_stage;
    QList<int> m_profileKind; // the kind being read for the profile
    QList<QElapsedTimer> m_started;
    QList<QList<LoggedLine>> m_exchanges; // held until the poll's end shows whether it failed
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
