// settings-dump and settings-restore.
#include "commands.h"
#include "fleetcommand.h"
#include "fleetprofile.h"
#include "linetext.h"
#include "operations.h"

#include "argumenttext.h"
#include "cgetstatus.h"
#include "commandcodes.h"
#include "csettings.h"
#include "protocolerror.h"
#include "settingsbackup.h"
#include "terminal.h"
#include "wholefile.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

#include <exception>

using namespace ofdfnarm;

// Tries the output path, then opens the link, reads the status and the kinds in turn, and writes
// the file once at the end. A kind the register refuses becomes a record and the run goes on; a
// read with no answer returns at once, before anything is written to the file.
int runSettingsDump(const CommandContext &context)
{
    if (context.arguments.size() != 1)
        return usage(QStringLiteral("settings-dump takes one FILE"));
    settingsbackup::Backup backup;
    backup.secretsIncluded = context.parser->isSet(QStringLiteral("with-secrets"));
    // The offset is set explicitly because Qt leaves it out of the ISO text of a plain local time.
    // With it the text ends in, for example, +03:00, so the moment can be told on a machine in
    // another zone.
    backup.time = QDateTime::currentDateTime()
                      .toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc())
                      .toString(Qt::ISODate);
    // The file's folder is known to take it before the 14 reads (the trial file is removed at
    // once, so that a run ended by a signal leaves none behind).
    const QString path = context.arguments.first();
    int code = ExitDone;
    {
        // The inner block ends the life of the trial before the link is opened and before
        // writeFile opens the same path.
        WholeFile trial(path);
        if (!outputOpened(&trial, path, QFileDevice::ReadOwner | QFileDevice::WriteOwner, &code))
            return code;
    }
    if (!linkOpened(context, &code))
        return code;
    // The status is needed for the firmware version alone; a register that refuses it or stays
    // silent ends the run here.
    const KktReply statusReply = context.link->exchange(EXTCMD_POS_GETSTATUS);
    if (!statusReply.ok())
        return replyFailure(context, statusReply, false);
    try {
        CGetStatus status;
        status.fromString(statusReply.response.m_responseData);
        backup.kktFwVersion = status.m_kktFwVersion;
        for (int kind = 0; kind < kSettingsKindCount; ++kind) {
            settingsbackup::KindRecord record;
            KktReply reply;
            if (!settingsbackup::readKind(*context.link, kind, &record, &reply))
                return replyFailure(context, reply, false);
            // The factory number is taken by position, as the first field of the CS_KKT record,
            // which works because fields keep document order. runSettingsRestore takes it from the
            // same place to compare. If that kind is refused, the number stays empty and the dump
            // is still written.
            if (kind == CS_KKT && !record.refused && !record.fields.isEmpty())
                backup.kktFactoryNumber = record.fields.first().second;
            backup.kinds << record;
        }
    } catch (const std::exception &error) {
        // Both status.fromString and the record parsing inside readKind can throw. An answer that
        // cannot be parsed ends the run like a missing one, with the file still unwritten.
        return failure(ExitNoAnswer, unparsedAnswerText(errorText(error)));
    }
    QString error;
    const QJsonObject json = settingsbackup::toJson(backup);
    // The whole document is in memory by now, so a failure during the reads cannot leave a
    // half-filled dump at the path.
    if (!writeFile(path, QJsonDocument(json).toJson(QJsonDocument::Indented), true, &error))
        return failure(ExitCannotWrite, error);
    // Refused kinds are counted by their lines here. With 13 records of which 2 were refused, the
    // reported count is 13 - 2 = 11.
    QStringList refused;
    for (const settingsbackup::KindRecord &record : backup.kinds) {
        if (record.refused)
            refused << QStringLiteral("%1 %2").arg(settingsbackup::kindName(record.kind),
                                                   record.refusal);
    }
    if (context.json) {
        printJson({{"file", context.arguments.first()},
                   {"kktFactoryNumber", backup.kktFactoryNumber},
                   {"kinds", backup.kinds.size() - refused.size()},
                   {"refused", QJsonArray::fromStringList(refused)}});
    } else {
        terminal::out(QStringLiteral("%1: %2 settings kinds of KKT %3 written")
                          .arg(context.arguments.first())
                          .arg(backup.kinds.size() - refused.size())
                          .arg(backup.kktFactoryNumber));
        // The register's Russian texts under a heading of their own.
        if (!refused.isEmpty())
            terminal::out(QStringLiteral("refused by the KKT:"));
        for (const QString &line : refused)
            terminal::out(QStringLiteral("  %1").arg(line));
    }
    // Refusals do not change the exit code: a dump with refused kinds still ends as done, and the
    // caller learns of them from the output.
    return ExitDone;
}

