#pragma once

#include "bodyfields.h"

#include <QJsonObject>
#include <QList>
#include <QString>

class KktLink;
struct KktReply;

// Settings of every kind as a JSON file, and writing such a file back.
namespace settingsbackup {

// One kind as read from the register or from a file.
struct KindRecord
{
    int kind = -1;
    bool refused = false;
    QString refusal; // "(code - source) description"
    QString recordName;
    QList<bodyfields::Field> fields; // document order
};

struct Backup
{
    QString kktFactoryNumber;
    QString kktFwVersion;
    QString time;
    bool secretsIncluded = false;
    QList<KindRecord> kinds;
};

// The kinds written back, in the order the settings pages write them; the factory number
// and the registration number are never written.
QList<int> restoreOrder();
QString kindName(int kind);

// Reads one kind. False when there was no answer (reply says why); a refusal is a record.
bool readKind(KktLink &link, int kind, KindRecord *record, KktReply *reply);
// The record of an answer to a read of kind. Throws std::runtime_error for one that does
// not parse or carries another kind.
KindRecord recordOf(int kind, const KktReply &reply);
// The record of kind as its message class makes it: every field, default values.
KindRecord defaultRecord(int kind);
// The proxy password: masked when shown, left out of a dump without --with-secrets.
bool isSecret(int kind, const QString &field);

QJsonObject toJson(const Backup &backup);
bool fromJson(const QJsonObject &json, Backup *backup, QString *errorText);

// Field changes from current to wanted, as "Name: old -> new" (secrets masked); a field the
// file does not carry keeps its current value.
QStringList differences(const KindRecord &current, const KindRecord &wanted);
// The write request body: the current record with the wanted values. Throws
// std::runtime_error for a field the record does not have or a value it does not take.
QByteArray writeBody(const KindRecord &current, const KindRecord &wanted);

} // namespace settingsbackup
