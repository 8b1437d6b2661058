// quorvan-cli: the register's everyday operations from the command line.
#include "answerlines_cash.h"
#include "answerlines_reports.h"
#include "answerlines_status.h"
#include "bodyfields.h"
#include "cgetdatetime.h"
#include "cgetstatus.h"
#include "ckktcounters.h"
#include "cmoney.h"
#include "cmoneyoperation.h"
#include "commandcodes.h"
#include "csetdatetime.h"
#include "csettings.h"
#include "csettlementreport.h"
#include "cshiftclose.h"
#include "cshiftopen.h"
#include "cxreport.h"
#include "firmware.h"
#include "fleet.h"
#include "kktlink.h"
#include "kktmodel.h"
#include "logger.h"
#include "programdir.h"
#include "protocolerror.h"
#include "settingsbackup.h"
#include "terminal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTimer>

#include <exception>
#include <functional>

using namespace ofdfnarm;

namespace {

const QString kProgram = QStringLiteral("quorvan-cli");
const QString kTimeFormat = QStringLiteral("dd-MM-yyyy hh:mm");
constexpr int kFirmwareRestartMs = 30000;

void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Command
{
    QString name;
    QString arguments;
    QString summary;
    QString example;
    bool writes; // asks for confirmation
};

const QList<Command> &commands()
{
    static const QList<Command> list = {
        {"status", "", "Print the KKT status.", "quorvan-cli --tcp 192.168.0.120 status", false},
        {"counters", "", "Print the shift and cumulative counters.",
         "quorvan-cli --tcp 192.168.0.120 counters --json", false},
        {"requisites", "", "Print the KKT's model, numbers and versions.",
         "quorvan-cli --com 3 requisites", false},
        {"shift-open", "", "Open a shift.",
         "quorvan-cli --tcp 192.168.0.120 shift-open --cashier Иванов", true},
        {"shift-close", "", "Close the shift, with a Z report unless --no-z-report.",
         "quorvan-cli --tcp 192.168.0.120 shift-close --yes", true},
        {"x-report", "", "Print an X report.", "quorvan-cli --tcp 192.168.0.120 x-report", true},
        {"cash-in", "SUM", "Put cash into the drawer.",
         "quorvan-cli --tcp 192.168.0.120 cash-in 1500.00", true},
        {"cash-out", "SUM", "Take cash from the drawer.",
         "quorvan-cli --tcp 192.168.0.120 cash-out 200", true},
        {"settlement-report", "", "Print the settlement report.",
         "quorvan-cli --tcp 192.168.0.120 settlement-report", false},
        {"time", "", "Print the KKT's clock.", "quorvan-cli --tcp 192.168.0.120 time", false},
        {"time-set", "[--now | \"dd-MM-yyyy hh:mm\"]", "Set the KKT's clock.",
         "quorvan-cli --tcp 192.168.0.120 time-set --now --yes", true},
        {"settings-dump", "FILE", "Write every settings kind of the KKT into a JSON file.",
         "quorvan-cli --tcp 192.168.0.120 settings-dump kkt-0012.json", false},
        {"settings-restore", "FILE", "Write the settings of a dump back into the KKT.",
         "quorvan-cli --tcp 192.168.0.120 settings-restore kkt-0012.json --kind 7", true},
        {"firmware-upload", "FILE", "Load a firmware file into the KKT.",
         "quorvan-cli --tcp 192.168.0.120 firmware-upload fw.bin --yes", true},
        {"firmware-download", "FILE", "Read the KKT's firmware into a file.",
         "quorvan-cli --tcp 192.168.0.120 firmware-download fw-read.bin", false},
        {"fleet", "FILE", "Check the status of every register listed in FILE.",
         "quorvan-cli fleet shops.txt --jobs 32", false},
    };
    return list;
}

const Command *findCommand(const QString &name)
{
    for (const Command &command : commands()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

int usage(const QString &text)
{
    terminal::err(QStringLiteral("%1: %2 (see %1 --help)").arg(kProgram, text));
    return ExitUsage;
}

int failure(int code, const QString &text)
{
    terminal::err(QStringLiteral("%1: %2").arg(kProgram, text));
    return code;
}

void printJson(const QJsonObject &object)
{
    terminal::out(
        QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)).trimmed());
}

QString generalHelp(const QCommandLineParser &parser)
{
    QString text = QStringLiteral("Usage: quorvan-cli CONNECTION [OPTIONS] COMMAND [ARGUMENTS]\n"
                                  "       quorvan-cli fleet FILE [--jobs N] [--json | --csv]\n\n"
                                  "Commands:\n");
    for (const Command &command : commands())
        text += QStringLiteral("  %1 %2\n")
                    .arg((command.name + QLatin1Char(' ') + command.arguments).leftJustified(42),
                         command.summary);
    text += QStringLiteral(
        "\nExit status: 0 done, 1 the KKT refused (fleet: an alarm), 2 no answer, "
        "timeout or transport failure (fleet: a register unreachable), 64 bad "
        "usage.\n\n");
    QString options = parser.helpText();
    options = options.mid(options.indexOf(QStringLiteral("Options:")));
    text += options + QStringLiteral("\nExamples:\n");
    for (const Command &command : commands())
        text += QStringLiteral("  %1\n").arg(command.example);
    return text;
}

// What every command needs: the link, the options and how to report.
struct Context
{
    QCommandLineParser *parser = nullptr;
    KktLink *link = nullptr;
    QString command;
    QStringList arguments;
    bool json = false;
    bool yes = false;
    QString connectionText; // the connection options, to name the status command
};

// Prints a failed reply and returns the exit code.
int replyFailure(const Context &context, const KktReply &reply, bool fiscal)
{
    if (reply.refused())
        return failure(ExitRefused, reply.resultText());
    if (fiscal)
        return failure(ExitNoAnswer,
                       QStringLiteral("%1; the document may have been made: check the last FN "
                                      "document number with \"quorvan-cli %2 status\"")
                           .arg(reply.errorText, context.connectionText));
    return failure(ExitNoAnswer, reply.errorText);
}

bool confirmed(const Context &context, const QString &question, int *exitCode)
{
    if (context.yes)
        return true;
    switch (terminal::askYesNo(question)) {
    case terminal::Answer::Yes:
        return true;
    case terminal::Answer::No:
        *exitCode = failure(ExitUsage, QStringLiteral("not confirmed, nothing was sent"));
        return false;
    case terminal::Answer::NotATerminal:
        *exitCode = usage(
            QStringLiteral("%1 needs --yes when stdin is not a terminal").arg(context.command));
        return false;
    }
    return false;
}

using LinesOf = std::function<QStringList(const QString &body)>;

// Sends one request and prints its answer as lines or as JSON.
int simpleCommand(const Context &context, quint32 code, const QByteArray &body, bool fiscal,
                  const LinesOf &lines)
{
    const KktReply reply = context.link->exchange(code, body);
    if (!reply.ok())
        return replyFailure(context, reply, fiscal);
    const QString answer = reply.response.m_responseData;
    try {
        // The message class reads the body in both forms, so --json shows only what parses.
        const QStringList shown = lines(answer);
        if (context.json) {
            printJson(bodyfields::toJson(answer));
        } else {
            for (const QString &line : shown)
                terminal::out(line);
        }
    } catch (const std::exception &error) {
        return failure(ExitNoAnswer,
                       QStringLiteral("an answer that does not parse: %1 (the "
                                      "command was carried out)")
                           .arg(errorText(error)));
    }
    return ExitDone;
}

QString cashier(const Context &context)
{
    return context.parser->isSet(QStringLiteral("cashier"))
        ? context.parser->value(QStringLiteral("cashier"))
        : QStringLiteral("Кассир");
}

int runStatus(const Context &context)
{
    return simpleCommand(context, EXTCMD_POS_GETSTATUS, QByteArray(), false,
                         [](const QString &body) {
                             CGetStatus status;
                             status.fromString(body);
                             return statusAnswerLines(status);
                         });
}

int runCounters(const Context &context)
{
    return simpleCommand(context, EXTCMD_POS_GET_KKT_COUNTERS, QByteArray(), false,
                         [](const QString &body) {
                             CKktCounters counters(10, 7);
                             counters.parseAnswer(body);
                             return countersAnswerLines(counters);
                         });
}

int runRequisites(const Context &context)
{
    const KktReply statusReply = context.link->exchange(EXTCMD_POS_GETSTATUS);
    if (!statusReply.ok())
        return replyFailure(context, statusReply, false);
    const KktReply settingsReply
        = context.link->exchange(EXTCMD_POS_GET_SETTINGS, CSettings(CS_KKT).toByteArray());
    if (!settingsReply.ok())
        return replyFailure(context, settingsReply, false);
    KktRequisites requisites;
    try {
        CGetStatus status;
        status.fromString(statusReply.response.m_responseData);
        CSettings settings;
        settings.fromString(settingsReply.response.m_responseData);
        requisites.factoryNumber = settings.record<CKKTSettings>()->m_kktFactoryNumber;
        requisites.modelName = kktModelName(kktModelFromFactoryNumber(requisites.factoryNumber));
        requisites.fwVersion = status.m_kktFwVersion;
        if (status.m_fnStatus) {
            requisites.fnFactoryNumber = status.m_fnStatus->m_factoryNum;
            requisites.fnFwVersion = status.m_fnStatus->m_fwVersion;
        }
        const Eth0Address eth0 = eth0Address(status.m_networkInterface);
        requisites.eth0Mac = eth0.mac;
        requisites.eth0Ip = eth0.ip;
    } catch (const std::exception &error) {
        return failure(ExitNoAnswer,
                       QStringLiteral("an answer that does not parse: %1").arg(errorText(error)));
    }
    if (context.json) {
        printJson({{"KKTModel", requisites.modelName},
                   {"KKTFWVersion", requisites.fwVersion},
                   {"KKTFactoryNumber", requisites.factoryNumber},
                   {"eth0MAC", requisites.eth0Mac},
                   {"eth0IP", requisites.eth0Ip},
                   {"FNFactoryNum", requisites.fnFactoryNumber},
                   {"FNFWVersion", requisites.fnFwVersion}});
    } else {
        for (const QString &line : requisitesLines(requisites))
            terminal::out(line);
    }
    return ExitDone;
}

int runShiftOpen(const Context &context)
{
    int code = ExitDone;
    if (!confirmed(
            context,
            QStringLiteral("Open a shift on KKT %1?").arg(context.link->endpoint().displayName()),
            &code))
        return code;
    CShiftOpen request;
    request.m_userLoginName = cashier(context);
    request.m_dateTime = QDateTime::currentDateTime();
    return simpleCommand(context, EXTCMD_POS_SHIFTOPEN, request.toByteArray(), true,
                         [](const QString &body) {
                             CShiftOpen answer;
                             answer.fromString(body);
                             return shiftOpenLines(answer);
                         });
}

int runShiftClose(const Context &context)
{
    const bool withReport = !context.parser->isSet(QStringLiteral("no-z-report"));
    int code = ExitDone;
    if (!confirmed(context,
                   QStringLiteral("Close the shift on KKT %1%2?")
                       .arg(context.link->endpoint().displayName(),
                            withReport ? QStringLiteral(" with a Z report") : QString()),
                   &code))
        return code;
    CShiftClose request(withReport);
    request.m_userLoginName = cashier(context);
    request.m_dateTime = QDateTime::currentDateTime();
    return simpleCommand(context,
                         withReport ? EXTCMD_POS_SHIFTCLOSE_Z_REPORT : EXTCMD_POS_SHIFTCLOSE,
                         request.toByteArray(), true, [withReport](const QString &body) {
                             CShiftClose answer(withReport);
                             answer.fromString(body);
                             return shiftCloseLines(answer);
                         });
}

int runXReport(const Context &context)
{
    int code = ExitDone;
    if (!confirmed(context,
                   QStringLiteral("Print an X report on KKT %1?")
                       .arg(context.link->endpoint().displayName()),
                   &code))
        return code;
    CXReport request;
    request.m_userLoginName = cashier(context);
    request.m_dateTime = QDateTime::currentDateTime();
    return simpleCommand(context, EXTCMD_POS_SX_REPORT, request.toByteArray(), true,
                         [](const QString &) { return xReportLines(); });
}

int runMoneyOperation(const Context &context, bool income)
{
    if (context.arguments.size() != 1)
        return usage(QStringLiteral("%1 takes one SUM").arg(context.command));
    bool ok = false;
    const CMoney sum = CMoney::fromString(context.arguments.first(), &ok);
    if (!ok || sum.value() <= 0 || CMoney::fromInt(9999999) < sum)
        return usage(QStringLiteral("SUM must be an amount from 0.01 to 9999999.00, got \"%1\"")
                         .arg(context.arguments.first()));
    int code = ExitDone;
    if (!confirmed(context,
                   QStringLiteral("%1 %2 on KKT %3?")
                       .arg(income ? QStringLiteral("Put in") : QStringLiteral("Take out"),
                            sum.toString(), context.link->endpoint().displayName()),
                   &code))
        return code;
    CMoneyOperation request;
    request.m_userLoginName = cashier(context);
    request.m_dateTime = QDateTime::currentDateTime();
    request.m_moneyOperationType = income ? 1 : 2;
    request.m_cashSumm = sum;
    return simpleCommand(context, EXTCMD_POS_MONEY_OPERATION, request.toByteArray(), true,
                         [](const QString &body) {
                             CMoneyOperation answer;
                             answer.fromString(body);
                             return moneyOperationLines(answer);
                         });
}

int runSettlementReport(const Context &context)
{
    CSettlementReport request;
    request.m_userLoginName = cashier(context);
    request.m_dateTime = QDateTime::currentDateTime();
    return simpleCommand(context, EXTCMD_POS_SETTLEMENT_REPORT, request.toByteArray(), true,
                         [](const QString &body) {
                             CSettlementReport answer;
                             answer.fromString(body);
                             return settlementReportLines(answer);
                         });
}

int runTime(const Context &context)
{
    return simpleCommand(context, EXTCMD_POS_GETDATETIME, QByteArray(), false,
                         [](const QString &body) {
                             CGetDateTime answer;
                             answer.fromString(body);
                             return dateTimeLines(answer);
                         });
}

int runTimeSet(const Context &context)
{
    const bool now = context.parser->isSet(QStringLiteral("now"));
    if (now == !context.arguments.isEmpty() || context.arguments.size() > 1)
        return usage(QStringLiteral("time-set takes --now or one \"dd-MM-yyyy hh:mm\""));
    QDateTime value = now ? QDateTime::currentDateTime()
                          : QDateTime::fromString(context.arguments.first(), kTimeFormat);
    if (!value.isValid())
        return usage(QStringLiteral("\"%1\" is not a time of the form dd-MM-yyyy hh:mm")
                         .arg(context.arguments.first()));
    int code = ExitDone;
    if (!confirmed(context,
                   QStringLiteral("Set the clock of KKT %1 to %2?")
                       .arg(context.link->endpoint().displayName(),
                            value.toString(QStringLiteral("dd-MM-yyyy hh:mm:ss"))),
                   &code))
        return code;
    CSetDateTime request;
    request.m_dateTime = value;
    // The answer carries no fields.
    return simpleCommand(context, EXTCMD_POS_SETDATETIME, request.toByteArray(), true,
                         [](const QString &) { return QStringList(); });
}

bool writeFile(const QString &path, const QByteArray &bytes, bool ownerOnly, QString *errorText)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *errorText = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    if (ownerOnly)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(bytes);
    if (!file.commit()) {
        *errorText = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

int runSettingsDump(const Context &context)
{
    if (context.arguments.size() != 1)
        return usage(QStringLiteral("settings-dump takes one FILE"));
    settingsbackup::Backup backup;
    backup.secretsIncluded = context.parser->isSet(QStringLiteral("with-secrets"));
    backup.time = QDateTime::currentDateTime()
                      .toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc())
                      .toString(Qt::ISODate);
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
            if (kind == CS_KKT && !record.refused && !record.fields.isEmpty())
                backup.kktFactoryNumber = record.fields.first().second;
            backup.kinds << record;
        }
    } catch (const std::exception &error) {
        return failure(ExitNoAnswer,
                       QStringLiteral("an answer that does not parse: %1").arg(errorText(error)));
    }
    QString error;
    const QJsonObject json = settingsbackup::toJson(backup);
    if (!writeFile(context.arguments.first(), QJsonDocument(json).toJson(QJsonDocument::Indented),
                   true, &error))
        return failure(ExitUsage, error);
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
        for (const QString &line : refused)
            terminal::out(QStringLiteral("refused: %1").arg(line));
    }
    return ExitDone;
}

