// The register commands of quorvan-cli: the reads, the fiscal commands and the clock.
#include "commands.h"

#include "answerlines_cash.h"
#include "answerlines_reports.h"
#include "answerlines_status.h"
#include "argumenttext.h"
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
#include "fiscalledger.h"
#include "jsonoutput.h"
#include "kktmodel.h"
#include "linetext.h"
#include "programdir.h"
#include "protocolerror.h"
#include "settlement.h"
#include "sumtext.h"
#include "terminal.h"
#include "wholefile.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>

#include <exception>

using namespace ofdfnarm;

namespace {

const QString kProgram = QStringLiteral("quorvan-cli");
// Has no seconds, so a time typed for time-set gets second 0. The texts that confirm a new clock
// value use a longer format that shows them.
const QString kTimeFormat = QStringLiteral("dd-MM-yyyy hh:mm");

// Shared by the error functions here, because usage() and failure() get no CommandContext that
// could tell them the output form.
bool jsonErrors = false;

// Prints the object exactly as given; printJson is the variant that first passes it through
// jsonoutput::document. Qt ends indented JSON with a line break, which trimmed() removes.
void printDocument(const QJsonObject &object)
{
    terminal::out(
        QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)).trimmed());
}

// Where a failure that is not the register's own comes from.
QString failureSource(int code)
{
    // Codes without a case of their own, ExitNoAnswer among them, count as connection trouble. A
    // refusal does not come through here: replyFailure reports the source the register named.
    switch (code) {
    case ExitUsage:
        return QStringLiteral("usage");
    case ExitCannotWrite:
        return QStringLiteral("output");
    default:
        return QStringLiteral("connection");
    }
}

} // namespace

// Affects every failure reported afterwards, so set it before the first one that should appear as
// JSON. Successful answers, and the unsettled end of fiscalCommand, follow context.json instead;
// the two flags must agree for a run to keep one form.
void setJsonErrors(bool json)
{
    jsonErrors = json;
}

// Returns the exit code so that a command can write "return usage(...)" in one step. The JSON
// document is printed in addition to the line on stderr, and it carries the bare text without the
// program name or the hint.
int usage(const QString &text)
{
    terminal::err(QStringLiteral("%1: %2 (see %1 --help)").arg(kProgram, text));
    if (jsonErrors)
        printDocument(
            jsonoutput::errorDocument(ExitUsage, failureSource(ExitUsage), text, ExitUsage));
    return ExitUsage;
}

int failure(int code, const QString &text)
{
    return failure(code, QStringList {text});
}

// The parts are kept apart up to this point so that oneLanguageLines can decide how they fall into
// lines; the JSON text joins them, {"a", "b"} becoming "a; b". The code is passed twice because
// errorDocument takes an error code and an exit code, which differ only for a refusal by the
// register.
int failure(int code, const QStringList &parts)
{
    for (const QString &line : oneLanguageLines(parts))
        terminal::err(QStringLiteral("%1: %2").arg(kProgram, line));
    if (jsonErrors)
        printDocument(jsonoutput::errorDocument(code, failureSource(code),
                                                parts.join(QStringLiteral("; ")), code));
    return code;
}

void printJson(const QJsonObject &object)
{
    printDocument(jsonoutput::document(object));
}

namespace {

// A fiscal command sent without a usable answer.
QStringList mayHaveBeenMade(const CommandContext &context, const QString &reason)
{
    // connectionText completes the hint to a command that can be typed as it stands: with --com 3
    // it reads "quorvan-cli --com 3 status".
    return {reason,
            QStringLiteral("the document may have been made: check the last FN document "
                           "number with \"quorvan-cli %1 status\"")
                .arg(context.connectionText)};
}

} // namespace

