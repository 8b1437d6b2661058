#pragma once

#include "fleetfile.h"
#include "settingsbackup.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

struct FleetRow;
struct KktReply;

// A field of a register whose value is not the profile's.
struct SettingsDrift
{
    int kind = -1;
    QString field; // empty: the kind was not read (found says why)
    QString expected; // as shown: secrets masked
    QString found;
};

// The settings every register of a fleet should have: a settings dump of a good register,
// optionally with a "profile" object naming fields to ignore and fields whose value comes
// from a label of the register's fleet line. The kinds and fields that belong to one register
// (its factory and registration numbers) are never part of it.
class FleetProfile
{
public:
    // The largest profile read: a dump is a few kilobytes.
    static constexpr qint64 kMaxBytes = 1024 * 1024;

    bool parse(const QByteArray &bytes, QString *errorText);

    // The kinds compared, in kind order.
    QList<int> kinds() const;
    // The labels a register's line must carry.
    QStringList labelsNeeded() const;
    // What a register with these labels should hold of kind: the dump's fields less the
    // ignored ones, a label's value for a field taken from it. Empty fields when nothing of
    // that kind is compared.
    settingsbackup::KindRecord expected(int kind, const FleetLabels &labels) const;
    // The OFD host a registration with this OFD taxpayer number should send to; empty when the
    // profile does not say.
    QString ofdHostOf(const QString &ofdInn) const { return m_ofdHosts.value(ofdInn); }
    // The differences between what the register holds and what it should hold.
    QList<SettingsDrift> compare(const settingsbackup::KindRecord &found,
                                 const FleetLabels &labels) const;

private:
    QMap<int, settingsbackup::KindRecord> m_records;
    QMap<int, QStringList> m_ignored;
    QMap<int, QList<QPair<QString, QString>>> m_fromLabel; // field, label
    QMap<QString, QString> m_ofdHosts; // the OFD's taxpayer number: its usual host
    bool m_secretsIncluded = false;
};

// The profile's reads of one register in a fleet poll; the kinds it still has to read.
struct ProfileCheck
{
    QList<int> pending;
    QList<int> read; // the kinds compared
};

// Compares the answer to a read of kind with the profile and adds its differences to the
// row. Throws std::runtime_error for an answer that does not parse.
void addDrift(FleetRow *row, const FleetProfile &profile, int kind, const KktReply &reply);

// Each difference of every row: one table line each after a header, none without any.
QStringList driftTable(const QList<FleetRow> &rows);
QJsonArray driftJson(const QList<SettingsDrift> &drifts);
