#include "fleet.h"

#include "cgetdatetime.h"
#include "cgetstatus.h"
#include "commandcodes.h"
#include "cregistration.h"
#include "csetdatetime.h"
#include "csettings.h"
#include "logger.h"
#include "protocolerror.h"
#include "requestbuilders.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include <sys/resource.h>

using namespace ofdfnarm;

namespace {

constexpr int kFnExpiryAlarmDays = 30;
constexpr int kUnsentAlarmHours = 3 * 24;
constexpr int kShiftAlarmHours = 24;
constexpr int kClockAlarmSeconds = 5 * 60;
// The FN stops taking documents this many days after the oldest one the OFD has not confirmed.
constexpr int kOfdBlockDays = 30;
constexpr int kOfdBlockAlarmDays = 5;
constexpr int kFiscalMode = 3;

// A thread polls at least this many registers at once before another one shares the work.
constexpr int kJobsPerThread = 64;
// Reached at 256 simultaneous polls, 4 times kJobsPerThread, if the machine runs that many
// threads.
constexpr int kMaxThreads = 4;

// Descriptors kept free for the program itself: standard streams, the log, the event loop.
constexpr int kReservedDescriptors = 32;

// Polls one part of the fleet in a thread of its own.
class FleetWorker : public QThread
{
public:
    // Keeps its own copies, so the caller's entries and options may go away while the thread runs.
    FleetWorker(const QList<FleetEntry> &entries, const FleetOptions &options)
        : m_entries(entries)
        , m_options(options)
    {
    }

    // Call it only after wait() has returned: run() writes m_rows without a lock.
    QList<FleetRow> rows() const { return m_rows; }

protected:
    // The poll is created here and not in the constructor, so that it, its links and its timers
    // belong to this thread and get their events from the loop in FleetPoll::run.
    void run() override
    {
        FleetPoll poll(m_entries, m_options);
        m_rows = poll.run();
    }

private:
    QList<FleetEntry> m_entries;
    FleetOptions m_options;
    QList<FleetRow> m_rows;
};

// Built on first use; the language guarantees a single construction even when several workers get
// here at once.
LogChannel &fleetLog()
{
    static LogChannel channel(QStringLiteral("kkt"));
    return channel;
}

QString dateText(const QDateTime &value)
{
    return value.isValid() ? value.date().toString(Qt::ISODate) : QString();
}

// Days are cut, not rounded: 47 gives 47h, while 48 and 71 both give 2d.
QString ageText(qint64 hours)
{
    return hours >= 48 ? QStringLiteral("%1d").arg(hours / 24) : QStringLiteral("%1h").arg(hours);
}

// Why a register whose FN is not in fiscal mode cannot sell.
QString lifePhaseAlarm(int phase)
{
    switch (phase) {
    case 0:
        return QStringLiteral("cannot sell: FN in set-up (phase 0)");
    case 1:
        return QStringLiteral("cannot sell: FN not registered (phase 1)");
    case 7:
        return QStringLiteral("cannot sell: FN closed (phase 7)");
    case 15:
        return QStringLiteral("cannot sell: FN archive closed (phase 15)");
    default:
        return QStringLiteral("cannot sell: FN life phase %1").arg(phase);
    }
}

// The OFD the register sends to and when its FN blocks, for a register with unsent documents.
QString ofdText(const FleetRow &row, const QDateTime &now)
{
    QStringList parts;
    if (row.ofdSettingsRead) {
        QString host = QStringLiteral("%1:%2").arg(row.ofdHost).arg(row.ofdPort);
        if (!row.expectedOfdHost.isEmpty()
            && row.expectedOfdHost.compare(row.ofdHost, Qt::CaseInsensitive) != 0)
            host += QStringLiteral(" (expected %1)").arg(row.expectedOfdHost);
        parts << host;
    }
    if (row.ofdBlockTime.isValid()) {
        const qint64 left = now.secsTo(row.ofdBlockTime);
        parts << (left > 0 ? QStringLiteral("blocks in %1").arg(ageText(left / 3600))
                           : QStringLiteral("blocked"));
    }
    return parts.join(QStringLiteral(", "));
}

QString clockText(const FleetRow &row)
{
    if (!row.clockRead)
        return QString();
    // A negative number brings its own minus sign, so only the plus is added: 12 gives +12 s.
    const QString offset = QStringLiteral("%1%2 s")
                               .arg(row.clockOffsetSeconds >= 0 ? QStringLiteral("+") : QString())
                               .arg(row.clockOffsetSeconds);
    // The offset shown beside the mark is the one found before the clock was set; it is not
    // measured again.
    return row.clockSet ? offset + QStringLiteral(" (set)") : offset;
}

// The columns shown: a NAME first when the fleet file names its registers, CLOCK with --clock,
// OFD when a register has unsent documents.
struct Columns
{
    bool name = false;
    bool clock = false;
    bool ofd = false;
    QDateTime now = QDateTime::currentDateTime();

