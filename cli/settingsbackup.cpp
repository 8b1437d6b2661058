/*
 * Turns the KKT's settings into a JSON dump and back, and prepares the message that writes a
 * dumped kind to the KKT again. Each kind travels as a KindRecord: a record name with flat name
 * and text pairs, or a refusal with its text. readKind and recordOf fill it from an answer, toJson
 * and fromJson carry it through the file, and differences and writeBody compare it with the KKT's
 * current record. Bad files are reported through a bool and an error text, while records that do
 * not fit each other throw std::runtime_error, so callers need to handle both.
 */
#include "settingsbackup.h"

#include "argumenttext.h"
#include "commandcodes.h"
#include "csettings.h"
#include "kktlink.h"
#include "settingschecks.h"

#include <QJsonArray>

#include <stdexcept>

using namespace ofdfnarm;

namespace settingsbackup {

namespace {

// fromJson accepts only this exact format and version, so changing either constant makes dumps
// written earlier unreadable.
const QString kFormat = QStringLiteral("quorvan-settings");
constexpr int kVersion = 1;
const QString kPasswordField = QStringLiteral("Password");

// Formats a value for the lines of differences. A secret is reduced to whether it is empty, so
// replacing one non-empty password by another reads "(set) -> (set)".
QString shown(int kind, const QString &field, const QString &value)
{
    if (!isSecret(kind, field))
        return QStringLiteral("\"%1\"").arg(value);
    return value.isEmpty() ? QStringLiteral("(empty)") : QStringLiteral("(set)");
}

} // namespace

// The one place that decides what is secret: toJson uses it to leave a value out and shown to mask
// it. A new secret field has to be added here to get both.
bool isSecret(int kind, const QString &field)
{
    return kind == CS_PROXY && field == kPasswordField;
}

// CS_KKT and CS_KKT_REG_NUM have names in kindName but are not in this list, so a caller that
// walks it does not write them back.
QList<int> restoreOrder()
{
    // Print design before item modes (as its page writes them), the COM parameters and
    // then the PPP mode last: that one may cut a serial link.
    return {CS_PROXY,    CS_NETWORK,     CS_PRINTER,          CS_PRINTER_HEADER, CS_CD,
            CS_LOGLEVEL, CS_PRINTDESIGN, CS_ITEM_FREE_STRING, CS_ITEM_CUT_MODE,  CS_COMPORT,
            CS_RS232};
}

QString kindName(int kind)
{
    // The position in the array is the kind's number, so the names must stay in the order of the
    // CS_ constants. A count raised without a name here would leave a null entry at the end.
    static const char *const names[kSettingsKindCount]
        = {"CS_PROXY",        "CS_NETWORK",        "CS_PRINTER",
           "CS_KKT",          "CS_RS232",          "CS_KKT_REG_NUM",
           "CS_CD",           "CS_PRINTDESIGN",    "CS_LOGLEVEL",
           "CS_COMPORT",      "CS_PRINTER_HEADER", "CS_ITEM_FREE_STRING",
           "CS_ITEM_CUT_MODE"};
    // A number outside the table is returned as digits, so an unknown kind can still be named in a
    // message.
    return kind >= 0 && kind < kSettingsKindCount ? QString::fromLatin1(names[kind])
                                                  : QString::number(kind);
}

// False means only that no answer came, and record is then left untouched. A refusal by the KKT
// returns true with record->refused set, and an answer for another kind throws out of recordOf;
// reply is filled in each case.
bool readKind(KktLink &link, int kind, KindRecord *record, KktReply *reply)
{
    CSettings request(kind);
    *reply = link.exchange(EXTCMD_POS_GET_SETTINGS, request.toByteArray());
    if (!reply->answered)
        return false;
    *record = recordOf(kind, *reply);
    return true;
}

// A refused record carries only the kind and the refusal text; its name and fields stay empty.
KindRecord recordOf(int kind, const KktReply &reply)
{
    KindRecord record;
    record.kind = kind;
    if (reply.refused()) {
        record.refused = true;
        record.refusal = reply.resultText();
        return record;
    }
    CSettings answer;
    answer.fromString(reply.response.m_responseData);
    // Without this check the values of one kind could be stored under the number of another and
    // later be written back there.
    if (answer.m_Cs != kind)
        throw std::runtime_error(QStringLiteral("the answer to kind %1 carries kind %2")
                                     .arg(kind)
                                     .arg(answer.m_Cs)
                                     .toStdString());
    // The fields are taken from the parsed record written out again, not from the raw answer, so
    // they have the same form as those writeBody compares after its own pass through CSettings.
    record.fields = bodyfields::flatFields(QString::fromUtf8(answer.record(kind)->toByteArray()),
                                           &record.recordName);
    return record;
}

// Gives the values a newly constructed CSettings holds for the kind, in the same shape as
// recordOf, without asking the KKT.
KindRecord defaultRecord(int kind)
{
    CSettings settings(kind);
    KindRecord record;
    record.kind = kind;
    record.fields = bodyfields::flatFields(QString::fromUtf8(settings.record(kind)->toByteArray()),
                                           &record.recordName);
    return record;
}

QJsonObject toJson(const Backup &backup)
{
    QJsonArray kinds;
    for (const KindRecord &record : backup.kinds) {
        QJsonObject item;
        item[QStringLiteral("kind")] = record.kind;
        item[QStringLiteral("name")] = kindName(record.kind);
        if (record.refused) {
            item[QStringLiteral("refused")] = record.refusal;
        } else {
            item[QStringLiteral("record")] = record.recordName;
            QJsonObject fields;
            for (const bodyfields::Field &field : record.fields) {
                // A secret that is left out has no key at all, instead of an empty text. On
                // restore writeBody then keeps the KKT's current value; an empty text would
                // overwrite it.
                if (!isSecret(record.kind, field.first) || backup.secretsIncluded)
                    fields[field.first] = field.second;
            }
            item[QStringLiteral("fields")] = fields;
        }
        kinds.append(item);
    }
    QJsonObject json;
    json[QStringLiteral("format")] = kFormat;
    json[QStringLiteral("version")] = kVersion;
    json[QStringLiteral("kktFactoryNumber")] = backup.kktFactoryNumber;
    json[QStringLiteral("kktFwVersion")] = backup.kktFwVersion;
    json[QStringLiteral("time")] = backup.time;
    json[QStringLiteral("secretsIncluded")] = backup.secretsIncluded;
    json[QStringLiteral("kinds")] = kinds;
    return json;
}

// The header is checked before backup is touched, but the kinds are appended as they are read.
// After a false return backup may be partly filled and must not be used.
bool fromJson(const QJsonObject &json, Backup *backup, QString *errorText)
{
    const auto wrong = [errorText](const QString &text) {
        *errorText = QStringLiteral("not a settings dump: %1").arg(text);
        return false;
    };
    const QJsonValue version = json.value(QStringLiteral("version"));
    // The version must be a JSON number equal to 1: the text "1" fails isDouble, and 1.5 gives no
    // whole number, which compares unequal to kVersion.
    if (json.value(QStringLiteral("format")).toString() != kFormat || !version.isDouble()
        || wholeNumberOf(version.toDouble(), kVersion, kVersion) != kVersion) {
        *errorText = QStringLiteral("not a settings file of quorvan-cli (format %1, version %2)")
                         .arg(kFormat)
                         .arg(kVersion);
        return false;
    }
    for (const char *key : {"kktFactoryNumber", "kktFwVersion", "time"}) {
        if (!json.value(QLatin1String(key)).isString())
            return wrong(QStringLiteral("%1 is not a text").arg(QLatin1String(key)));
    }
    if (!json.value(QStringLiteral("secretsIncluded")).isBool())
        return wrong(QStringLiteral("secretsIncluded is not true or false"));
    if (!json.value(QStringLiteral("kinds")).isArray())
        return wrong(QStringLiteral("kinds is not an array"));
    backup->kktFactoryNumber = json.value(QStringLiteral("kktFactoryNumber")).toString();
    backup->kktFwVersion = json.value(QStringLiteral("kktFwVersion")).toString();
    backup->time = json.value(QStringLiteral("time")).toString();
    backup->secretsIncluded = json.value(QStringLiteral("secretsIncluded")).toBool();
    // Clearing first keeps kinds from an earlier use of the same object out of the result.
    backup->kinds.clear();
    QList<int> seen;
    const QJsonArray kinds = json.value(QStringLiteral("kinds")).toArray();
    for (int n = 0; n < kinds.size(); ++n) {
        if (!kinds[n].isObject())
            return wrong(QStringLiteral("kinds[%1] is not an object").arg(n));
        const QJsonObject item = kinds[n].toObject();
        const QJsonValue kindValue = item.value(QStringLiteral("kind"));
        // A kind of 1e300 or a fraction is no kind, checked before it becomes an int.
        const std::optional<qint64> kind = kindValue.isDouble()
            ? wholeNumberOf(kindValue.toDouble(), 0, kSettingsKindCount - 1)
            : std::nullopt;
        KindRecord record;
        if (!kind) {
            *errorText = QStringLiteral("the file has a settings kind %1 that does not exist")
                             .arg(kindValue.toVariant().toString());
            return false;
        }
        record.kind = int(*kind);
        // Two entries for one kind could hold different values with nothing to say which one
        // counts, so the file is refused.
        if (seen.contains(record.kind))
            return wrong(QStringLiteral("kind %1 is there twice").arg(record.kind));
        seen << record.kind;
        // The presence of the key decides, not its text. Such an entry needs no record or fields,
        // and is kept so that the refusal survives the round trip.
        record.refused = item.contains(QStringLiteral("refused"));
        if (record.refused) {
            if (!item.value(QStringLiteral("refused")).isString())
                return wrong(QStringLiteral("kind %1: refused is not a text").arg(record.kind));
            record.refusal = item.value(QStringLiteral("refused")).toString();
            backup->kinds.append(record);
            continue;
        }
        if (!item.value(QStringLiteral("record")).isString())
            return wrong(QStringLiteral("kind %1: record is not a text").arg(record.kind));
        if (!item.value(QStringLiteral("fields")).isObject())
            return wrong(QStringLiteral("kind %1: fields is not an object").arg(record.kind));
        record.recordName = item.value(QStringLiteral("record")).toString();
        const QJsonObject fields = item.value(QStringLiteral("fields")).toObject();
        // QJsonObject iterates in key order, not in the record's order. That does no harm, because
        // the fields are later looked up by name and written in the order of the KKT's record.
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            if (!it.value().isString()) {
                *errorText = QStringLiteral("kind %1 field %2 is not a text")
                                 .arg(record.kind)
                                 .arg(it.key());
                return false;
            }
            record.fields.append({it.key(), it.value().toString()});
        }
        backup->kinds.append(record);
    }
    return true;
}

