#include "fleet.h"

#include "cgetstatus.h"
#include "commandcodes.h"
#include "csettings.h"
#include "protocolerror.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <exception>

using namespace ofdfnarm;

namespace {

constexpr int kFnExpiryAlarmDays = 30;
constexpr int kUnsentAlarmHours = 3 * 24;
constexpr int kShiftAlarmHours = 24;

enum Stage { StageStatus, StageFactoryNumber, StageDone };

QString dateText(const QDateTime &value)
{
    return value.isValid() ? value.date().toString(Qt::ISODate) : QString();
}

QString ageText(qint64 hours)
{
    return hours >= 48 ? QStringLiteral("%1d").arg(hours / 24) : QStringLiteral("%1h").arg(hours);
}

QStringList cells(const FleetRow &row)
{
    if (!row.reachable)
        return {row.connection,
                QStringLiteral("no"),
                QString(),
                QString(),
                QString(),
                QString(),
                QString(),
                QString(),
                QString(),
                QString(),
                row.alarms.join(QStringLiteral(", "))};
    return {row.connection,
            QStringLiteral("yes"),
            row.kktFactoryNumber,
            row.fnFactoryNumber,
            dateText(row.fnExpiration),
            row.statusRead ? QString::number(row.fnDaysLeft) : QString(),
            row.statusRead ? (row.shiftOpen ? QStringLiteral("open ") + ageText(row.shiftOpenHours)
                                            : QStringLiteral("closed"))
                           : QString(),
            row.statusRead ? QString::number(row.unsentCount) : QString(),
            row.unsentCount > 0 ? ageText(row.oldestUnsentHours) : QString(),
            row.statusRead ? QString::number(row.lastFdNumber) : QString(),
            row.alarms.join(QStringLiteral(", "))};
}

const QStringList kHeader
    = {"CONNECTION", "REACHABLE", "KKT",    "FN",      "FN EXPIRES", "DAYS LEFT",
       "SHIFT",      "UNSENT",    "OLDEST", "LAST FD", "ALARMS"};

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

bool parseFleetFile(const QString &text, QList<KktEndpoint> *endpoints, QString *errorText)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        const int hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        KktEndpoint endpoint;
        QString error;
        if (!KktEndpoint::parse(line, &endpoint, &error)) {
            *errorText = QStringLiteral("line %1: %2").arg(n + 1).arg(error);
            return false;
        }
        endpoints->append(endpoint);
    }
    if (endpoints->isEmpty()) {
        *errorText = QStringLiteral("no connection listed");
        return false;
    }
    return true;
}

void evaluateStatus(FleetRow *row, const QString &statusBody, const QDateTime &now)
{
    CGetStatus status;
    status.fromString(statusBody);
    row->statusRead = true;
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

QStringList fleetTable(const QList<FleetRow> &rows)
{
    QList<QStringList> table {kHeader};
    for (const FleetRow &row : rows)
        table << cells(row);
    QVector<int> widths(kHeader.size(), 0);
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

QStringList fleetCsv(const QList<FleetRow> &rows)
{
    QStringList header;
    for (const QString &name : kHeader)
        header << name.toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
    QStringList lines {header.join(QLatin1Char(','))};
    for (const FleetRow &row : rows) {
        QStringList line;
        const QStringList values = cells(row);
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

FleetPoll::FleetPoll(const QList<KktEndpoint> &endpoints, int jobs, int timeoutMs)
    : m_endpoints(endpoints)
    , m_jobs(qMax(1, jobs))
    , m_timeoutMs(timeoutMs)
{
    for (const KktEndpoint &endpoint : endpoints) {
        FleetRow row;
        row.connection = endpoint.displayName();
        m_rows << row;
        m_links << nullptr;
        m_stage << StageStatus;
    }
}

QList<FleetRow> FleetPoll::run()
{
    QEventLoop loop;
    connect(this, &FleetPoll::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(0, this, [this] { startNext(); });
    loop.exec();
    sortByUrgency(&m_rows);
    return m_rows;
}

void FleetPoll::startNext()
{
    while (m_running < m_jobs
           && (m_next < m_endpoints.size() || (!m_posBusy && !m_waitingPos.isEmpty()))) {
        int index = -1;
        if (!m_posBusy && !m_waitingPos.isEmpty()) {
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
        ++m_running;
        auto *link = new KktLink(m_endpoints[index], m_timeoutMs, this);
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
            continue;
        }
        link->send(EXTCMD_POS_GETSTATUS, QByteArray());
    }
}

void FleetPoll::step(int index, const KktReply &reply)
{
    FleetRow &row = m_rows[index];
    if (!reply.answered) {
        if (m_stage[index] == StageStatus) {
            row.error = reply.errorText;
            row.alarms << QStringLiteral("unreachable");
        } else {
            row.error = QStringLiteral("factory number: %1").arg(reply.errorText);
        }
        done(index);
        return;
    }
    row.reachable = true;
    try {
        if (m_stage[index] == StageStatus) {
            if (reply.refused()) {
                row.error = reply.resultText();
                row.alarms << QStringLiteral("status refused %1").arg(reply.resultText());
            } else {
                evaluateStatus(&row, reply.response.m_responseData, QDateTime::currentDateTime());
            }
            m_stage[index] = StageFactoryNumber;
            m_links[index]->send(EXTCMD_POS_GET_SETTINGS, CSettings(CS_KKT).toByteArray());
            return;
        }
        if (reply.ok()) {
            CSettings settings;
            settings.fromString(reply.response.m_responseData);
            row.kktFactoryNumber = settings.record<CKKTSettings>()->m_kktFactoryNumber;
        }
    } catch (const std::exception &error) {
        row.error = QStringLiteral("an answer that does not parse: %1").arg(errorText(error));
        row.alarms << QStringLiteral("bad answer");
    }
    done(index);
}

void FleetPoll::done(int index)
{
    m_stage[index] = StageDone;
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