namespace {

// The settings-dump FILE as the backup to write.
int readDump(const CommandContext &context, settingsbackup::Backup *backup)
{
    if (context.arguments.size() != 1)
        return usage(QStringLiteral("settings-restore takes one FILE"));
    QFile file(context.arguments.first());
    // A dump is a few kilobytes; more is not one, and is not read into memory.
    constexpr qint64 kMaxDumpBytes = 1024 * 1024;
    QByteArray bytes;
    QString readError;
    // The limit is 1024 * 1024 = 1048576 bytes. An unreadable or oversized file is reported as a
    // usage error, before the register is contacted.
    if (!readBoundedFile(file.fileName(), kMaxDumpBytes, QStringLiteral("not a settings dump"),
                         &bytes, &readError))
        return usage(readError);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    QString error;
    if (parseError.error != QJsonParseError::NoError)
        error = QStringLiteral("not JSON: %1 at offset %2")
                    .arg(parseError.errorString())
                    .arg(parseError.offset);
    else if (!document.isObject())
        error = QStringLiteral("not a settings dump: the document is not an object");
    // A non-empty error short-circuits the condition, so fromJson sees only a parsed object. It
    // fills the same error string, which lets one message serve the syntax, shape and content
    // failures.
    if (!error.isEmpty() || !settingsbackup::fromJson(document.object(), backup, &error))
        return usage(QStringLiteral("%1: %2").arg(file.fileName(), error));
    return ExitDone;
}

// What the --profile says this register should hold, its --label values put in.
int readProfile(const CommandContext &context, settingsbackup::Backup *backup)
{
    // With --only-drifted the wanted values come from the profile, so a FILE argument is refused
    // instead of being ignored.
    if (!context.arguments.isEmpty())
        return usage(QStringLiteral("settings-restore --only-drifted takes no FILE: --profile "
                                    "names it"));
    FleetProfile profile;
    QString error;
    if (!loadFleetProfile(context.parser->value(QStringLiteral("profile")), &profile, &error))
        return usage(error);
    // The key class has no equals sign, so the first one splits the text: site=a=b gives the key
    // site and the value a=b. An empty value (site=) or one with a space is refused. The \z anchor
    // also refuses a trailing newline, which $ would let through.
    static const QRegularExpression labelForm(QStringLiteral("^([A-Za-z0-9_]+)=(\\S+)\\z"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    FleetLabels labels;
    for (const QString &text : context.parser->values(QStringLiteral("label"))) {
        const QRegularExpressionMatch match = labelForm.match(text);
        if (!match.hasMatch())
            return usage(QStringLiteral("--label %1 is not KEY=VALUE").arg(text));
        labels << qMakePair(match.captured(1), match.captured(2));
    }
    // Missing labels are found before any expected record is built, and the message names the
    // first one. A label the profile does not need is accepted and has no effect on this check.
    for (const QString &needed : profile.labelsNeeded()) {
        const bool given = std::any_of(labels.begin(), labels.end(),
                                       [&](const auto &label) { return label.first == needed; });
        if (!given)
            return usage(QStringLiteral("the profile takes a setting from the label %1: give "
                                        "--label %1=VALUE as the register's fleet line has it")
                             .arg(needed));
    }
    for (int kind : profile.kinds())
        backup->kinds << profile.expected(kind, labels);
    return ExitDone;
}

} // namespace

// Works in two phases. The first reads the wanted values, the register's identity and its current
// settings, and builds the write bodies; the second, after the confirmation, sends them one by
// one. An error in the first phase therefore leaves the register unchanged.
int runSettingsRestore(const CommandContext &context)
{
    const bool onlyDrifted = context.parser->isSet(QStringLiteral("only-drifted"));
    // Comparing the two flags for inequality refuses exactly the runs that have one of them
    // without the other.
    if (onlyDrifted != context.parser->isSet(QStringLiteral("profile")))
        return usage(QStringLiteral("--only-drifted and --profile FILE go together"));
    settingsbackup::Backup backup;
    const int readCode = onlyDrifted ? readProfile(context, &backup) : readDump(context, &backup);
    if (readCode != ExitDone)
        return readCode;
    const QString fileName = onlyDrifted ? context.parser->value(QStringLiteral("profile"))
                                         : context.arguments.first();

    QList<int> kinds = settingsbackup::restoreOrder();
    const QStringList wantedKinds = context.parser->values(QStringLiteral("kind"));
    if (!wantedKinds.isEmpty()) {
        QList<int> chosen;
        // By name (network) or number (1), as settings-get takes them.
        QList<int> wanted;
        for (const QString &text : wantedKinds) {
            // A known kind that restoreOrder does not list gets the same answer as an unknown
            // name, so naming it with --kind cannot force it to be written.
            const int kind = settingsKindFromText(text);
            if (kind < 0 || !kinds.contains(kind))
                return usage(
                    QStringLiteral("--kind %1 is not a kind that is written back").arg(text));
            wanted << kind;
        }
        // The loop walks the restore order and not the option order, so the writing order holds
        // however the user typed the options. It also folds duplicates: --kind proxy --kind 0
        // gives one entry.
        for (int kind : kinds) {
            if (wanted.contains(kind))
                chosen << kind;
        }
        kinds = chosen;
    }

    // One write still to be made. The body is built while planning, so a field or value that
    // writeBody rejects stops the run before the first kind is sent.
    struct Planned
    {
        settingsbackup::KindRecord current;
        settingsbackup::KindRecord wanted;
        QByteArray body;
    };
    QList<Planned> plan;
    QStringList diffLines;
    int code = ExitDone;
    if (!linkOpened(context, &code))
        return code;
    try {
        // The identity is read first, even when --kind leaves CS_KKT out, because the check below
        // needs the factory number before the other kinds are compared.
        settingsbackup::KindRecord kkt;
        KktReply reply;
        if (!settingsbackup::readKind(*context.link, CS_KKT, &kkt, &reply))
            return replyFailure(context, reply, false);
        if (kkt.refused)
            return failure(ExitRefused, kkt.refusal);
        // value(0) gives an empty pair for a record without fields, so the number is then empty
        // and is compared as such.
        const QString factoryNumber = kkt.fields.value(0).second;
        // A profile is meant for every register.
        if (!onlyDrifted && factoryNumber != backup.kktFactoryNumber
            && !context.parser->isSet(QStringLiteral("any-register")))
            return usage(QStringLiteral("%1 holds the settings of KKT %2, this is KKT %3; "
                                        "--any-register writes them anyway")
                             .arg(fileName, backup.kktFactoryNumber, factoryNumber));
        for (int kind : kinds) {
            // Points into backup.kinds, which must not change while the pointer is in use. If a
            // file holds two usable records of one kind, the later one wins.
            const settingsbackup::KindRecord *wanted = nullptr;
            for (const settingsbackup::KindRecord &record : backup.kinds) {
                if (record.kind == kind && !record.refused)
                    wanted = &record;
            }
            // A kind that is absent from the file, or was refused when the dump was made, has no
            // values to write and is passed over without a line.
            if (!wanted)
                continue;
            settingsbackup::KindRecord current;
            if (!settingsbackup::readKind(*context.link, kind, &current, &reply))
                return replyFailure(context, reply, false);
            // The write body starts from the current record, so a kind that cannot be read cannot
            // be written either. It gets a line among the changes and the other kinds go on.
            if (current.refused) {
                diffLines << QStringLiteral("%1: not read, not written: %2")
                                 .arg(settingsbackup::kindName(kind), current.refusal);
                continue;
            }
            const QStringList changes = settingsbackup::differences(current, *wanted);
            if (changes.isEmpty())
                continue;
            diffLines << QStringLiteral("%1 (%2):")
                             .arg(settingsbackup::kindName(kind), current.recordName);
            for (const QString &change : changes)
                diffLines << QStringLiteral("  ") + change;
            // The body carries the current values with the wanted ones put over them, so fields
            // missing from the file go back as they were read.
            plan << Planned {current, *wanted, settingsbackup::writeBody(current, *wanted)};
        }
    } catch (const std::exception &error) {
        // One unusable record abandons the whole plan, including kinds already planned; nothing
        // has been sent at this point.
        return failure(ExitUsage, errorText(error));
    }

    // With --json the changes come in the result; asked on a terminal they are shown first.
    for (const QString &line : diffLines) {
        if (!context.json)
            terminal::out(line);
        else if (!context.yes && !plan.isEmpty())
            terminal::err(line);
    }
    // Used both for an empty plan and after the last write. In JSON the changes may be non-empty
    // while written is empty, for instance when the differing kinds could not be read.
    const auto printResult = [&](const QStringList &written) {
        if (context.json)
            printJson({{"changes", QJsonArray::fromStringList(diffLines)},
                       {"written", QJsonArray::fromStringList(written)}});
        else if (plan.isEmpty())
            terminal::out(QStringLiteral("nothing to change"));
        else
            terminal::out(QStringLiteral("written: %1").arg(written.join(QLatin1Char(' '))));
    };
    if (plan.isEmpty()) {
        printResult(QStringList());
        return ExitDone;
    }
    // The two questions count different things. If one kind differs in 2 fields and another in 3,
    // the profile question shows 5 and the dump question shows 2.
    int fields = 0;
    for (const Planned &planned : plan)
        fields += settingsbackup::differences(planned.current, planned.wanted).size();
    const QString question = onlyDrifted
        ? QStringLiteral("Записать в ККТ поля, отличные от профиля (%1)?").arg(fields)
        : QStringLiteral("Записать в ККТ эти виды настроек (%1)?").arg(plan.size());
    if (!confirmed(context, question, &code))
        return code;

    QStringList written;
    // Kinds go out one request at a time and the first failure stops the loop. Kinds written
    // before it stay written, which is why the failure text lists both groups.
    for (int n = 0; n < plan.size(); ++n) {
        const int kind = plan[n].current.kind;
        const KktReply reply = context.link->exchange(EXTCMD_POS_SET_SETTINGS, plan[n].body);
        if (!reply.ok()) {
            QStringList notWritten;
            // A refused kind is known not to be written, an unanswered one is not. For a plan of
            // A, B, C that fails at B (n = 1), a refusal lists B and C as not written, while
            // silence starts at m = 2, lists C and says that B may have been written.
            for (int m = n + (reply.answered ? 0 : 1); m < plan.size(); ++m)
                notWritten << settingsbackup::kindName(plan[m].current.kind);
            // The register's or the transport's text on a line of its own.
            const QStringList what = reply.answered
                ? QStringList {QStringLiteral("%1 refused").arg(settingsbackup::kindName(kind)),
                               reply.resultText()}
                : QStringList {
                    QStringLiteral("%1: %2").arg(settingsbackup::kindName(kind), reply.errorText),
                    QStringLiteral("it may have been written")};
            return failure(
                reply.answered ? ExitRefused : ExitNoAnswer,
                what
                    + QStringList {QStringLiteral("written: %1; not written: %2")
                                       .arg(written.isEmpty() ? QStringLiteral("none")
                                                              : written.join(QLatin1Char(' ')),
                                            notWritten.join(QLatin1Char(' ')))});
        }
        written << settingsbackup::kindName(kind);
    }
    printResult(written);
    return ExitDone;
}