namespace {

// The pointer leads into record.fields, so it is valid only while that list is not changed; null
// means there is no such field.
const bodyfields::Field *findField(const KindRecord &record, const QString &name)
{
    for (const bodyfields::Field &field : record.fields) {
        if (field.first == name)
            return &field;
    }
    return nullptr;
}

// The check goes one way: each wanted field must exist in the current record, but the current
// record may have fields that wanted lacks. An empty wanted record name skips the name comparison.
void checkWanted(const KindRecord &current, const KindRecord &wanted)
{
    if (!wanted.recordName.isEmpty() && wanted.recordName != current.recordName)
        throw std::runtime_error(QStringLiteral("kind %1: the file has the record %2, the KKT %3")
                                     .arg(current.kind)
                                     .arg(wanted.recordName, current.recordName)
                                     .toStdString());
    for (const bodyfields::Field &field : wanted.fields) {
        if (!findField(current, field.first))
            throw std::runtime_error(QStringLiteral("kind %1: the KKT's %2 has no field %3")
                                         .arg(current.kind)
                                         .arg(current.recordName, field.first)
                                         .toStdString());
    }
}

} // namespace

// One line for each field whose value would change, in the order of the current record. Fields
// missing from wanted count as unchanged, so an empty list means there is nothing to write.
QStringList differences(const KindRecord &current, const KindRecord &wanted)
{
    checkWanted(current, wanted);
    QStringList lines;
    for (const bodyfields::Field &field : current.fields) {
        const bodyfields::Field *target = findField(wanted, field.first);
        if (!target || target->second == field.second)
            continue;
        lines << QStringLiteral("%1: %2 -> %3")
                     .arg(field.first, shown(current.kind, field.first, field.second),
                          shown(current.kind, field.first, target->second));
    }
    return lines;
}

