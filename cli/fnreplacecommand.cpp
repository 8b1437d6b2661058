// fn-replace: the FN replacement procedure, one run at a time; --continue resumes it after the
// engineer's part, --status shows where it stands.
#include "operations.h"

#include "fnreplacement.h"
#include "programdir.h"

#include <QCommandLineParser>
#include <QJsonObject>

namespace {

// The two waits share ExitWaiting, so a caller that must tell them apart has to read the message
// or the JSON state, not the exit status. The switch has no default; the return after it serves a
// value outside the enumeration.
int exitCodeOf(FnReplacement::Stop stop)
{
    switch (stop) {
    case FnReplacement::Stop::Finished:
        return ExitDone;
    case FnReplacement::Stop::Differences:
        return ExitDiffers;
    case FnReplacement::Stop::WaitingForEngineer:
    case FnReplacement::Stop::WaitingForOfd:
        return ExitWaiting;
    case FnReplacement::Stop::Blocked:
        return ExitBlocked;
    case FnReplacement::Stop::Declined:
        return ExitUsage;
    case FnReplacement::Stop::Refused:
        return ExitRefused;
    case FnReplacement::Stop::NoAnswer:
        return ExitNoAnswer;
    case FnReplacement::Stop::CannotSave:
        return ExitCannotWrite;
    }
    return ExitNoAnswer;
}

// The state title is padded to 11 characters. With two blanks on either side the step title starts
// after 15 characters, which is the indent of the result and action lines. A longer title is not
// cut; it pushes its own line to the right.
void printSteps(const FnReplacement &procedure)
{
    terminal::out(QStringLiteral("Замена ФН ККТ %1").arg(procedure.kktFactoryNumber()));
    for (const FnReplacement::Step &step : procedure.steps()) {
        terminal::out(QStringLiteral("  %1  %2")
                          .arg(FnReplacement::stateTitle(step.state).leftJustified(11),
                               FnReplacement::stepTitle(step.id)));
        for (const QString &line : step.result)
            terminal::out(QStringLiteral("               %1").arg(line));
        // A step that is Done keeps its result lines but no longer shows its action.
        if (!step.action.isEmpty() && step.state != FnReplacement::StepState::Done)
            terminal::out(QStringLiteral("               -> %1").arg(step.action));
    }
}

} // namespace

