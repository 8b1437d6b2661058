/*
 * Checks registers' settings against a profile: a settings dump, with an optional "profile" object
 * that leaves fields out or takes their values from fleet labels. parse() must succeed first; it
 * fills the records and rules that the const methods read. expected() merges them for one
 * register's labels, compare() sets the result against what the register holds, and addDrift()
 * stores the differences and an alarm in the register's row. driftTable() and driftJson() then
 * print those stored drifts; an empty field name in a drift stands for a refused kind throughout.
 */
#include "fleetprofile.h"

#include "csettings.h"
#include "fleet.h"
#include "kktlink.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace ofdfnarm;

namespace {

// What one register alone holds: its factory number and its registration number.
bool belongsToOneRegister(int kind)
{
    return kind == CS_KKT || kind == CS_KKT_REG_NUM;
}

// Gives -1 for an unknown name; callers must test for it before using the kind as a key.
int kindByName(const QString &name)
{
    for (int kind = 0; kind < kSettingsKindCount; ++kind) {
        if (settingsbackup::kindName(kind) == name)
            return kind;
    }
    return -1;
}

bool hasField(const settingsbackup::KindRecord &record, const QString &name)
{
    for (const bodyfields::Field &field : record.fields) {
        if (field.first == name)
            return true;
    }
    return false;
}

QString shownValue(int kind, const QString &field, const QString &value)
{
    // A secret is shown by its presence alone. Two different passwords both read "(set)" and still
    // count as drift, because compare() tests the real values before they are masked.
    if (settingsbackup::isSecret(kind, field))
        return value.isEmpty() ? QStringLiteral("(empty)") : QStringLiteral("(set)");
    return value;
}

} // namespace