    Columns(const QList<FleetRow> &rows, bool withClock)
        : clock(withClock)
    {
        for (const FleetRow &row : rows) {
            name = name || row.name != row.connection;
            ofd = ofd || row.ofdSettingsRead || row.ofdBlockTime.isValid();
        }
    }
};

QStringList cells(const FleetRow &row, const Columns &columns)
{
    QStringList values;
    if (!row.reachable) {
        values << row.connection << QStringLiteral("no");
        for (int n = 0; n < 8; ++n)
            values << QString();
    } else {
        values << row.connection << QStringLiteral("yes") << row.kktFactoryNumber
               << row.fnFactoryNumber << dateText(row.fnExpiration)
               << (row.statusRead ? QString::number(row.fnDaysLeft) : QString())
               << (row.statusRead
                       ? (row.shiftOpen ? QStringLiteral("open ") + ageText(row.shiftOpenHours)
                                        : QStringLiteral("closed"))
                       : QString())
               << (row.statusRead ? QString::number(row.unsentCount) : QString())
               << (row.unsentCount > 0 ? ageText(row.oldestUnsentHours) : QString())
               << (row.statusRead ? QString::number(row.lastFdNumber) : QString());
    }
    if (columns.ofd)
        values << ofdText(row, columns.now);
    if (columns.clock)
        values << clockText(row);
    values << row.alarms.join(QStringLiteral(", "));
    if (columns.name)
        values.prepend(row.name);
    return values;
}

QStringList header(const Columns &columns)
{
    QStringList names = {"CONNECTION", "REACHABLE", "KKT",    "FN",     "FN EXPIRES",
                         "DAYS LEFT",  "SHIFT",     "UNSENT", "OLDEST", "LAST FD"};
    if (columns.ofd)
        names << QStringLiteral("OFD");
    if (columns.clock)
        names << QStringLiteral("CLOCK");
    names << QStringLiteral("ALARMS");
    if (columns.name)
        names.prepend(QStringLiteral("NAME"));
    return names;
}

// Quotes a cell only if it holds a comma, a quote or a line feed, and doubles the quotes inside:
// a"b becomes "a""b".
QString csvCell(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QDateTime registerTime(const QDateTime &local, const QTimeZone &zone)
{
    if (!zone.isValid() || !local.isValid())
        return local;
    return QDateTime(local.date(), local.time(), zone);
}

void evaluateStatus(FleetRow *row, const QString &statusBody, const QDateTime &nowAnywhere)
{
    CGetStatus status;
    status.fromString(statusBody);
    row->statusRead = true;
    row->kktFirmware = status.m_kktFwVersion;
    // Days counted by the register's calendar.
    const QDateTime now = row->zone.isValid() ? nowAnywhere.toTimeZone(row->zone) : nowAnywhere;
    if (status.m_fnStatus) {
        const CFNStatus &fn = *status.m_fnStatus;
        const QDateTime expiration = registerTime(fn.m_expirationDate, row->zone);
        const QDateTime lastDocTime = registerTime(fn.m_lastDocDateTime, row->zone);
        row->fnRead = true;
        row->fnFactoryNumber = fn.m_factoryNum;
        row->fnExpiration = expiration;
        row->fnDaysLeft = now.daysTo(expiration);
        row->shiftOpen = fn.m_shiftState == 1;
        // The status does not say when the shift opened; its last document is no older.
        if (row->shiftOpen && lastDocTime.isValid())
            row->shiftOpenHours = lastDocTime.secsTo(now) / 3600;
        row->lastFdNumber = fn.m_lastDocNumber;
        row->lastDocTime = lastDocTime;
        row->fnFirmware = fn.m_fwVersion;
        row->lifePhase = fn.m_lifePhase;
        row->fnNeedChange = fn.m_statusNeedChange;
        row->fnResourceEnding = fn.m_statusEndingResource;
        row->fnOverflow = fn.m_statusOverflow;
        row->ofdOverdue = fn.m_statusOverdueSending;
        if (fn.m_lifePhase != kFiscalMode)
            row->alarms << lifePhaseAlarm(fn.m_lifePhase);
        if (expiration.isValid() && row->fnDaysLeft <= kFnExpiryAlarmDays)
            row->alarms << QStringLiteral("FN expires in %1 days").arg(row->fnDaysLeft);
        if (row->shiftOpen && row->shiftOpenHours > kShiftAlarmHours)
            row->alarms << QStringLiteral("shift open %1").arg(ageText(row->shiftOpenHours));
        if (fn.m_statusNeedChange)
            row->alarms << QStringLiteral("FN replacement needed");
        if (fn.m_statusEndingResource)
            row->alarms << QStringLiteral("FN resource ending");
        if (fn.m_statusOverflow)
            row->alarms << QStringLiteral("FN overflow");
        if (fn.m_statusOverdueSending)
            row->alarms << QStringLiteral("OFD answer overdue");
    }
    if (status.m_ofdStatus) {
        const COFDStatus &ofd = *status.m_ofdStatus;
        row->unsentCount = ofd.m_queueLength;
        const QDateTime oldest = registerTime(ofd.m_firstQueueDocDateTime, row->zone);
        if (ofd.m_queueLength > 0 && oldest.isValid()) {
            row->oldestUnsentTime = oldest;
            row->oldestUnsentHours = oldest.secsTo(now) / 3600;
            row->ofdBlockTime = oldest.addDays(kOfdBlockDays);
            if (row->oldestUnsentHours > kUnsentAlarmHours)
                row->alarms << QStringLiteral("unsent OFD document %1 old")
                                   .arg(ageText(row->oldestUnsentHours));
            const qint64 left = now.secsTo(row->ofdBlockTime);
            if (left <= 0)
                row->alarms << QStringLiteral("FN blocked for unsent documents");
            else if (left < qint64(kOfdBlockAlarmDays) * 86400)
                row->alarms << QStringLiteral("FN blocks in %1 for unsent documents")
                                   .arg(ageText(left / 3600));
        }
    }
}

void evaluateOfdSettings(FleetRow *row, const QString &registrationBody,
                         const FleetProfile *profile)
{
    CRegistration parameters;
    parameters.fromString(registrationBody);
    row->ofdSettingsRead = true;
    row->ofdHost = parameters.m_ofdHost.trimmed();
    row->ofdPort = parameters.m_ofdPort;
    row->ofdInn = parameters.m_ofdInn;
    if (profile && row->expectedOfdHost.isEmpty())
        row->expectedOfdHost = profile->ofdHostOf(row->ofdInn.trimmed());
    if (!row->expectedOfdHost.isEmpty()
        && row->expectedOfdHost.compare(row->ofdHost, Qt::CaseInsensitive) != 0)
        row->alarms
            << QStringLiteral("OFD host %1, expected %2").arg(row->ofdHost, row->expectedOfdHost);
}

// The first criterion that differs decides. The sort is stable because pollFleet first puts the
// rows in file order and expects equally urgent ones to stay that way.
void sortByUrgency(QList<FleetRow> *rows)
{
    std::stable_sort(rows->begin(), rows->end(), [](const FleetRow &a, const FleetRow &b) {
        if (a.reachable != b.reachable)
            return !a.reachable;
        if (a.alarms.size() != b.alarms.size())
            return a.alarms.size() > b.alarms.size();
        // Without a status fnDaysLeft is just its default 0, so such rows are set apart before the
        // days are compared.
        if (a.statusRead != b.statusRead)
            return !a.statusRead;
        return a.fnDaysLeft < b.fnDaysLeft;
    });
}

QStringList fleetTable(const QList<FleetRow> &rows, bool clock)
{
    const Columns columns(rows, clock);
    QList<QStringList> table {header(columns)};
    for (const FleetRow &row : rows)
        table << cells(row, columns);
    return alignedTable(table);
}

QStringList alignedTable(const QList<QStringList> &table)
{
    QVector<int> widths(table.isEmpty() ? 0 : table.first().size(), 0);
    for (const QStringList &line : table)
        for (int c = 0; c < line.size() && c < widths.size(); ++c)
            widths[c] = qMax(widths[c], line[c].size());
    QStringList lines;
    for (const QStringList &line : table) {
        QString text;
        for (int c = 0; c < line.size(); ++c)
            text += c + 1 < line.size() && c < widths.size() ? line[c].leftJustified(widths[c] + 2)
                                                             : line[c];
        lines << text.trimmed();
    }
    return lines;
}

QStringList fleetCsv(const QList<FleetRow> &rows, bool clock)
{
    const Columns columns(rows, clock);
    QStringList names;
    // FN EXPIRES becomes fn_expires.
    for (const QString &name : header(columns))
        names << name.toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
    QStringList lines {names.join(QLatin1Char(','))};
    for (const FleetRow &row : rows) {
        QStringList line;
        const QStringList values = cells(row, columns);
        // The last cell holds the alarms joined with commas; joining them again with semicolons
        // keeps a list of several from needing quotes.
        for (int c = 0; c < values.size(); ++c)
            line << csvCell(c + 1 == values.size() ? row.alarms.join(QStringLiteral("; "))
                                                   : values[c]);
        lines << line.join(QLatin1Char(','));
    }
    return lines;
}

QByteArray fleetJson(const QList<FleetRow> &rows)
{
    QJsonArray array;
    for (const FleetRow &row : rows) {
        QJsonObject object;
        object[QStringLiteral("connection")] = row.connection;
        object[QStringLiteral("name")] = row.name;
        QJsonObject labels;
        for (const auto &label : row.labels)
            labels[label.first] = label.second;
        object[QStringLiteral("labels")] = labels;
        object[QStringLiteral("reachable")] = row.reachable;
        if (!row.error.isEmpty())
            object[QStringLiteral("error")] = row.error;
        if (row.reachable) {
            object[QStringLiteral("kktFactoryNumber")] = row.kktFactoryNumber;
            object[QStringLiteral("fnFactoryNumber")] = row.fnFactoryNumber;
        }
        if (row.statusRead) {
            object[QStringLiteral("fnExpiration")] = dateText(row.fnExpiration);
            object[QStringLiteral("fnDaysLeft")] = row.fnDaysLeft;
            object[QStringLiteral("shiftOpen")] = row.shiftOpen;
            object[QStringLiteral("shiftOpenHours")] = row.shiftOpenHours;
            object[QStringLiteral("unsentCount")] = row.unsentCount;
            object[QStringLiteral("oldestUnsentHours")] = row.oldestUnsentHours;
            object[QStringLiteral("lastFdNumber")] = qint64(row.lastFdNumber);
            if (row.fnRead)
                object[QStringLiteral("lifePhase")] = row.lifePhase;
            if (row.ofdBlockTime.isValid())
                object[QStringLiteral("ofdBlock")] = row.ofdBlockTime.toString(Qt::ISODate);
        }
        if (row.ofdSettingsRead) {
            object[QStringLiteral("ofdHost")] = row.ofdHost;
            object[QStringLiteral("ofdPort")] = row.ofdPort;
            object[QStringLiteral("ofdInn")] = row.ofdInn;
        }
        if (row.clockRead) {
            object[QStringLiteral("clockOffsetSeconds")] = row.clockOffsetSeconds;
            object[QStringLiteral("clockSet")] = row.clockSet;
        }
        if (!row.profile.read.isEmpty())
            object[QStringLiteral("drift")] = driftJson(row.drifts);
        object[QStringLiteral("alarms")] = QJsonArray::fromStringList(row.alarms);
        array.append(object);
    }
    return QJsonDocument(QJsonObject {{QStringLiteral("registers"), array}})
        .toJson(QJsonDocument::Indented);
}

// One unreachable register gives 2 whatever the alarms of the others; otherwise an alarm gives 1.
// No alarms, or no rows, give 0.
int fleetExitCode(const QList<FleetRow> &rows)
{
    bool alarm = false;
    for (const FleetRow &row : rows) {
        if (!row.reachable)
            return 2;
        alarm = alarm || !row.alarms.isEmpty();
    }
    return alarm ? 1 : 0;
}

FleetPoll::FleetPoll(const QList<FleetEntry> &entries, const FleetOptions &options)
    : m_options(options)
    , m_jobs(qMax(1, options.jobs))
{
    for (const FleetEntry &entry : entries) {
        FleetRow row;
        row.connection = entry.endpoint.displayName();
        row.name = entry.name;
        row.labels = entry.labels;
        row.line = entry.line;
        if (!entry.timeZone.isEmpty())
            row.zone = QTimeZone(entry.timeZone);
        row.expectedOfdHost = entry.expectedOfdHost;
        m_endpoints << entry.endpoint;
        m_rows << row;
        m_links << nullptr;
        if (options.profile)
            m_rows.last().profile.pending = options.profile->kinds();
        m_stage << StageStatus;
        m_profileKind << -1;
        m_started << QElapsedTimer();
        m_exchanges << QList<LoggedLine>();
    }
}

// Meant for a single call: the counters are not reset afterwards.
QList<FleetRow> FleetPoll::run()
{
    // finished comes only from done(), so with no registers the loop below would never end.
    if (m_rows.isEmpty())
        return m_rows;
    QEventLoop loop;
    connect(this, &FleetPoll::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(0, this, [this] { startNext(); });
    loop.exec();
    // From here on the row indexes no longer match the other lists, so no poll may still be
    // running.
    sortByUrgency(&m_rows);
    return m_rows;
}

// Fills the free slots: first registers waiting for a descriptor, then a waiting POS if none is
// being polled, then the next entry. Calling it with no free slot or nothing to start does no
// harm, so done() can schedule it freely.
void FleetPoll::startNext()
{
    while (m_running < m_jobs) {
        int index = -1;
        if (!m_retry.isEmpty()) {
            index = m_retry.takeFirst();
        } else if (!m_posBusy && !m_waitingPos.isEmpty()) {
            index = m_waitingPos.takeFirst();
        } else if (m_next < m_endpoints.size()) {
            index = m_next++;
            // A POS met while another is polled is set aside and the search goes on, so it does
            // not hold up the rest. With two jobs and the entries POS A, POS B and C, the first
            // pass starts A and C; B follows when A is done.
            if (m_endpoints[index].kind == KktEndpoint::Pos && m_posBusy) {
                m_waitingPos << index;
                continue;
            }
        } else {
            break;
        }
        start(index);
    }
}

void FleetPoll::start(int index)
{
    ++m_running;
    m_stage[index] = StageStatus;
    m_started[index].start();
    auto *link = new KktLink(m_endpoints[index], m_options.timeoutMs, this);
    m_links[index] = link;
    if (!m_options.logExchanges)
        link->captureLog(&m_exchanges[index]);
    if (m_endpoints[index].kind == KktEndpoint::Pos)
        m_posBusy = true;
    connect(link, &KktLink::replied, this,
            [this, index](const KktReply &reply) { step(index, reply); });
    QString error;
    if (!link->open(&error)) {
        m_rows[index].error = error;
        m_rows[index].alarms << QStringLiteral("unreachable");
        done(index);
        return;
    }
    link->send(EXTCMD_POS_GETSTATUS, QByteArray());
}

void FleetPoll::step(int index, const KktReply &reply)
{
    FleetRow &row = m_rows[index];
    if (!reply.answered) {
        if (reply.outOfDescriptors && m_stage[index] == StageStatus && m_running > 1) {
            // Tried again once a running poll has freed its descriptor.
            KktLink *link = m_links[index];
            m_links[index] = nullptr;
            link->captureLog(nullptr);
            link->deleteLater();
            if (m_endpoints[index].kind == KktEndpoint::Pos)
                m_posBusy = false;
            --m_running;
            m_jobs = qMax(1, m_running);
            m_retry << index;
            return;
        }
        switch (m_stage[index]) {
        case StageStatus:
            row.error = reply.errorText;
            row.alarms << QStringLiteral("unreachable");
            break;
        case StageFactoryNumber:
            row.error = QStringLiteral("factory number: %1").arg(reply.errorText);
            break;
        case StageOfdSettings:
            row.error = QStringLiteral("OFD settings: %1").arg(reply.errorText);
            break;
        case StageClock:
            row.error = QStringLiteral("clock: %1").arg(reply.errorText);
            break;
        case StageProfile:
            row.error = QStringLiteral("settings: %1").arg(reply.errorText);
            row.alarms << QStringLiteral("settings not read");
            break;
        case StageSetClock:
        case StageDone:
            row.error = QStringLiteral("setting the clock: %1").arg(reply.errorText);
            row.alarms << QStringLiteral("clock not set");
            break;
        }
        done(index);
        return;
    }
    row.reachable = true;
    try {
        switch (m_stage[index]) {
        case StageStatus:
            if (reply.refused()) {
                row.error = reply.resultText();
                row.alarms << QStringLiteral("status refused %1").arg(reply.resultText());
            } else {
                evaluateStatus(&row, reply.response.m_responseData, QDateTime::currentDateTime());
            }
            m_stage[index] = StageFactoryNumber;
            m_links[index]->send(EXTCMD_POS_GET_SETTINGS, CSettings(CS_KKT).toByteArray());
            return;
        case StageFactoryNumber:
            if (reply.ok()) {
                CSettings settings;
                settings.fromString(reply.response.m_responseData);
                row.kktFactoryNumber = settings.record<CKKTSettings>()->m_kktFactoryNumber;
            }
            if (row.unsentCount > 0) {
                m_stage[index] = StageOfdSettings;
                m_links[index]->send(EXTCMD_POS_GET_REGISTRATION_PARAM, registrationParamsBody());
                return;
            }
            askClockOrFinish(index);
            return;
        case StageOfdSettings:
            if (reply.ok())
                evaluateOfdSettings(&row, reply.response.m_responseData,
                                    m_options.profile.get());
            askClockOrFinish(index);
            return;
        case StageClock:
            if (reply.refused()) {
                row.alarms << QStringLiteral("clock refused %1").arg(reply.resultText());
                break;
            }
            {
                CGetDateTime clock;
                clock.fromString(reply.response.m_responseData);
                const QDateTime now = QDateTime::currentDateTime();
                const QDateTime registerClock = registerTime(clock.m_dateTime, row.zone);
                if (registerClock.isValid()) {
                    row.clockRead = true;
                    row.clockOffsetSeconds = now.secsTo(registerClock);
                }
                if (row.clockRead && m_options.syncClock
                    && qAbs(row.clockOffsetSeconds) > m_options.maxOffsetSeconds) {
                    CSetDateTime request;
                    // The register keeps its local time: the poller's now in its zone.
                    request.m_dateTime = row.zone.isValid()
                        ? QDateTime::currentDateTime().toTimeZone(row.zone)
                        : QDateTime::currentDateTime();
                    m_stage[index] = StageSetClock;
                    m_links[index]->send(EXTCMD_POS_SETDATETIME, request.toByteArray());
                    return;
                }
                if (row.clockRead && qAbs(row.clockOffsetSeconds) > kClockAlarmSeconds)
                    row.alarms << QStringLiteral("clock off by %1 s").arg(row.clockOffsetSeconds);
            }
            break;
        case StageSetClock:
            if (reply.ok()) {
                row.clockSet = true;
                fleetLog().info(QStringLiteral("%1 (%2): clock set to the workstation's, it was "
                                               "%3 s off")
                                    .arg(row.name, row.connection)
                                    .arg(row.clockOffsetSeconds));
            } else {
                row.error = QStringLiteral("setting the clock: %1").arg(reply.resultText());
                row.alarms << QStringLiteral("clock not set %1").arg(reply.resultText());
                fleetLog().warning(QStringLiteral("%1 (%2): the clock, %3 s off, was not set: %4")
                                       .arg(row.name, row.connection)
                                       .arg(row.clockOffsetSeconds)
                                       .arg(reply.resultText()));
            }
            break;
        case StageProfile:
            addDrift(&row, *m_options.profile, m_profileKind[index], reply);
            break;
        case StageDone:
            break;
        }
        if (readNextProfileKind(index))
            return;
    } catch (const std::exception &error) {
        row.error = QStringLiteral("an answer that does not parse: %1").arg(errorText(error));
        row.alarms << QStringLiteral("bad answer");
    }
    done(index);
}

void FleetPoll::askClockOrFinish(int index)
{
    if (m_options.clock || m_options.syncClock) {
        m_stage[index] = StageClock;
        m_links[index]->send(EXTCMD_POS_GETDATETIME, QByteArray());
        return;
    }
    if (!readNextProfileKind(index))
        done(index);
}

bool FleetPoll::readNextProfileKind(int index)
{
    FleetRow &row = m_rows[index];
    if (!m_options.profile || row.profile.pending.isEmpty())
        return false;
    m_stage[index] = StageProfile;
    m_profileKind[index] = row.profile.pending.takeFirst();
    m_links[index]->send(EXTCMD_POS_GET_SETTINGS, CSettings(m_profileKind[index]).toByteArray());
    return true;
}

void FleetPoll::done(int index)
{
    m_stage[index] = StageDone;
    FleetRow &row = m_rows[index];
    row.pollSeconds = m_started[index].nsecsElapsed() / 1e9;
    KktLink *link = m_links[index];
    m_links[index] = nullptr;
    if (link) {
        link->close();
        link->captureLog(nullptr);
        link->deleteLater();
    }
    // The exchange of a failed poll in full, then one line for every register.
    Logger &logger = Logger::instance();
    if (!row.reachable || !row.error.isEmpty()) {
        for (const LoggedLine &line : qAsConst(m_exchanges[index]))
            logger.writeAt(line.msecs, line.level, line.channel, line.text);
    }
    m_exchanges[index].clear();
    const QString who = row.name == row.connection
        ? row.name
        : QStringLiteral("%1 (%2)").arg(row.name, row.connection);
    const QString summary
        = QStringLiteral("%1: %2 in %3 s, %4")
              .arg(who, row.reachable ? QStringLiteral("answered") : QStringLiteral("no answer"))
              .arg(row.pollSeconds, 0, 'f', 3)
              .arg(row.alarms.isEmpty() ? QStringLiteral("no alarm")
                                        : row.alarms.join(QStringLiteral("; ")));
    if (row.reachable && row.error.isEmpty())
        fleetLog().info(summary);
    else
        fleetLog().warning(summary + QStringLiteral(": ") + row.error);
    if (m_endpoints[index].kind == KktEndpoint::Pos)
        m_posBusy = false;
    --m_running;
    ++m_finished;
    if (m_finished == m_rows.size())
        QTimer::singleShot(0, this, &FleetPoll::finished);
    else
        QTimer::singleShot(0, this, [this] { startNext(); });
}

QList<FleetRow> pollFleet(const QList<FleetEntry> &entries, const FleetOptions &options)
{
    // One thread for each full 64 polls that can really run at once, within the cores and
    // kMaxThreads: 200 jobs for 1000 registers give 200 / 64 = 3.
    const int threads = qBound(1, qMin(QThread::idealThreadCount(), kMaxThreads),
                               qMax(1, qMin(options.jobs, int(entries.size())) / kJobsPerThread));
    QVector<QList<FleetEntry>> parts(threads);
    int next = 0;
    // All POS entries go to part 0, because m_posBusy keeps them apart only within one FleetPoll.
    // The others are dealt out in turn.
    for (const FleetEntry &entry : entries)
        parts[entry.endpoint.kind == KktEndpoint::Pos ? 0 : next++ % threads] << entry;
    if (threads == 1) {
        FleetPoll poll(entries, options);
        return poll.run();
    }
    // Qt registers the sockets' meta types at the first socket; not in several threads at once.
    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, 0);
    first.abort();
    std::vector<std::unique_ptr<FleetWorker>> workers;
    for (int n = 0; n < threads; ++n) {
        FleetOptions part = options;
        // The remainder goes to the first threads, so the shares add up to options.jobs: 200 over
        // 3 threads is 67, 67 and 66.
        part.jobs = options.jobs / threads + (n < options.jobs % threads ? 1 : 0);
        workers.emplace_back(new FleetWorker(parts[n], part));
        workers.back()->start();
    }
    QList<FleetRow> rows;
    for (auto &worker : workers) {
        // Waiting for the thread to end is what makes its rows readable here.
        worker->wait();
        rows << worker->rows();
    }
    // Equally urgent rows in the fleet file's order.
    std::sort(rows.begin(), rows.end(),
              [](const FleetRow &a, const FleetRow &b) { return a.line < b.line; });
    sortByUrgency(&rows);
    return rows;
}

// Raises only the soft limit. If the limit cannot be read, jobs is returned as it came; note is
// written only when the number is reduced.
int raiseOpenFileLimit(int jobs, QString *note)
{
    // For 1024 jobs this is 1056.
    const rlim_t needed = rlim_t(jobs) + kReservedDescriptors;
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return jobs;
    if (limit.rlim_cur < needed) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? needed : qMin(needed, limit.rlim_max);
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    if (limit.rlim_cur >= needed)
        return jobs;
    // With a limit of 1024 this leaves 992 jobs. At least one is returned even if the limit is
    // below the reserve.
    const int allowed = qMax(1, int(limit.rlim_cur) - kReservedDescriptors);
    *note = QStringLiteral("the open-file limit is %1 (hard limit %2), too low for --jobs %3; "
                           "polling at most %4 registers at once")
                .arg(qulonglong(limit.rlim_cur))
                .arg(qulonglong(limit.rlim_max))
                .arg(jobs)
                .arg(allowed);
    return allowed;
}
