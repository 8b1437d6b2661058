#pragma once

#include "kktlink.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// One register of a fleet: what its status says and what needs attention.
struct FleetRow
{
    QString connection;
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
    QStringList alarms;
};

// Fleet file: one connection a line, "#" starts a comment.
bool parseFleetFile(const QString &text, QList<KktEndpoint> *endpoints, QString *errorText);

// Fills the values and alarms of a row from a status answer, as of now.
void evaluateStatus(FleetRow *row, const QString &statusBody, const QDateTime &now);
// Unreachable first, then by the number of alarms, then the fewest FN days left.
void sortByUrgency(QList<FleetRow> *rows);

QStringList fleetTable(const QList<FleetRow> &rows);
QStringList fleetCsv(const QList<FleetRow> &rows);
QByteArray fleetJson(const QList<FleetRow> &rows);
int fleetExitCode(const QList<FleetRow> &rows);

// Asks every register for its status, at most jobs at a time (one POS at a time: the
// forward's local port is shared).
class FleetPoll : public QObject
{
    Q_OBJECT

public:
    FleetPoll(const QList<KktEndpoint> &endpoints, int jobs, int timeoutMs);
    QList<FleetRow> run();

signals:
    void finished();

private:
    void startNext();
    void step(int index, const KktReply &reply);
    void done(int index);

    QList<KktEndpoint> m_endpoints;
    QList<FleetRow> m_rows;
    QList<KktLink *> m_links;
    QList<int> m_stage;
    int m_jobs;
    int m_timeoutMs;
    int m_next = 0;
    int m_running = 0;
    int m_finished = 0;
    bool m_posBusy = false;
    QList<int> m_waitingPos;
};