// Options are checked before the link is opened, so a usage error returns without touching the
// register. After that the order is fixed: open the procedure, answer --status, settle whether to
// resume or start anew, install the callbacks, then run.
int runFnReplace(const CommandContext &context)
{
    const bool resume = context.parser->isSet(QStringLiteral("continue"));
    const bool statusOnly = context.parser->isSet(QStringLiteral("status"));
    if (resume && statusOnly)
        return usage(QStringLiteral("fn-replace takes --continue or --status, not both"));
    FnReplacement::Options options;
    options.dataDirectory = programDataDirectory();
    options.cashier = cashier(context);
    if (context.parser->isSet(QStringLiteral("ofd-wait"))) {
        bool ok = false;
        // A text that is not a decimal number, or does not fit an int, clears ok. 86400 is one
        // day: 0 and 86400 pass, -1 and 86401 do not. Without the option the default in Options
        // stands.
        options.ofdWaitSeconds = context.parser->value(QStringLiteral("ofd-wait")).toInt(&ok, 10);
        if (!ok || options.ofdWaitSeconds < 0 || options.ofdWaitSeconds > 86400)
            return usage(QStringLiteral("--ofd-wait takes seconds, 0 to 86400"));
    }
    int code = ExitDone;
    if (!linkOpened(context, &code))
        return code;
    FnReplacement procedure(context.link, options);
    QString error;
    if (!procedure.open(&error))
        return failure(procedure.openBlocked() ? ExitBlocked : ExitNoAnswer, error);
    // Goes to stderr so that stdout holds nothing but the document when JSON is asked for.
    if (!procedure.notice().isEmpty())
        terminal::err(procedure.notice());
    const QString continueLine = QStringLiteral("Продолжение: quorvan-cli %1 fn-replace --continue")
                                     .arg(context.connectionText);
    // Returns before any callback is set or run() is called, and with ExitDone whatever the state
    // is: a script has to read the state from the output, not from the exit status.
    if (statusOnly) {
        if (context.json) {
            QJsonObject json = procedure.toJson();
            json.insert(QStringLiteral("state"),
                        procedure.finished()
                            ? QStringLiteral("finished")
                            : (procedure.inProgress() ? QStringLiteral("in-progress")
                                                      : QStringLiteral("none")));
            printJson(json);
        } else if (!procedure.inProgress() && !procedure.finished()) {
            terminal::out(
                QStringLiteral("Замена ФН ККТ %1 не начата").arg(procedure.kktFactoryNumber()));
        } else {
            printSteps(procedure);
        }
        return ExitDone;
    }
    if (resume && !procedure.inProgress())
        return failure(ExitUsage,
                       QStringLiteral("no FN replacement is under way for KKT %1; start one "
                                      "with fn-replace")
                           .arg(procedure.kktFactoryNumber()));
    // A finished procedure has to be replaced by a new one before run(). One still in progress is
    // not refused without --continue; it goes on to run() as well.
    if (!resume && procedure.finished() && !procedure.startNew(&error))
        return failure(ExitCannotWrite, error);

    // Tells a question that could not be asked from one answered with no; the callback returns
    // false for both. It is captured by reference, so run() must be called while this function's
    // locals live.
    bool notATerminal = false;
    procedure.setConfirm([&context, &notATerminal](const QString &question) {
        if (context.yes)
            return true;
        switch (terminal::askYesNo(question)) {
        case terminal::Answer::Yes:
            return true;
        case terminal::Answer::No:
            return false;
        case terminal::Answer::NotATerminal:
            notATerminal = true;
            return false;
        }
        return false;
    });
    const bool showProgress = terminal::stderrIsTerminal() && !context.json;
    procedure.setProgress([showProgress](const QString &line) {
        if (showProgress)
            terminal::err(line);
    });
    const FnReplacement::Stop stop = procedure.run();
    code = exitCodeOf(stop);
    // The state here is the stop key of this run, not one of the three words that --status writes
    // under the same name.
    if (context.json) {
        QJsonObject json = procedure.toJson();
        json.insert(QStringLiteral("state"), FnReplacement::stopKey(stop));
        json.insert(QStringLiteral("message"), procedure.stopText());
        printJson(json);
    } else {
        printSteps(procedure);
        if (!procedure.summaryText().isEmpty()) {
            terminal::out(QString());
            terminal::out(procedure.summaryText().trimmed());
        }
    }
    // A question that could not be asked: the Z report declined that way blocks the shift check.
    if (notATerminal && stop != FnReplacement::Stop::Declined)
        terminal::err(QStringLiteral("fn-replace needs --yes when stdin is not a terminal"));
    // Runs in JSON mode too, so the reason also reaches stderr. The line with --continue follows
    // only the stops grouped with it here; Differences and CannotSave print their text alone.
    switch (stop) {
    case FnReplacement::Stop::Finished:
        break;
    case FnReplacement::Stop::WaitingForEngineer:
    case FnReplacement::Stop::WaitingForOfd:
    case FnReplacement::Stop::Blocked:
    case FnReplacement::Stop::Refused:
    case FnReplacement::Stop::NoAnswer:
        terminal::err(procedure.stopText());
        terminal::err(continueLine);
        break;
    case FnReplacement::Stop::Declined:
        // The hint about --yes printed above leaves Declined out, so it appears once, here.
        terminal::err(notATerminal ? QStringLiteral("fn-replace needs --yes when stdin is not a "
                                                    "terminal; nothing was sent")
                                   : QStringLiteral("not confirmed, nothing was sent"));
        break;
    case FnReplacement::Stop::Differences:
    case FnReplacement::Stop::CannotSave:
        terminal::err(procedure.stopText());
        break;
    }
    return code;
}
