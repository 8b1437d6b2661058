#include "fleet.h"

#include "cgetdatetime.h"
#include "cgetstatus.h"
#include "commandcodes.h"
#include "csettings.h"
#include "csetdatetime.h"
#include "logger.h"
#include "protocolerror.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHostAddress>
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

// A thread polls at least this many registers at once before another one shares the work.
constexpr int kJobsPerThread = 64;
constexpr int kMaxThreads = 4;

// Descriptors kept free for the program itself: standard streams, the log, the event loop.
constexpr int kReservedDescriptors = 32;

// Polls one part of the fleet in a thread of its own.
class FleetWorker : public QThread
{
public:
    FleetWorker(const QList<FleetEntry> &entries, const FleetOptions &options)
        : m_entries(entries)
        , m_options(options)
    {
    }

    QList<FleetRow> rows() const { return m_rows; }

protected:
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

LogChannel &fleetLog()
{
    static LogChannel channel(QStringLiteral("kkt"));
    return channel;
}

QString dateText(const QDateTime &value)
{
    return value.isValid() ? value.date().toString(Qt::ISODate) : QString();
}

QString ageText(qint64 hours)
{
    return hours >= 48 ? QStringLiteral("%1d").arg(hours / 24) : QStringLiteral("%1h").arg(hours);
}

QString clockText(const FleetRow &row)
{
    if (!row.clockRead)
        return QString();
    const QString offset = QStringLiteral("%1%2 s")
                               .arg(row.clockOffsetSeconds >= 0 ? QStringLiteral("+") : QString())
                               .arg(row.clockOffsetSeconds);
    return row.clockSet ? offset + QStringLiteral(" (set)") : offset;
}

// The columns shown: a NAME first when the fleet file names its registers, CLOCK with --clock.
struct Columns
{
    bool name = false;
    bool clock = false;

