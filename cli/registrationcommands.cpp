// registration, register FILE, fn-close and registration-report N: the service tab's
// registration and FN close pages and the registration report.
#include "operations.h"

#include "answerlines_reports.h"
#include "cfnclose.h"
#include "commandcodes.h"
#include "cregistration.h"
#include "cregistrationreport.h"
#include "receiptdocument.h"
#include "requestbuilders.h"

#include <QDateTime>
#include <QRegularExpression>

using namespace ofdfnarm;

// Reads the registration parameters and formats them from the parsed answer. This command and
// runRegistrationReport pass false to simpleCommand and ask nothing first; runRegister and
// runFnClose call confirmed() and pass true.
int runRegistration(const CommandContext &context)
{
    return simpleCommand(context, EXTCMD_POS_GET_REGISTRATION_PARAM, registrationParamsBody(),
                         false, [](const QString &body) {
                             CRegistration parameters;
                             parameters.fromString(body);
                             // An empty registration number is what marks the KKT as not
                             // registered, whatever the other fields hold; a single text line then
                             // replaces the parameter list.
                             if (parameters.m_kktRegistrationNumber.isEmpty())
                                 return QStringList {kktNotRegisteredText()};
                             return registrationParamsLines(parameters);
                         });
}

// The order matters: the file is read and parsed, the operator confirms, and only then is the
// request built and sent. An unreadable or malformed file therefore ends with ExitUsage before any
// question is asked.
int runRegister(const CommandContext &context)
{
    if (context.arguments.size() != 1)
        return usage(QStringLiteral("register takes one FILE (- reads stdin)"));
    const QString path = context.arguments.first();
    QByteArray bytes;
    QString error;
    RegistrationFields fields;
    // The || stops at the first failure, so the parser sees only bytes that readDocumentFile
    // accepted, and error holds the reason of the step that failed.
    if (!receiptdocument::readDocumentFile(path, &bytes, &error)
        || !receiptdocument::readRegistration(bytes, &fields, &error))
        return failure(ExitUsage, QStringLiteral("%1: %2; nothing was sent").arg(path, error));
    // A cashier named in the document wins; the one from the command's context only fills an empty
    // field.
    if (fields.cashier.isEmpty())
        fields.cashier = cashier(context);
    int code = ExitDone;
    // Reason 0 is worded as a registration, any other reason as a re-registration. When
    // confirmed() returns false, the command ends with the exit code left in code.
    if (!confirmed(context,
                   QStringLiteral("Выполнить %1 ККТ %2 (причина %3: %4)?")
                       .arg(fields.reason == 0 ? QStringLiteral("регистрацию")
                                               : QStringLiteral("перерегистрацию"),
                            context.link->endpoint().displayName())
                       .arg(fields.reason)
                       .arg(registrationReasonText(fields.reason)),
                   &code))
        return code;
    // Taken after the confirmation, so time spent waiting at the question does not make the
    // request's date stale.
    fields.dateTime = QDateTime::currentDateTime();
    const std::optional<CRegistration> request = buildRegistration(fields, &error);
    if (!request)
        return failure(ExitUsage, QStringLiteral("%1: %2; nothing was sent").arg(path, error));
    return simpleCommand(context, EXTCMD_POS_REGISTRATION, request->toByteArray(), true,
                         [](const QString &body) {
                             CRegistration answer;
                             answer.fromString(body);
                             return registrationResultLines(answer);
                         });
}

// Takes no document: the body is built from the cashier and the current time, and only once the
// operator has agreed.
int runFnClose(const CommandContext &context)
{
    int code = ExitDone;
    if (!confirmed(context,
                   QStringLiteral("Закрыть ФН ККТ %1? После закрытия ФН фискальные документы на "
                                  "нём не формируются, закрытие отменить нельзя.")
                       .arg(context.link->endpoint().displayName()),
                   &code))
        return code;
    return simpleCommand(context, EXTCMD_POS_FNCLOSE,
                         fnCloseBody(cashier(context), QDateTime::currentDateTime()), true,
                         [](const QString &body) {
                             CFNClose answer;
                             answer.fromString(body);
                             return fnCloseLines(answer);
                         });
}

int runRegistrationReport(const CommandContext &context)
{
    // The page's field takes one digit 1 to 9.
    static const QRegularExpression digit(QStringLiteral("^[1-9]\\z"));
    // The size test comes first, so first() is not called on an empty list. The pattern lets "7"
    // through and stops "0", "10" and "7" with a line break after it, which makes the narrowing to
    // quint8 below lossless.
    if (context.arguments.size() != 1 || !digit.match(context.arguments.first()).hasMatch())
        return usage(QStringLiteral("registration-report takes the registration's number N, 1 "
                                    "to 9"));
    return simpleCommand(context, EXTCMD_POS_GET_REGISTRATION_INFO,
                         registrationReportBody(quint8(context.arguments.first().toUInt())), false,
                         [](const QString &body) {
                             CRegistrationReport answer;
                             answer.fromString(body);
                             return registrationReportLines(answer);
                         });
}
