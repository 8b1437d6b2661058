// settings-get KIND and settings-set KIND FILE: one settings kind by its name or number.
#include "linetext.h"
#include "operations.h"

#include "commandcodes.h"
#include "csettings.h"
#include "protocolerror.h"
#include "receiptdocument.h"
#include "settingsbackup.h"
#include "terminal.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>

#include <exception>

using namespace ofdfnarm;

namespace {

// The kinds 0 to 12 by the names a user looks for.
const QStringList kKindNames = {"proxy",
                                "network",
                                "printer",
                                "kkt",
                                "ppp",
                                "registration-number",
                                "customer-display",
                                "print-design",
                                "log-level",
                                "com-port",
                                "printer-header",
                                "item-free-string",
                                "item-cut-mode"};

// Builds the list for the usage messages, such as "proxy (0), network (1)". The number shown is
// the position in kKindNames, so the order of that table must follow the kind codes.
QString kindUsage()
{
    QStringList kinds;
    for (int kind = 0; kind < kKindNames.size(); ++kind)
        kinds << QStringLiteral("%1 (%2)").arg(kKindNames[kind]).arg(kind);
    return kinds.join(QStringLiteral(", "));
}

// The field name runSettingsGet compares, together with the CS_PROXY kind, to decide what to mask;
// the comparison is case-sensitive.
const QString kProxyPassword = QStringLiteral("Password");

} // namespace

QStringList settingsKindNames()
{
    return kKindNames;
}

// Tries the text as a name in any letter case, then as a plain decimal number. Returns -1 for
// anything else, and callers test for a negative result.
int settingsKindFromText(const QString &text)
{
    const int named = kKindNames.indexOf(text.toLower());
    if (named >= 0)
        return named;
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    // Turning the number back into text refuses other spellings of it: 1 is accepted, while 01 and
    // +1 both parse to 1 but differ from the text "1". 13 is out of range for the 13 names, whose
    // last index is 12.
    return ok && number >= 0 && number < kKindNames.size() && QString::number(number) == text
        ? number
        : -1;
}

int runSettingsGet(const CommandContext &context)
{
    // value(0) yields an empty string when no argument was given. That is neither a name nor a
    // number, so the kind is -1 and the check below covers the case.
    const int kind = settingsKindFromText(context.arguments.value(0));
    if (context.arguments.size() != 1 || kind < 0)
        return usage(QStringLiteral("settings-get takes one KIND: %1").arg(kindUsage()));
    int code = ExitDone;
    if (!linkOpened(context, &code))
        return code;
    settingsbackup::KindRecord record;
    KktReply reply;
    try {
        if (!settingsbackup::readKind(*context.link, kind, &record, &reply))
            return replyFailure(context, reply, false);
    } catch (const std::exception &error) {
        return failure(ExitNoAnswer, unparsedAnswerText(errorText(error)));
    }
    // Here a refusal is the result of the whole command and ends it as a failure, whereas
    // settings-dump records it and goes on.
    if (record.refused)
        return replyFailure(context, reply, false);
    const bool secrets = context.parser->isSet(QStringLiteral("with-secrets"));
    QJsonObject fields;
    QStringList lines {QStringLiteral("%1 (%2, %3):")
                           .arg(kKindNames[kind], settingsbackup::kindName(kind))
                           .arg(record.recordName)};
    for (const bodyfields::Field &field : record.fields) {
        // Without --with-secrets the password is left out of the JSON fields, and the text output
        // tells only whether it is set. Because settings-set keeps fields that are not given, JSON
        // saved without the password can be written back without clearing the one in the register.
        const bool masked = kind == CS_PROXY && field.first == kProxyPassword && !secrets;
        if (!masked)
            fields[field.first] = field.second;
        lines << QStringLiteral("  %1: %2")
                     .arg(field.first,
                          masked ? (field.second.isEmpty() ? QStringLiteral("(empty)")
                                                           : QStringLiteral("(set)"))
                                 : field.second);
    }
    if (context.json) {
        printJson({{"kind", kind},
                   {"name", kKindNames[kind]},
                   {"record", record.recordName},
                   {"fields", fields}});
    } else {
        for (const QString &line : lines)
            terminal::out(line);
    }
    return ExitDone;
}