// Call it only for a reply that is not ok(). A refusal is tested first because it is a definite
// answer: the register's own code, source and description are passed on, and no doubt about a made
// document is raised.
int replyFailure(const CommandContext &context, const KktReply &reply, bool fiscal)
{
    if (reply.refused()) {
        terminal::err(QStringLiteral("%1: %2").arg(kProgram, reply.resultText()));
        if (jsonErrors)
            printDocument(jsonoutput::errorDocument(
                reply.response.m_errorCode, reply.response.m_errorSource,
                reply.response.m_errorDescription, ExitRefused, reply.response.m_errorCategory));
        return ExitRefused;
    }
    // Only a request that left this computer can have had an effect, so an unsent fiscal command
    // gets the plain error without the warning.
    if (fiscal && reply.sent)
        return failure(ExitNoAnswer, mayHaveBeenMade(context, reply.errorText));
    return failure(ExitNoAnswer, reply.errorText);
}

// A link that is open already is reused, so a command may call this more than once. exitCode is
// written only when the result is false.
bool linkOpened(const CommandContext &context, int *exitCode)
{
    if (context.link->isOpen())
        return true;
    QString error;
    if (context.link->open(&error))
        return true;
    *exitCode = failure(
        ExitNoAnswer, QStringLiteral("%1: %2").arg(context.link->endpoint().displayName(), error));
    return false;
}

// With --yes nothing is asked. On false the reason has already been printed and exitCode holds
// what to return, so the caller must not report it again. Both a "no" and a missing terminal end
// in ExitUsage, with nothing sent.
bool confirmed(const CommandContext &context, const QString &question, int *exitCode)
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
int simpleCommand(const CommandContext &context, quint32 code, const QByteArray &body, bool fiscal,
                  const LinesOf &lines)
{
    // Order of work: open the link, send, parse, print. A connection that cannot be opened ends
    // the command before any request leaves.
    int exitCode = ExitDone;
    if (!linkOpened(context, &exitCode))
        return exitCode;
    // The request code decides the route, not the fiscal parameter; that parameter only selects
    // the wording of replyFailure for codes that stay on the plain route. The hand-over comes
    // after linkOpened because fiscalCommand does not call it.
    if (isFiscalRequest(code))
        return fiscalCommand(context, code, body, lines);
    const KktReply reply = context.link->exchange(code, body);
    if (!reply.ok())
        return replyFailure(context, reply, fiscal);
    const QString answer = reply.response.m_responseData;
    try {
        // The message class reads the body in both forms, so --json shows only what parses.
        const QStringList shown = lines(answer);
        // Output starts only after all parsing is over: the lines are complete by now, and toJson,
        // which may throw, is evaluated before printJson runs. A body that cannot be read
        // therefore leaves no half-printed answer.
        if (context.json) {
            printJson(jsonoutput::typedBody(bodyfields::toJson(answer)));
        } else {
            for (const QString &line : shown)
                terminal::out(line);
        }
    } catch (const std::exception &error) {
        // The note follows the parser's language, so that the line keeps one.
        const QString text = unparsedAnswerText(errorText(error));
        // The register did accept the request, yet the exit code is the one for a missing answer.
        // Without the appended note this would read as a command that was not carried out.
        return failure(ExitNoAnswer,
                       text
                           + (isRussianText(text)
                                  ? QStringLiteral(" (команда выполнена)")
                                  : QStringLiteral(" (the command was carried out)")));
    }
    return ExitDone;
}