int runSettingsRestore(const Context &context)
{
    if (context.arguments.size() != 1)
        return usage(QStringLiteral("settings-restore takes one FILE"));
    QFile file(context.arguments.first());
    if (!file.open(QIODevice::ReadOnly))
        return usage(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    settingsbackup::Backup backup;
    QString error;
    if (!document.isObject() || !settingsbackup::fromJson(document.object(), &backup, &error))
        return usage(QStringLiteral("%1: %2").arg(
            file.fileName(), document.isObject() ? error : parseError.errorString()));

    QList<int> kinds = settingsbackup::restoreOrder();
    const QStringList wantedKinds = context.parser->values(QStringLiteral("kind"));
    if (!wantedKinds.isEmpty()) {
        QList<int> chosen;
        for (const QString &text : wantedKinds) {
            bool ok = false;
            const int kind = text.toInt(&ok);
            if (!ok || !kinds.contains(kind))
                return usage(
                    QStringLiteral("--kind %1 is not a kind that is written back").arg(text));
        }
        for (int kind : kinds) {
            if (wantedKinds.contains(QString::number(kind)))
                chosen << kind;
        }
        kinds = chosen;
    }

    struct Planned
    {
        settingsbackup::KindRecord current;
        settingsbackup::KindRecord wanted;
        QByteArray body;
    };
    QList<Planned> plan;
    QStringList diffLines;
    try {
        settingsbackup::KindRecord kkt;
        KktReply reply;
        if (!settingsbackup::readKind(*context.link, CS_KKT, &kkt, &reply))
            return replyFailure(context, reply, false);
        if (kkt.refused)
            return failure(ExitRefused, kkt.refusal);
        const QString factoryNumber = kkt.fields.value(0).second;
        if (factoryNumber != backup.kktFactoryNumber
            && !context.parser->isSet(QStringLiteral("any-register")))
            return usage(QStringLiteral("%1 holds the settings of KKT %2, this is KKT %3; "
                                        "--any-register writes them anyway")
                             .arg(file.fileName(), backup.kktFactoryNumber, factoryNumber));
        for (int kind : kinds) {
            const settingsbackup::KindRecord *wanted = nullptr;
            for (const settingsbackup::KindRecord &record : backup.kinds) {
                if (record.kind == kind && !record.refused)
                    wanted = &record;
            }
            if (!wanted)
                continue;
            settingsbackup::KindRecord current;
            if (!settingsbackup::readKind(*context.link, kind, &current, &reply))
                return replyFailure(context, reply, false);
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
            plan << Planned {current, *wanted, settingsbackup::writeBody(current, *wanted)};
        }
    } catch (const std::exception &error) {
        return failure(ExitUsage, errorText(error));
    }

    // With --json the changes come in the result; asked on a terminal they are shown first.
    for (const QString &line : diffLines) {
        if (!context.json)
            terminal::out(line);
        else if (!context.yes && !plan.isEmpty())
            terminal::err(line);
    }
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
    int code = ExitDone;
    if (!confirmed(context, QStringLiteral("Write these %1 settings kinds?").arg(plan.size()),
                   &code))
        return code;

    QStringList written;
    for (int n = 0; n < plan.size(); ++n) {
        const int kind = plan[n].current.kind;
        const KktReply reply = context.link->exchange(EXTCMD_POS_SET_SETTINGS, plan[n].body);
        if (!reply.ok()) {
            QStringList notWritten;
            for (int m = n + (reply.answered ? 0 : 1); m < plan.size(); ++m)
                notWritten << settingsbackup::kindName(plan[m].current.kind);
            const QString what = reply.answered
                ? QStringLiteral("%1 refused %2")
                      .arg(settingsbackup::kindName(kind), reply.resultText())
                : QStringLiteral("%1: %2, it may have been written")
                      .arg(settingsbackup::kindName(kind), reply.errorText);
            return failure(reply.answered ? ExitRefused : ExitNoAnswer,
                           QStringLiteral("%1; written: %2; not written: %3")
                               .arg(what,
                                    written.isEmpty() ? QStringLiteral("none")
                                                      : written.join(QLatin1Char(' ')),
                                    notWritten.join(QLatin1Char(' '))));
        }
        written << settingsbackup::kindName(kind);
    }
    printResult(written);
    return ExitDone;
}

int runFirmwareUpload(const Context &context)
{
    if (context.arguments.size() != 1)
        return usage(QStringLiteral("firmware-upload takes one FILE"));
    QFile file(context.arguments.first());
    if (!file.open(QIODevice::ReadOnly))
        return usage(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
    const QByteArray image = file.readAll();
    int code = ExitDone;
    if (!confirmed(context,
                   QStringLiteral("Load %1 (%2 bytes) into KKT %3?")
                       .arg(QFileInfo(file).fileName())
                       .arg(image.size())
                       .arg(context.link->endpoint().displayName()),
                   &code))
        return code;
    // Through a POS its cash program holds the KKT's line while the firmware goes in.
    const bool pos = context.link->endpoint().kind == KktEndpoint::Pos;
    if (pos && !context.link->controlPosService(false))
        return failure(ExitNoAnswer, QStringLiteral("the POS cash program did not stop"));
    FirmwareTransfer transfer(*context.link);
    KktReply reply;
    const bool loaded = transfer.upload(image, QFileInfo(file).fileName(), &reply);
    if (pos) {
        // The KKT restarts with the new firmware before the cash program may reach it.
        if (loaded)
            waitMs(kFirmwareRestartMs);
        if (!context.link->controlPosService(true))
            terminal::err(
                QStringLiteral("%1: the POS cash program did not start again").arg(kProgram));
    }
    if (!loaded) {
        if (!transfer.errorText().isEmpty())
            return failure(ExitNoAnswer, transfer.errorText());
        return replyFailure(context, reply, false);
    }
    if (context.json)
        printJson(
            {{"file", file.fileName()}, {"bytes", image.size()}, {"parts", transfer.partCount()}});
    else
        terminal::out(QStringLiteral("%1: %2 bytes in %3 parts loaded")
                          .arg(file.fileName())
                          .arg(image.size())
                          .arg(transfer.partCount()));
    return ExitDone;
}

int runFirmwareDownload(const Context &context)
{
    if (context.arguments.size() != 1)
        return usage(QStringLiteral("firmware-download takes one FILE"));
    FirmwareTransfer transfer(*context.link);
    KktReply reply;
    QByteArray image;
    if (!transfer.download(&image, &reply)) {
        if (!transfer.errorText().isEmpty())
            return failure(ExitNoAnswer, transfer.errorText());
        return replyFailure(context, reply, false);
    }
    QString error;
    if (!writeFile(context.arguments.first(), image, false, &error))
        return failure(ExitUsage, error);
    if (context.json)
        printJson({{"file", context.arguments.first()},
                   {"bytes", image.size()},
                   {"parts", transfer.partCount()},
                   {"kktFileName", transfer.remoteFileName()}});
    else
        terminal::out(QStringLiteral("%1: %2 bytes in %3 parts read")
                          .arg(context.arguments.first())
                          .arg(image.size())
                          .arg(transfer.partCount()));
    return ExitDone;
}

int runFleet(const QCommandLineParser &parser, const QStringList &arguments, int timeoutMs)
{
    if (arguments.size() != 1)
        return usage(QStringLiteral("fleet takes one FILE"));
    QFile file(arguments.first());
    if (!file.open(QIODevice::ReadOnly))
        return usage(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
    QList<KktEndpoint> endpoints;
    QString error;
    if (!parseFleetFile(QString::fromUtf8(file.readAll()), &endpoints, &error))
        return usage(QStringLiteral("%1: %2").arg(file.fileName(), error));
    bool ok = true;
    const int jobs = parser.isSet(QStringLiteral("jobs"))
        ? parser.value(QStringLiteral("jobs")).toInt(&ok)
        : 16;
    if (!ok || jobs < 1 || jobs > 1024)
        return usage(QStringLiteral("--jobs must be 1 to 1024"));
    if (parser.isSet(QStringLiteral("json")) && parser.isSet(QStringLiteral("csv")))
        return usage(QStringLiteral("--json and --csv exclude each other"));
    const QString user = parser.isSet(QStringLiteral("pos-user"))
        ? parser.value(QStringLiteral("pos-user"))
        : QStringLiteral("root");
    bool needsPassword = false;
    for (KktEndpoint &endpoint : endpoints) {
        endpoint.posUser = user;
        needsPassword = needsPassword || endpoint.kind == KktEndpoint::Pos;
    }
    if (needsPassword) {
        QString password = qEnvironmentVariable("QUORVAN_POS_PASSWORD");
        if (password.isEmpty())
            password = terminal::readSecret(QStringLiteral("POS password: "));
        if (password.isEmpty())
            return usage(
                QStringLiteral("the POS connections need a password: set QUORVAN_POS_PASSWORD"));
        for (KktEndpoint &endpoint : endpoints)
            endpoint.posPassword = password;
    }
    FleetPoll poll(endpoints, jobs, timeoutMs);
    const QList<FleetRow> rows = poll.run();
    if (parser.isSet(QStringLiteral("json")))
        terminal::out(QString::fromUtf8(fleetJson(rows)).trimmed());
    else
        for (const QString &line :
             parser.isSet(QStringLiteral("csv")) ? fleetCsv(rows) : fleetTable(rows))
            terminal::out(line);
    for (const FleetRow &row : rows) {
        if (!row.reachable)
            terminal::err(QStringLiteral("%1: %2: %3").arg(kProgram, row.connection, row.error));
    }
    return fleetExitCode(rows);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The window's name: both programs share rarud-pos.ini and the log directory.
    QCoreApplication::setApplicationName(QStringLiteral("quorvan"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVAN_VERSION));
    Q_INIT_RESOURCE(quorvan);
    Logger::instance().setFilePatternAndTimeFormat(
        Logger::defaultFilePattern(programDataDirectory()),
        QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The register's everyday operations."));
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QList<QCommandLineOption> options = {
        {{"h", "help"}, "Show the help, of a command when one is given."},
        {{"v", "version"}, "Show the version."},
        {"tcp", "Reach the KKT over TCP, port 6667 by default.", "HOST[:PORT]"},
        {"com", "Reach the KKT on COM port N (rarud-pos.ini [devices] may name its device).", "N"},
        {"device", "Reach the KKT on this serial device.", "PATH"},
        {"baud", "Speed of --device in bits per second (default: rarud-pos.ini).", "N"},
        {"pos",
         "Reach the KKT through the Linux POS over SSH (port 22 by default); the password "
         "comes from QUORVAN_POS_PASSWORD or is asked for.",
         "HOST[:PORT]"},
        {"pos-user", "User on the POS (default root).", "USER"},
        {"timeout", "Seconds to wait for an answer (default 30).", "SECONDS"},
        {"json", "Print one JSON object instead of the lines."},
        {"csv", "fleet: print the rows as CSV."},
        {"yes", "Do not ask before fiscal and writing commands (needed without a terminal)."},
        {"cashier", "Cashier name on fiscal documents (default \"Кассир\").", "NAME"},
        {"no-z-report", "shift-close: close without the Z report."},
        {"now", "time-set: the workstation's current time."},
        {"with-secrets", "settings-dump: include the proxy password."},
        {"kind", "settings-restore: write only this kind (may be repeated).", "K"},
        {"any-register", "settings-restore: accept a file of another factory number."},
        {"jobs", "fleet: registers asked at once (default 16).", "N"},
    };
    parser.addOptions(options);
    if (!parser.parse(app.arguments()))
        return usage(parser.errorText());

    const QStringList positional = parser.positionalArguments();
    const QString commandName = positional.value(0);
    if (parser.isSet(QStringLiteral("version"))) {
        terminal::out(
            QStringLiteral("%1 %2").arg(kProgram, QCoreApplication::applicationVersion()));
        return ExitDone;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        if (const Command *command = findCommand(commandName)) {
            const QString connection = command->name == QLatin1String("fleet")
                ? QString()
                : QStringLiteral("CONNECTION ");
            terminal::out(QStringLiteral("quorvan-cli %1%2 %3\n%4\n\nExample:\n  %5")
                              .arg(connection, command->name, command->arguments, command->summary,
                                   command->example));
        } else {
            terminal::out(generalHelp(parser));
        }
        return ExitDone;
    }
    if (commandName.isEmpty())
        return usage(QStringLiteral("no command given"));
    const Command *command = findCommand(commandName);
    if (!command)
        return usage(QStringLiteral("unknown command \"%1\"").arg(commandName));

    int timeoutMs = 30000;
    if (parser.isSet(QStringLiteral("timeout"))) {
        bool ok = false;
        const double seconds = parser.value(QStringLiteral("timeout")).toDouble(&ok);
        if (!ok || seconds <= 0 || seconds > 86400)
            return usage(QStringLiteral("--timeout must be a number of seconds above 0"));
        timeoutMs = qMax(1, int(seconds * 1000));
    }
    const QStringList arguments = positional.mid(1);
    if (command->name == QLatin1String("fleet"))
        return runFleet(parser, arguments, timeoutMs);

    KktEndpoint endpoint;
    QString connectionText;
    int chosen = 0;
    QString error;
    for (const QString &name : {"tcp", "com", "device", "pos"})
        chosen += parser.isSet(name) ? 1 : 0;
    if (chosen != 1)
        return usage(QStringLiteral("give exactly one of --tcp, --com, --device, --pos"));
    if (parser.isSet(QStringLiteral("tcp"))) {
        endpoint.kind = KktEndpoint::Tcp;
        if (!KktEndpoint::parseHostPort(parser.value(QStringLiteral("tcp")), 6667, &endpoint.host,
                                        &endpoint.port, &error))
            return usage(QStringLiteral("--tcp: %1").arg(error));
        connectionText = QStringLiteral("--tcp %1").arg(parser.value(QStringLiteral("tcp")));
    } else if (parser.isSet(QStringLiteral("com"))) {
        endpoint.kind = KktEndpoint::Com;
        bool ok = false;
        endpoint.comNumber = parser.value(QStringLiteral("com")).toInt(&ok);
        if (!ok || endpoint.comNumber < 1 || endpoint.comNumber > 255)
            return usage(QStringLiteral("--com must be a port number from 1 to 255"));
        connectionText = QStringLiteral("--com %1").arg(endpoint.comNumber);
    } else if (parser.isSet(QStringLiteral("device"))) {
        endpoint.kind = KktEndpoint::Device;
        endpoint.device = parser.value(QStringLiteral("device"));
        connectionText = QStringLiteral("--device %1").arg(endpoint.device);
        if (parser.isSet(QStringLiteral("baud"))) {
            bool ok = false;
            endpoint.baudRate = parser.value(QStringLiteral("baud")).toInt(&ok);
            if (!ok || endpoint.baudRate < 50)
                return usage(QStringLiteral("--baud must be a speed in bits per second"));
            connectionText += QStringLiteral(" --baud %1").arg(endpoint.baudRate);
        }
    } else {
        endpoint.kind = KktEndpoint::Pos;
        if (!KktEndpoint::parseHostPort(parser.value(QStringLiteral("pos")), 22, &endpoint.host,
                                        &endpoint.port, &error))
            return usage(QStringLiteral("--pos: %1").arg(error));
        if (!SshTunnel::isValidPosHost(endpoint.host))
            return usage(QStringLiteral("--pos: \"%1\" is not a host name or IPv4 address")
                             .arg(endpoint.host));
        if (parser.isSet(QStringLiteral("pos-user")))
            endpoint.posUser = parser.value(QStringLiteral("pos-user"));
        endpoint.posPassword = qEnvironmentVariable("QUORVAN_POS_PASSWORD");
        if (endpoint.posPassword.isEmpty())
            endpoint.posPassword = terminal::readSecret(QStringLiteral("POS password: "));
        if (endpoint.posPassword.isEmpty())
            return usage(QStringLiteral(
                "--pos needs a password: set QUORVAN_POS_PASSWORD or run on a terminal"));
        connectionText = QStringLiteral("--pos %1").arg(parser.value(QStringLiteral("pos")));
    }

    Context context;
    context.parser = &parser;
    context.command = command->name;
    context.arguments = arguments;
    context.json = parser.isSet(QStringLiteral("json"));
    context.yes = parser.isSet(QStringLiteral("yes"));
    context.connectionText = connectionText;
    if (command->arguments.isEmpty() && !arguments.isEmpty())
        return usage(
            QStringLiteral("%1 takes no argument \"%2\"").arg(command->name, arguments.first()));

    const QMap<QString, std::function<int(const Context &)>> runners = {
        {"status", runStatus},
        {"counters", runCounters},
        {"requisites", runRequisites},
        {"shift-open", runShiftOpen},
        {"shift-close", runShiftClose},
        {"x-report", runXReport},
        {"cash-in", [](const Context &c) { return runMoneyOperation(c, true); }},
        {"cash-out", [](const Context &c) { return runMoneyOperation(c, false); }},
        {"settlement-report", runSettlementReport},
        {"time", runTime},
        {"time-set", runTimeSet},
        {"settings-dump", runSettingsDump},
        {"settings-restore", runSettingsRestore},
        {"firmware-upload", runFirmwareUpload},
        {"firmware-download", runFirmwareDownload},
    };

    KktLink link(endpoint, timeoutMs);
    context.link = &link;
    if (!link.open(&error))
        return failure(ExitNoAnswer, QStringLiteral("%1: %2").arg(endpoint.displayName(), error));
    const int code = runners.value(command->name)(context);
    link.close();
    return code;
}