// Checks the arguments and the file completely before opening the link, then reads the current
// record, shows the differences, asks, and sends one write. Messages that end in "nothing was
// sent" hold because the write request is the last exchange.
int runSettingsSet(const CommandContext &context)
{
    const int kind = settingsKindFromText(context.arguments.value(0));
    if (context.arguments.size() != 2 || kind < 0)
        return usage(QStringLiteral("settings-set takes KIND FILE; KIND: %1").arg(kindUsage()));
    // Kinds that can be read are more than those that can be written, so a valid KIND may still be
    // turned down here, before the file is read.
    if (!settingsbackup::restoreOrder().contains(kind))
        return usage(QStringLiteral("%1 is read only: no page writes it").arg(kKindNames[kind]));
    const QString path = context.arguments[1];
    QByteArray bytes;
    QString error;
    if (!receiptdocument::readDocumentFile(path, &bytes, &error))
        return failure(ExitUsage, QStringLiteral("%1: %2; nothing was sent").arg(path, error));
    // What settings-get --json prints: {"kind", "fields": {NAME: VALUE}}; fields not given
    // keep the register's values.
    QJsonParseError parseError;
    // Taking object() before looking at the parse error is harmless, since an invalid document
    // gives an empty object. A valid file whose top level is an array also gives an empty object
    // and is refused later for its missing fields.
    const QJsonObject document = QJsonDocument::fromJson(bytes, &parseError).object();
    if (parseError.error != QJsonParseError::NoError)
        return failure(ExitUsage,
                       QStringLiteral("%1: $: not JSON: %2; nothing was sent")
                           .arg(path, parseError.errorString()));
    for (auto it = document.begin(); it != document.end(); ++it) {
        // An unknown key is an error so that a misspelt one, such as "field", is reported and not
        // passed over. Of the accepted keys, format_version, command and name are not looked at
        // further.
        if (!QStringList {"format_version", "command", "kind", "name", "record", "fields"}.contains(
                it.key()))
            return failure(ExitUsage,
                           QStringLiteral("%1: $.%2: is not a known field; nothing "
                                          "was sent")
                               .arg(path, it.key()));
    }
    // The kind is optional, but when present it must be the number. A string such as "network"
    // makes toInt return the default -1, which matches no kind and is refused.
    if (document.contains(QStringLiteral("kind"))
        && document.value(QStringLiteral("kind")).toInt(-1) != kind)
        return failure(ExitUsage,
                       QStringLiteral("%1: $.kind: the file is of another kind than "
                                      "%2; nothing was sent")
                           .arg(path, kKindNames[kind]));
    if (!document.value(QStringLiteral("fields")).isObject())
        return failure(ExitUsage,
                       QStringLiteral("%1: $.fields: is missing or not an object; nothing was "
                                      "sent")
                           .arg(path));
    settingsbackup::KindRecord wanted;
    wanted.kind = kind;
    wanted.recordName = document.value(QStringLiteral("record")).toString();
    const QJsonObject fields = document.value(QStringLiteral("fields")).toObject();
    // Values become the text form that records use: true gives "1", 8080 gives "8080", and a
    // string passes unchanged. 1.5 is refused because it differs from its whole part 1; null,
    // arrays and objects are refused as well.
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        QString value;
        if (it.value().isString())
            value = it.value().toString();
        else if (it.value().isBool())
            value = it.value().toBool() ? QStringLiteral("1") : QStringLiteral("0");
        else if (it.value().isDouble() && it.value().toDouble() == qint64(it.value().toDouble()))
            value = QString::number(qint64(it.value().toDouble()));
        else
            return failure(ExitUsage,
                           QStringLiteral("%1: $.fields.%2: must be a string, a whole number "
                                          "or true/false; nothing was sent")
                               .arg(path, it.key()));
        // QJsonObject iterates in key order, so these fields do not keep the order of the file;
        // they have to be matched by name and not by position.
        wanted.fields << bodyfields::Field {it.key(), value};
    }

    int code = ExitDone;
    if (!linkOpened(context, &code))
        return code;
    settingsbackup::KindRecord current;
    KktReply reply;
    QByteArray body;
    QStringList changes;
    try {
        if (!settingsbackup::readKind(*context.link, kind, &current, &reply))
            return replyFailure(context, reply, false);
        // The body needs the current values as its base, so a refused read ends the command before
        // anything is written.
        if (current.refused)
            return replyFailure(context, reply, false);
        changes = settingsbackup::differences(current, wanted);
        // The body is built before the empty-changes check, so a field or value that writeBody
        // rejects is reported even if no difference was found.
        body = settingsbackup::writeBody(current, wanted);
    } catch (const std::exception &error) {
        return failure(ExitUsage,
                       QStringLiteral("%1: %2; nothing was sent").arg(path, errorText(error)));
    }
    if (changes.isEmpty()) {
        if (context.json)
            printJson({{"kind", kind}, {"changes", QJsonArray()}, {"written", false}});
        else
            terminal::out(QStringLiteral("nothing to change"));
        return ExitDone;
    }
    // The changes are left out only with both --json and --yes, when the result carries them. With
    // --json alone they go to stderr, so that stdout holds nothing but the JSON document.
    if (!context.json || !context.yes) {
        for (const QString &change : changes)
            (context.json ? terminal::err : terminal::out)(QStringLiteral("  ") + change);
    }
    // A declined question returns with the code that confirmed sets. The endpoint name in the
    // question lets the operator check which register is about to be changed.
    if (!confirmed(context,
                   QStringLiteral("Записать настройки %1 в ККТ %2?")
                       .arg(kKindNames[kind], context.link->endpoint().displayName()),
                   &code))
        return code;
    // The body rests on the record read before the question, so a setting changed on the register
    // while the operator was deciding goes back to the value read earlier.
    reply = context.link->exchange(EXTCMD_POS_SET_SETTINGS, body);
    if (!reply.ok())
        return replyFailure(context, reply, false);
    if (context.json)
        printJson(
            {{"kind", kind}, {"changes", QJsonArray::fromStringList(changes)}, {"written", true}});
    else
        terminal::out(QStringLiteral("written: %1").arg(kKindNames[kind]));
    return ExitDone;
}