int fiscalCommand(const CommandContext &context, quint32 code, const QByteArray &body,
                  const LinesOf &lines)
{
    // Sorts the result into three groups. Declined, refused and unsent requests are definite and
    // return at once; an answer that matches the request and parses is printed and gives ExitDone;
    // a lost, mismatching or unreadable answer leaves its cause in reason and falls through to the
    // settlement below.
    FiscalExchange exchange(context.link, code, context.command, programDataDirectory());
    // Used when the exchange is declined; confirmed() overwrites it if it is the one that said no.
    int declinedExit = ExitUsage;
    int notesShown = 0;
    // Prints only the notes added since the last call: with two shown and a third added, mid(2)
    // yields just the third. That is why it can be called at several points without repeating a
    // line.
    const auto showNotes = [&] {
        // What the register's journal held: settled now, or still not known.
        for (const QString &note : exchange.notes().mid(notesShown))
            terminal::err(QStringLiteral("%1: %2").arg(kProgram, note));
        notesShown = exchange.notes().size();
    };
    const KktReply reply = exchange.run(body, [&](const QString &question) {
        // The notes go out before the question, so that whoever answers has seen what was found
        // about earlier documents.
        showNotes();
        return confirmed(context, question, &declinedExit);
    });
    // Catches notes added after the last question, or all of them when none was asked.
    showNotes();
    // Tested before the reply is looked at. A "no" was already reported by confirmed(), and going
    // on would add a second message and, with JSON errors on, a second document.
    if (exchange.declined())
        return declinedExit;
    // A refusal leaves nothing to settle, and replyFailure handles it before it looks at the
    // fiscal flag.
    if (reply.refused())
        return replyFailure(context, reply, true);
    QString reason;
    if (!reply.answered) {
        // Nothing reached the register, so there is no document to ask about and the error stands
        // alone.
        if (!reply.sent)
            return failure(ExitNoAnswer, reply.errorText);
        reason = reply.errorText;
    } else if (const QStringList differences = exchange.mismatches(reply); !differences.isEmpty()) {
        // The differences are the ledger's Russian texts.
        reason = QStringLiteral("Ответ не совпадает с запросом: %1")
                     .arg(differences.join(QStringLiteral("; ")));
    } else {
        const QString answer = reply.response.m_responseData;
        // The return inside this block is the only way to ExitDone. If lines() or toJson throws,
        // nothing has been printed yet and the document may still exist, so the catch records the
        // cause instead of returning.
        try {
            const QStringList shown = lines(answer);
            if (context.json) {
                printJson(jsonoutput::typedBody(bodyfields::toJson(answer)));
            } else {
                for (const QString &line : shown)
                    terminal::out(line);
            }
            return ExitDone;
        } catch (const std::exception &error) {
            reason = unparsedAnswerText(errorText(error));
        }
    }

    // Not known from its answer: the register tells what it did.
    exchange.settle(reason);
    // The settlement can add notes of its own.
    showNotes();
    const QString settled = exchange.settlementText();
    // An empty settlement text means the outcome is still open, so the advice to check the last
    // document number takes its place. Otherwise the cause is followed by what was found out.
    const QStringList parts
        = settled.isEmpty() ? mayHaveBeenMade(context, reason) : QStringList {reason, settled};
    // Written out here instead of through failure(), which would print a JSON document of its own;
    // the settlement has to be part of the same object.
    for (const QString &line : oneLanguageLines(parts))
        terminal::err(QStringLiteral("%1: %2").arg(kProgram, line));
    const QString text = parts.join(QStringLiteral("; "));
    if (context.json) {
        // One document: the error object and what the register says was done.
        QJsonObject document = jsonoutput::errorDocument(ExitNoAnswer, failureSource(ExitNoAnswer),
                                                         text, ExitNoAnswer);
        const QJsonObject settlement = exchange.settlementJson();
        for (auto it = settlement.begin(); it != settlement.end(); ++it) {
            // The settlement's own "error" entry is left out because insert() replaces a key that
            // exists, and the error object built above would be lost.
            if (it.key() != QLatin1String("error"))
                document.insert(it.key(), it.value());
        }
        printDocument(document);
    } else if (!settled.isEmpty()) {
        // In text form the settlement appears twice: among the lines on stderr, and here as
        // ordinary output for a caller that reads only that.
        terminal::out(settled);
    }
    // Returned even if the settlement found the document made: the code speaks of the answer, not
    // of the document. A script has to read the settlement before it repeats the command.
    return ExitNoAnswer;
}

QString cashier(const CommandContext &context)
{
    return context.cashier;
}

// The text promises an untouched file, so it suits only a writer that leaves the target alone
// until its commit, not one that writes in place.
QString cannotWriteText(const QString &path, const QString &reason)
{
    return QStringLiteral("cannot write %1: %2; the file was not changed").arg(path, reason);
}