bool FleetProfile::parse(const QByteArray &bytes, QString *errorText)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *errorText = QStringLiteral("not JSON: %1 at offset %2")
                         .arg(parseError.errorString())
                         .arg(parseError.offset);
        return false;
    }
    if (!document.isObject()) {
        *errorText = QStringLiteral("not a settings dump: the document is not an object");
        return false;
    }
    settingsbackup::Backup backup;
    if (!settingsbackup::fromJson(document.object(), &backup, errorText))
        return false;
    // The records and rules of an earlier parse are dropped only once the dump has been read; a
    // failure above leaves them as they were.
    m_records.clear();
    m_ignored.clear();
    m_fromLabel.clear();
    m_secretsIncluded = backup.secretsIncluded;
    for (const settingsbackup::KindRecord &record : backup.kinds) {
        // A refused kind gives no values to expect, and one register's own numbers would differ on
        // the others.
        if (record.refused || belongsToOneRegister(record.kind))
            continue;
        // The default record is the yardstick for names. The test goes one way: a field unknown to
        // it is an error, but a dump may hold fewer fields, and those it lacks are not compared.
        const settingsbackup::KindRecord known = settingsbackup::defaultRecord(record.kind);
        if (record.recordName != known.recordName) {
            *errorText = QStringLiteral("%1 has the record %2, not %3")
                             .arg(settingsbackup::kindName(record.kind), record.recordName,
                                  known.recordName);
            return false;
        }
        for (const bodyfields::Field &field : record.fields) {
            if (!hasField(known, field.first)) {
                *errorText = QStringLiteral("%1 has no field %2")
                                 .arg(settingsbackup::kindName(record.kind), field.first);
                return false;
            }
        }
        m_records.insert(record.kind, record);
    }

    // A plain dump without the profile object is a complete profile. A null here is not undefined
    // and fails the next test.
    const QJsonValue profileValue = document.object().value(QStringLiteral("profile"));
    if (profileValue.isUndefined())
        return true;
    if (!profileValue.isObject()) {
        *errorText = QStringLiteral("profile is not an object");
        return false;
    }
    const QJsonObject profile = profileValue.toObject();
    // Unknown keys are refused, so a misspelt "ignore" cannot pass without effect. The object test
    // matters because toObject() below would turn a wrong type into an empty object and skip its
    // rules.
    for (auto it = profile.begin(); it != profile.end(); ++it) {
        if (it.key() != QLatin1String("ignore") && it.key() != QLatin1String("fromLabel")
            && it.key() != QLatin1String("ofdHosts")) {
            *errorText = QStringLiteral("profile has %1; it takes ignore, fromLabel and ofdHosts")
                             .arg(it.key());
            return false;
        }
        if (!it.value().isObject()) {
            *errorText = QStringLiteral("profile.%1 is not an object").arg(it.key());
            return false;
        }
    }
    // A kind's field of the profile object: one the kind's record has, not of one register.
    const auto kindOf = [&](const QString &where, const QString &name, int *kind) {
        *kind = kindByName(name);
        if (*kind < 0) {
            *errorText = QStringLiteral("%1: %2 is not a settings kind (CS_PROXY to "
                                        "CS_ITEM_CUT_MODE)")
                             .arg(where, name);
            return false;
        }
        if (belongsToOneRegister(*kind)) {
            *errorText = QStringLiteral("%1: %2 belongs to one register, never to a profile")
                             .arg(where, name);
            return false;
        }
        return true;
    };
    const auto knownField = [&](const QString &where, int kind, const QString &field) {
        if (hasField(settingsbackup::defaultRecord(kind), field))
            return true;
        *errorText = QStringLiteral("%1: %2 has no field %3")
                         .arg(where, settingsbackup::kindName(kind), field);
        return false;
    };
    // Read before fromLabel, whose clash test looks in m_ignored. A missing key gives an empty
    // object, and the loop does nothing.
    const QJsonObject ignore = profile.value(QStringLiteral("ignore")).toObject();
    for (auto it = ignore.begin(); it != ignore.end(); ++it) {
        int kind = -1;
        if (!kindOf(QStringLiteral("profile.ignore"), it.key(), &kind))
            return false;
        if (!it.value().isArray()) {
            *errorText
                = QStringLiteral("profile.ignore.%1 is not an array of field names").arg(it.key());
            return false;
        }
        for (const QJsonValue &field : it.value().toArray()) {
            if (!field.isString()) {
                *errorText = QStringLiteral("profile.ignore.%1 holds a name that is not a text")
                                 .arg(it.key());
                return false;
            }
            if (!knownField(QStringLiteral("profile.ignore"), kind, field.toString()))
                return false;
            m_ignored[kind] << field.toString();
        }
    }
    // The usual host of each OFD, by its taxpayer number: a registration's OFD host is checked.
    const QJsonObject ofdHosts = profile.value(QStringLiteral("ofdHosts")).toObject();
    for (auto it = ofdHosts.begin(); it != ofdHosts.end(); ++it) {
        const QString host = it.value().toString();
        if (!it.value().isString() || host.isEmpty() || host.contains(QLatin1Char(' '))) {
            *errorText = QStringLiteral("profile.ofdHosts.%1 is not a host name").arg(it.key());
            return false;
        }
        m_ofdHosts.insert(it.key(), host);
    }
    const QJsonObject fromLabel = profile.value(QStringLiteral("fromLabel")).toObject();
    for (auto it = fromLabel.begin(); it != fromLabel.end(); ++it) {
        int kind = -1;
        if (!kindOf(QStringLiteral("profile.fromLabel"), it.key(), &kind))
            return false;
        if (!it.value().isObject()) {
            *errorText = QStringLiteral("profile.fromLabel.%1 is not an object of field: label")
                             .arg(it.key());
            return false;
        }
        const QJsonObject fields = it.value().toObject();
        for (auto field = fields.begin(); field != fields.end(); ++field) {
            if (!knownField(QStringLiteral("profile.fromLabel"), kind, field.key()))
                return false;
            if (!field.value().isString() || field.value().toString().isEmpty()) {
                *errorText = QStringLiteral("profile.fromLabel.%1.%2 is not a label name")
                                 .arg(it.key(), field.key());
                return false;
            }
            if (m_ignored.value(kind).contains(field.key())) {
                *errorText = QStringLiteral("profile: %1 %2 is both ignored and from a label")
                                 .arg(it.key(), field.key());
                return false;
            }
            m_fromLabel[kind] << qMakePair(field.key(), field.value().toString());
            // The dump may lack a kind that a label fills. An empty record is added then, so that
            // kinds() lists the kind and expected() has a record to put the label's field in.
            if (!m_records.contains(kind)) {
                settingsbackup::KindRecord record;
                record.kind = kind;
                record.recordName = settingsbackup::defaultRecord(kind).recordName;
                m_records.insert(kind, record);
            }
        }
    }
    return true;
}

QList<int> FleetProfile::kinds() const
{
    QList<int> kinds;
    for (int kind : m_records.keys()) {
        // Without labels, expected() drops the label fields, so a kind that has no others looks
        // empty; the second test keeps it. A kind whose fields are all ignored and that has no
        // label rule is left out.
        if (!expected(kind, {}).fields.isEmpty() || m_fromLabel.contains(kind))
            kinds << kind;
    }
    return kinds;
}

QStringList FleetProfile::labelsNeeded() const
{
    QStringList labels;
    for (const auto &fields : m_fromLabel) {
        for (const auto &field : fields) {
            // Several fields may take the same label; it is listed once.
            if (!labels.contains(field.second))
                labels << field.second;
        }
    }
    return labels;
}