    Columns(const QList<FleetRow> &rows, bool withClock)
        : clock(withClock)
    {
        for (const FleetRow &row : rows)
            name = name || row.name != row.connection;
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
               << (row.statusRead ? (row.shiftOpen
                                         ? QStringLiteral("open ") + ageText(row.shiftOpenHours)
                                         : QStringLiteral("closed"))
                                  : QString())
               << (row.statusRead ? QString::number(row.unsentCount) : QString())
               << (row.unsentCount > 0 ? ageText(row.oldestUnsentHours) : QString())
               << (row.statusRead ? QString::number(row.lastFdNumber) : QString());
    }
    if (columns.clock)
        values << clockText(row);
    values << row.alarms.join(QStringLiteral(", "));
    if (columns.name)
        values.prepend(row.name);
    return values;
}

QStringList header(const Columns &columns)
{
    QStringList names = {"CONNECTION", "REACHABLE", "KKT",    "FN",      "FN EXPIRES", "DAYS LEFT",
                         "SHIFT",      "UNSENT",    "OLDEST", "LAST FD"};
    if (columns.clock)
        names << QStringLiteral("CLOCK");
    names << QStringLiteral("ALARMS");
    if (columns.name)
        names.prepend(QStringLiteral("NAME"));
    return names;
}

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

void evaluateStatus(FleetRow *row, const QString &statusBody, const QDateTime &now)
{
    CGetStatus status;
    status.fromString(statusBody);
    row->statusRead = true;
    row->kktFirmware = status.m_kktFwVersion;
    if (status.m_fnStatus) {
        const CFNStatus &fn = *status.m_fnStatus;
        row->fnFactoryNumber = fn.m_factoryNum;
        row->fnExpiration = fn.m_expirationDate;
        row->fnDaysLeft = now.daysTo(fn.m_expirationDate);
        row->shiftOpen = fn.m_shiftState == 1;
        // The status does not say when the shift opened; its last document is no older.
        if (row->shiftOpen && fn.m_lastDocDateTime.isValid())
            row->shiftOpenHours = fn.m_lastDocDateTime.secsTo(now) / 3600;
        row->lastFdNumber = fn.m_lastDocNumber;
        row->lastDocTime = fn.m_lastDocDateTime;
        row->fnFirmware = fn.m_fwVersion;
        row->lifePhase = fn.m_lifePhase;
        row->fnNeedChange = fn.m_statusNeedChange;
        row->fnResourceEnding = fn.m_statusEndingResource;
        row->fnOverflow = fn.m_statusOverflow;
        row->ofdOverdue = fn.m_statusOverdueSending;
        if (fn.m_expirationDate.isValid() && row->fnDaysLeft <= kFnExpiryAlarmDays)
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
        if (ofd.m_queueLength > 0 && ofd.m_firstQueueDocDateTime.isValid()) {
            row->oldestUnsentTime = ofd.m_firstQueueDocDateTime;
            row->oldestUnsentHours = ofd.m_firstQueueDocDateTime.secsTo(now) / 3600;
            if (row->oldestUnsentHours > kUnsentAlarmHours)
                row->alarms << QStringLiteral("unsent OFD document %1 old")
                                   .arg(ageText(row->oldestUnsentHours));
        }
    }
}

void sortByUrgency(QList<FleetRow> *rows)
{
    std::stable_sort(rows->begin(), rows->end(), [](const FleetRow &a, const FleetRow &b) {
        if (a.reachable != b.reachable)
            return !a.reachable;
        if (a.alarms.size() != b.alarms.size())
            return a.alarms.size() > b.alarms.size();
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
    QVector<int> widths(table.first().size(), 0);
    for (const QStringList &line : table)
        for (int c = 0; c < line.size(); ++c)
            widths[c] = qMax(widths[c], line[c].size());
    QStringList lines;
    for (const QStringList &line : table) {
        QString text;
        for (int c = 0; c < line.size(); ++c)
            text += c + 1 < line.size() ? line[c].leftJustified(widths[c] + 2) : line[c];
        lines << text.trimmed();
    }
    return lines;
}

QStringList fleetCsv(const QList<FleetRow> &rows, bool clock)
{
    const Columns columns(rows, clock);
    QStringList names;
    for (const QString &name : header(columns))
        names << name.toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
    QStringList lines {names.join(QLatin1Char(','))};
    for (const FleetRow &row : rows) {
        QStringList line;
        const QStringList values = cells(row, columns);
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
        m_endpoints << entry.endpoint;
        m_rows << row;
        m_links << nullptr;
        if (options.profile)
            m_rows.last().profile.pending = options.profile->kinds();
        m_stage << StageStatus;
        m_profileKind << -1;
        m_started << QElapsedTimer();
    }
}

QList<FleetRow> FleetPoll::run()
{
    if (m_rows.isEmpty())
        return m_rows;
    QEventLoop loop;
    connect(this, &FleetPoll::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(0, this, [this] { startNext(); });
    loop.exec();
    sortByUrgency(&m_rows);
    return m_rows;
}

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
            if (m_options.clock || m_options.syncClock) {
                m_stage[index] = StageClock;
                m_links[index]->send(EXTCMD_POS_GETDATETIME, QByteArray());
                return;
            }
            break;
        case StageClock:
            if (reply.refused()) {
                row.alarms << QStringLiteral("clock refused %1").arg(reply.resultText());
                break;
            }
            {
                CGetDateTime clock;
                clock.fromString(reply.response.m_responseData);
                const QDateTime now = QDateTime::currentDateTime();
                if (clock.m_dateTime.isValid()) {
                    row.clockRead = true;
                    row.clockOffsetSeconds = now.secsTo(clock.m_dateTime);
                }
                if (row.clockRead && m_options.syncClock
                    && qAbs(row.clockOffsetSeconds) > m_options.maxOffsetSeconds) {
                    CSetDateTime request;
                    request.m_dateTime = QDateTime::currentDateTime();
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
    m_rows[index].pollSeconds = m_started[index].nsecsElapsed() / 1e9;
    KktLink *link = m_links[index];
    m_links[index] = nullptr;
    if (link) {
        link->close();
        link->deleteLater();
    }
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
    const int threads = qBound(1, qMin(QThread::idealThreadCount(), kMaxThreads),
                               qMax(1, qMin(options.jobs, int(entries.size())) / kJobsPerThread));
    QVector<QList<FleetEntry>> parts(threads);
    int next = 0;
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
        part.jobs = options.jobs / threads + (n < options.jobs % threads ? 1 : 0);
        workers.emplace_back(new FleetWorker(parts[n], part));
        workers.back()->start();
    }
    QList<FleetRow> rows;
    for (auto &worker : workers) {
        worker->wait();
        rows << worker->rows();
    }
    // Equally urgent rows in the fleet file's order.
    std::sort(rows.begin(), rows.end(),
              [](const FleetRow &a, const FleetRow &b) { return a.line < b.line; });
    sortByUrgency(&rows);
    return rows;
}

int raiseOpenFileLimit(int jobs, QString *note)
{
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
    const int allowed = qMax(1, int(limit.rlim_cur) - kReservedDescriptors);
    *note = QStringLiteral("the open-file limit is %1 (hard limit %2), too low for --jobs %3; "
                           "polling at most %4 registers at once")
                .arg(qulonglong(limit.rlim_cur))
                .arg(qulonglong(limit.rlim_max))
                .arg(jobs)
                .arg(allowed);
    return allowed;
}