bool writeFile(const QString &path, const QByteArray &bytes, bool ownerOnly, QString *errorText)
{
    // The steps are chained so that the first failure skips the rest: commit() runs only after all
    // bytes were written. Without ownerOnly an empty permission set is passed, which asks for no
    // particular permissions.
    WholeFile file(path);
    if (!file.open(ownerOnly ? QFileDevice::ReadOwner | QFileDevice::WriteOwner
                             : QFileDevice::Permissions()) //
        || !file.write(bytes) || !file.commit()) {
        *errorText = cannotWriteText(path, file.errorString());
        return false;
    }
    return true;
}

bool readBoundedFile(const QString &path, qint64 maxBytes, const QString &what, QByteArray *bytes,
                     QString *errorText)
{
    QFile file(path);
    // Prepared once because two checks below use it. The C locale keeps the number independent of
    // the user's settings: 1048576 with no decimals reads "1 MiB". The text in what ends the
    // sentence.
    const QString tooLarge
        = QStringLiteral("%1: larger than %2, %3")
              .arg(path, QLocale::c().formattedDataSize(maxBytes, 0, QLocale::DataSizeIecFormat),
                   what);
    if (QFileInfo(path).isDir()) {
        *errorText = QStringLiteral("%1 is a folder, not a file").arg(path);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *errorText = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    // A device or a pipe says no size: the read itself stops one byte past the limit.
    if (!file.isSequential() && file.size() > maxBytes) {
        *errorText = tooLarge;
        return false;
    }
    *bytes = file.read(maxBytes + 1);
    // The read asks for one byte more than allowed: with a limit of 100, a result of 101 bytes
    // proves the input too large, while exactly 100 is accepted. The buffer is emptied so that a
    // cut-off beginning cannot be taken for the content.
    if (bytes->size() > maxBytes) {
        bytes->clear();
        *errorText = tooLarge;
        return false;
    }
    // This form of read() has no error result; a failed read looks like a short or empty file.
    // Only error() tells them apart, and bytes may then hold a partial content.
    if (file.error() != QFileDevice::NoError) {
        *errorText = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// path serves the folder check and the messages, while output opens the path it was made with, so
// both must name the same file. A folder is a wrong argument and gives the usage code; a failed
// open gives ExitCannotWrite.
bool outputOpened(WholeFile *output, const QString &path, QFileDevice::Permissions permissions,
                  int *exitCode)
{
    if (QFileInfo(path).isDir()) {
        *exitCode = usage(QStringLiteral("%1 is a folder: give the file to write").arg(path));
        return false;
    }
    if (!output->open(permissions)) {
        *exitCode = failure(ExitCannotWrite, cannotWriteText(path, output->errorString()));
        return false;
    }
    return true;
}

int runStatus(const CommandContext &context)
{
    // The pattern of the plain reads: an empty body goes out, and the callback parses the answer
    // into a new object and turns it into lines. An exception from the parsing is caught in
    // simpleCommand, so the callback needs no handling of its own.
    return simpleCommand(context, EXTCMD_POS_GETSTATUS, QByteArray(), false,
                         [](const QString &body) {
                             CGetStatus status;
                             status.fromString(body);
                             return statusAnswerLines(status);
                         });
}

int runCounters(const CommandContext &context)
{
    return simpleCommand(context, EXTCMD_POS_GET_KKT_COUNTERS, QByteArray(), false,
                         [](const QString &body) {
                             CKktCounters counters(10, 7);
                             counters.parseAnswer(body);
                             return countersAnswerLines(counters);
                         });
}

int runRequisites(const CommandContext &context)
{
    // Needs two answers, so it cannot use simpleCommand and repeats its steps. Nothing is printed
    // until both have arrived and parsed: the result is complete or an error.
    int code = ExitDone;
    if (!linkOpened(context, &code))
        return code;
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
        // The model name is not part of an answer; it is worked out from the factory number read
        // just above, which must therefore be set first.
        requisites.modelName = kktModelName(kktModelFromFactoryNumber(requisites.factoryNumber));
        requisites.fwVersion = status.m_kktFwVersion;
        // The status may come without an FN part. The two FN fields then stay as KktRequisites
        // initialises them and are still printed.
        if (status.m_fnStatus) {
            requisites.fnFactoryNumber = status.m_fnStatus->m_factoryNum;
            requisites.fnFwVersion = status.m_fnStatus->m_fwVersion;
        }
        const Eth0Address eth0 = eth0Address(status.m_networkInterface);
        requisites.eth0Mac = eth0.mac;
        requisites.eth0Ip = eth0.ip;
    } catch (const std::exception &error) {
        return failure(ExitNoAnswer, unparsedAnswerText(errorText(error)));
    }
    if (context.json) {
        // The object is put together by hand because the values come from two answers, so there is
        // no single body that could go through bodyfields::toJson.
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

int runShiftOpen(const CommandContext &context)
{
    int code = ExitDone;
    // The question comes before the link is opened, so a "no" ends the command without contacting
    // the register. The endpoint's name can be shown without a connection.
    if (!confirmed(
            context,
            QStringLiteral("Открыть смену на ККТ %1?").arg(context.link->endpoint().displayName()),
            &code))
        return code;
    CShiftOpen request;
    request.m_userLoginName = cashier(context);
    // Taken after the confirmation, so that time spent at the prompt does not make the document's
    // time stale.
    request.m_dateTime = QDateTime::currentDateTime();
    return simpleCommand(context, EXTCMD_POS_SHIFTOPEN, request.toByteArray(), true,
                         [](const QString &body) {
                             CShiftOpen answer;
                             answer.fromString(body);
                             return shiftOpenLines(answer);
                         });
}

int runShiftClose(const CommandContext &context)
{
    // One flag governs the question, the request object, the command code and the object that
    // parses the answer. They have to agree, so derive anything new from it as well.
    const bool withReport = !context.parser->isSet(QStringLiteral("no-z-report"));
    int code = ExitDone;
    if (!confirmed(
            context,
            QStringLiteral("Закрыть смену на ККТ %1%2?")
                .arg(context.link->endpoint().displayName(),
                     withReport ? QStringLiteral(" с Z-отчётом") : QStringLiteral(" без Z-отчёта")),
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

int runXReport(const CommandContext &context)
{
    int code = ExitDone;
    if (!confirmed(context,
                   QStringLiteral("Напечатать X-отчёт на ККТ %1?")
                       .arg(context.link->endpoint().displayName()),
                   &code))
        return code;
    // The callback below ignores the body, so in text form its content is not looked at; with
    // --json it still has to parse as XML.
    CXReport request;
    request.m_userLoginName = cashier(context);
    request.m_dateTime = QDateTime::currentDateTime();
    // An X report is no fiscal document: a lost answer made none.
    return simpleCommand(context, EXTCMD_POS_SX_REPORT, request.toByteArray(), false,
                         [](const QString &) { return xReportLines(); });
}

int runMoneyOperation(const CommandContext &context, bool income)
{
    if (context.arguments.size() != 1)
        return usage(QStringLiteral("%1 takes one SUM").arg(context.command));
    // Digits, one decimal point or comma, kopecks; what the window's sum field reads, without
    // the blanks a field may hold around it, nor the digits past the kopecks it drops.
    const QString text = context.arguments.first();
    // Picks out amounts that are well formed except for extra decimals, to give them a message of
    // their own: "1.005" matches, "1.50" does not, and "1.2x5" falls to the general message below.
    static const QRegularExpression pastKopecks(QStringLiteral("^[0-9]*[.,][0-9]{3,}\\z"));
    if (pastKopecks.match(text).hasMatch())
        return usage(QStringLiteral("SUM \"%1\" has more than two decimals: kopecks are the "
                                    "smallest amount; nothing was sent")
                         .arg(text));
    const std::optional<CMoney> read = readPlainSumText(text, sumRule(kMoneyFieldMaximum));
    // Zero and negative sums end here. "-5" can get this far as an argument because
    // withNegativeNumbers keeps the parser from taking it for an option.
    if (!read || read->value() <= 0)
        return usage(QStringLiteral("SUM must be an amount from 0.01 to 9999999.00, got \"%1\"")
                         .arg(context.arguments.first()));
    const CMoney sum = *read;
    int code = ExitDone;
    if (!confirmed(context,
                   QStringLiteral("%1 %2 на ККТ %3?")
                       .arg(income ? QStringLiteral("Внести") : QStringLiteral("Изъять"),
                            sum.toString(), context.link->endpoint().displayName()),
                   &code))
        return code;
    CMoneyOperation request;
    request.m_userLoginName = cashier(context);
    request.m_dateTime = QDateTime::currentDateTime();
    // 1 stands for paying in and 2 for taking out, in line with the verbs of the question above; a
    // swap here would book the opposite of what was confirmed.
    request.m_moneyOperationType = income ? 1 : 2;
    request.m_cashSumm = sum;
    return simpleCommand(context, EXTCMD_POS_MONEY_OPERATION, request.toByteArray(), true,
                         [](const QString &body) {
                             CMoneyOperation answer;
                             answer.fromString(body);
                             return moneyOperationLines(answer);
                         });
}

int runSettlementReport(const CommandContext &context)
{
    CSettlementReport request;
    request.m_userLoginName = cashier(context);
    request.m_dateTime = QDateTime::currentDateTime();
    // The fiscal mark makes a lost answer warn that the document may exist, should the request
    // take the plain route.
    return simpleCommand(context, EXTCMD_POS_SETTLEMENT_REPORT, request.toByteArray(), true,
                         [](const QString &body) {
                             CSettlementReport answer;
                             answer.fromString(body);
                             return settlementReportLines(answer);
                         });
}

int runTime(const CommandContext &context)
{
    return simpleCommand(context, EXTCMD_POS_GETDATETIME, QByteArray(), false,
                         [](const QString &body) {
                             CGetDateTime answer;
                             answer.fromString(body);
                             return dateTimeLines(answer);
                         });
}

int runTimeSet(const CommandContext &context)
{
    const bool now = context.parser->isSet(QStringLiteral("now"));
    // Equality of the two conditions means both or neither: --now with a time gives true and true,
    // no input at all false and false, and both are refused. The size check then stops a time
    // typed as two unquoted words.
    if (now == !context.arguments.isEmpty() || context.arguments.size() > 1)
        return usage(QStringLiteral("time-set takes --now or one \"dd-MM-yyyy hh:mm\""));
    // --now keeps the current seconds, while a typed time gets second 0. Text that does not fit
    // the format, or a day such as 31-02, gives an invalid value.
    QDateTime value = now ? QDateTime::currentDateTime()
                          : QDateTime::fromString(context.arguments.first(), kTimeFormat);
    // Only a typed time can be invalid, so first() is not reached with an empty argument list.
    if (!value.isValid())
        return usage(QStringLiteral("\"%1\" is not a time of the form dd-MM-yyyy hh:mm")
                         .arg(context.arguments.first()));
    // The register's clock holds two-digit years.
    if (!CSetDateTime::isSettable(value))
        return usage(QStringLiteral("%1 is outside the years %2 to %3")
                         .arg(value.toString(kTimeFormat))
                         .arg(CSetDateTime::kFirstYear)
                         .arg(CSetDateTime::kLastYear));
    int code = ExitDone;
    if (!confirmed(context,
                   QStringLiteral("Установить на ККТ %1 время %2?")
                       .arg(context.link->endpoint().displayName(),
                            value.toString(QStringLiteral("dd-MM-yyyy hh:mm:ss"))),
                   &code))
        return code;
    CSetDateTime request;
    request.m_dateTime = value;
    // Opened only after all checks and the confirmation. The exchange is made directly, not
    // through simpleCommand, because the output is built from the value sent and not from an
    // answer body.
    if (!linkOpened(context, &code))
        return code;
    const KktReply reply = context.link->exchange(EXTCMD_POS_SETDATETIME, request.toByteArray());
    // Setting the clock makes no fiscal document: a lost answer made none.
    if (!reply.ok())
        return replyFailure(context, reply, false);
    // The answer carries no fields: what was set is what was sent.
    if (context.json)
        printJson({{"DateTime", jsonoutput::isoTime(value)}});
    else
        terminal::out(QStringLiteral("KKT clock set to %1")
                          .arg(value.toString(QStringLiteral("dd-MM-yyyy hh:mm:ss"))));
    return ExitDone;
}