// Builds what a register with these labels should hold. Take a record with A=1, B=2, C=3, where B
// is ignored and C comes from the label shop: shop=7 gives A=1, C=7, and no shop label gives A=1
// alone. The stored record is not changed.
settingsbackup::KindRecord FleetProfile::expected(int kind, const FleetLabels &labels) const
{
    settingsbackup::KindRecord record = m_records.value(kind);
    // value() gives an empty record for a kind the profile lacks, so the kind is set here.
    record.kind = kind;
    const QStringList ignored = m_ignored.value(kind);
    QList<bodyfields::Field> fields;
    for (const bodyfields::Field &field : record.fields) {
        if (!ignored.contains(field.first))
            fields << field;
    }
    for (const auto &fromLabel : m_fromLabel.value(kind)) {
        QString value;
        bool found = false;
        // There is no break, so the last of several labels with the same name counts.
        for (const auto &label : labels) {
            if (label.first == fromLabel.second) {
                value = label.second;
                found = true;
            }
        }
        // Searched anew for each rule, since erasing or appending below can invalidate an earlier
        // iterator.
        auto it = std::find_if(fields.begin(), fields.end(), [&](const bodyfields::Field &field) {
            return field.first == fromLabel.first;
        });
        if (!found) {
            // Without the label the field is not compared (a fleet line must carry it).
            if (it != fields.end())
                fields.erase(it);
        } else if (it != fields.end()) {
            it->second = value;
        } else {
            fields << bodyfields::Field(fromLabel.first, value);
        }
    }
    record.fields = fields;
    return record;
}

QList<SettingsDrift> FleetProfile::compare(const settingsbackup::KindRecord &found,
                                           const FleetLabels &labels) const
{
    QList<SettingsDrift> drifts;
    if (found.refused) {
        // The whole kind is one drift, with the refusal as the found text. Its empty field name is
        // what addDrift(), driftTable() and driftJson() test for.
        drifts << SettingsDrift {found.kind, QString(), QString(),
                                 QStringLiteral("refused %1").arg(found.refusal)};
        return drifts;
    }
    const settingsbackup::KindRecord wanted = expected(found.kind, labels);
    // Walks the wanted fields alone, so a field that just the register has is no drift. Values are
    // compared as exact text.
    for (const bodyfields::Field &field : wanted.fields) {
        const auto it = std::find_if(
            found.fields.begin(), found.fields.end(),
            [&](const bodyfields::Field &held) { return held.first == field.first; });
        if (it != found.fields.end() && it->second == field.second)
            continue;
        drifts << SettingsDrift {
            found.kind, field.first, shownValue(found.kind, field.first, field.second),
            it == found.fields.end() ? QStringLiteral("(no such field)")
                                     : shownValue(found.kind, field.first, it->second)};
    }
    return drifts;
}

void addDrift(FleetRow *row, const FleetProfile &profile, int kind, const KktReply &reply)
{
    const QList<SettingsDrift> drifts
        = profile.compare(settingsbackup::recordOf(kind, reply), row->labels);
    // The kind is noted as read even without drift, which tells a matching kind from one that was
    // not read.
    row->profile.read << kind;
    row->drifts << drifts;
    if (drifts.isEmpty())
        return;
    QStringList fields;
    // One alarm per kind, with field names and no values: drifts in A and B end in "(A, B)". A
    // refused kind has no field name, so its refusal text stands there.
    for (const SettingsDrift &drift : drifts)
        fields << (drift.field.isEmpty() ? drift.found : drift.field);
    row->alarms << QStringLiteral("%1 differs from the profile (%2)")
                       .arg(settingsbackup::kindName(kind), fields.join(QStringLiteral(", ")));
}

QStringList driftTable(const QList<FleetRow> &rows)
{
    // The quotes make empty values and outer spaces visible, and a line break is written as \n to
    // keep a drift on one table line.
    const auto quoted = [](const QString &text) {
        QString value = text;
        value.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        return QStringLiteral("\"%1\"").arg(value);
    };
    QList<QStringList> table {{"NAME", "KIND", "FIELD", "EXPECTED", "FOUND"}};
    for (const FleetRow &row : rows) {
        for (const SettingsDrift &drift : row.drifts) {
            table << QStringList {row.name, settingsbackup::kindName(drift.kind), drift.field,
                                  drift.field.isEmpty() ? QString() : quoted(drift.expected),
                                  drift.field.isEmpty() ? drift.found : quoted(drift.found)};
        }
    }
    // Just the heading is there, so no drift was found and no table is printed.
    if (table.size() == 1)
        return {};
    return alignedTable(table);
}

QJsonArray driftJson(const QList<SettingsDrift> &drifts)
{
    QJsonArray array;
    for (const SettingsDrift &drift : drifts) {
        QJsonObject object {{QStringLiteral("kind"), settingsbackup::kindName(drift.kind)},
                            {QStringLiteral("found"), drift.found}};
        // A refused kind has neither key, which lets a reader tell it from a field that differs.
        // The values were already masked by compare().
        if (!drift.field.isEmpty()) {
            object[QStringLiteral("field")] = drift.field;
            object[QStringLiteral("expected")] = drift.expected;
        }
        array.append(object);
    }
    return array;
}