// Builds the full record, not only the changed fields: it starts from the KKT's current values and
// lays the wanted ones over them. With A=1, B=2 now and B=3 wanted, the message carries A=1, B=3.
QByteArray writeBody(const KindRecord &current, const KindRecord &wanted)
{
    checkWanted(current, wanted);
    QList<bodyfields::Field> merged = current.fields;
    for (bodyfields::Field &field : merged) {
        if (const bodyfields::Field *target = findField(wanted, field.first))
            field.second = target->second;
    }
    // The record goes in with the last arg(), so a value that contains "%1" or "%2" is not taken
    // for a placeholder by a later call.
    const QString xml
        = QStringLiteral("<Settings><CurrentSettings>%1</CurrentSettings>%2</Settings>")
              .arg(current.kind)
              .arg(bodyfields::flatXml(current.recordName, merged));
    // Through the message class: a value the record does not take fails here, not at the KKT.
    CSettings settings;
    settings.fromString(xml);
    const auto refuse = [&](const QString &field, const QString &value, const QString &reason) {
        // One line on stderr: a header's line breaks are shown as \n.
        QString shownValue = value;
        shownValue.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        throw std::runtime_error(QStringLiteral("%1 field %2: \"%3\" is %4")
                                     .arg(kindName(current.kind), field, shownValue, reason)
                                     .toStdString());
    };
    // A value the record reads otherwise than written (a flag "true", a byte 300, " 5").
    QString recordName;
    // The parsed record is written out again and compared by name with what was merged. The loop
    // covers untouched fields too, so a current value that does not survive the round trip also
    // stops the write.
    const QList<bodyfields::Field> held = bodyfields::flatFields(
        QString::fromUtf8(settings.record(current.kind)->toByteArray()), &recordName);
    for (const bodyfields::Field &field : merged) {
        for (const bodyfields::Field &kept : held) {
            if (kept.first == field.first && kept.second != field.second)
                refuse(field.first, field.second,
                       QStringLiteral("not a value the record holds (it would be \"%1\")")
                           .arg(kept.second));
        }
    }
    // Runs after the comparison, so the rules judge values already known to be held as they were
    // written.
    if (const auto problem = settingschecks::recordProblem(settings))
        refuse(problem->field, problem->value, problem->reason);
    // Sends the parsed object's own serialization instead of the xml text above, so the bytes
    // returned are those of the settings just checked.
    return settings.toByteArray();
}

} // namespace settingsbackup
