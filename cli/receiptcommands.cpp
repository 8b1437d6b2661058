// receipt FILE and correction FILE: the receipt and correction pages from JSON documents.
#include "operations.h"

#include "answerlines_cash.h"
#include "commandcodes.h"
#include "receiptdocument.h"
#include "requestbuilders.h"
#include "sumtext.h"

#include <QDateTime>

using namespace ofdfnarm;

namespace {

// Looked up by receiptType - 1, so the order must follow the type numbers 1 to 4 that readReceipt
// gives: "expense" is 3 and shows the third name.
const QStringList kReceiptTypeNames = {"ПРИХОД", "ВОЗВРАТ ПРИХОДА", "РАСХОД", "ВОЗВРАТ РАСХОДА"};

// The document's bytes, read and checked before anything is sent.
bool documentBytes(const CommandContext &context, QByteArray *bytes, int *exitCode)
{
    if (context.arguments.size() != 1) {
        *exitCode = usage(QStringLiteral("%1 takes one FILE (- reads stdin)").arg(context.command));
        return false;
    }
    QString error;
    // A file that cannot be read ends with ExitUsage, the same code as a document refused later,
    // since in both cases no command has gone out.
    if (!receiptdocument::readDocumentFile(context.arguments.first(), bytes, &error)) {
        *exitCode = failure(
            ExitUsage,
            QStringLiteral("%1: %2; nothing was sent").arg(context.arguments.first(), error));
        return false;
    }
    return true;
}

// Serves both reading and building. It may be called only before simpleCommand, because its text
// promises that nothing was sent.
int refusedDocument(const CommandContext &context, const QString &error)
{
    return failure(
        ExitUsage,
        QStringLiteral("%1: %2; nothing was sent").arg(context.arguments.first(), error));
}

} // namespace

int runReceipt(const CommandContext &context)
{
    QByteArray bytes;
    int code = ExitDone;
    if (!documentBytes(context, &bytes, &code))
        return code;
    ReceiptFields fields;
    QString error;
    if (!receiptdocument::readReceipt(bytes, &fields, &error))
        return refusedDocument(context, error);
    // The document's own cashier wins; an absent or empty one is replaced by the cashier of the
    // command's context.
    if (fields.cashier.isEmpty())
        fields.cashier = cashier(context);
    // This sum is only for the question below; the request is built from the five payments in
    // fields. If addSums gives no sum, a default CMoney is shown.
    const CMoney paid = addSums({fields.cash, fields.nonCash, fields.prepayment, fields.postpayment,
                                 fields.oncoming})
                            .value_or(CMoney());
    // Asked after the document has been read, so a document refused by the reader brings up no
    // question.
    if (!confirmed(context,
                   QStringLiteral("Зарегистрировать чек (%1, позиций: %2, оплата %3) на ККТ %4?")
                       .arg(kReceiptTypeNames.value(fields.receiptType - 1))
                       .arg(fields.items.size())
                       .arg(paid.toString(), context.link->endpoint().displayName()),
                   &code))
        return code;
    // Taken after the answer, so the time spent at the question does not make the receipt's date
    // and time older.
    fields.dateTime = QDateTime::currentDateTime();
    const std::optional<CReceipt> request = buildReceipt(fields, &error);
    // Building can still refuse fields that the reader accepted; its reason then arrives in error
    // and is reported like a reading error.
    if (!request)
        return refusedDocument(context, error);
    return simpleCommand(context, EXTCMD_POS_RECEIPT, request->buildBody(), true,
                         [](const QString &body) {
                             CReceipt answer(kRequestFormatMajor, kRequestFormatMinor);
                             answer.parseAnswer(body);
                             return receiptLines(answer);
                         });
}

int runCorrection(const CommandContext &context)
{
    QByteArray bytes;
    int code = ExitDone;
    if (!documentBytes(context, &bytes, &code))
        return code;
    CorrectionFields fields;
    QString error;
    if (!receiptdocument::readCorrection(bytes, &fields, &error))
        return refusedDocument(context, error);
    if (fields.cashier.isEmpty())
        fields.cashier = cashier(context);
    // Unlike in runReceipt, the request is built before the question, because the question quotes
    // m_total, which is taken from the built request.
    fields.dateTime = QDateTime::currentDateTime();
    const std::optional<CCorrection> request = buildCorrection(fields, &error);
    if (!request)
        return refusedDocument(context, error);
    // Nothing has been sent at this point: on a no the built request is dropped and the exit code
    // from confirmed is returned.
    if (!confirmed(context,
                   QStringLiteral("Зарегистрировать чек коррекции (%1, итог %2) на ККТ %3?")
                       .arg(fields.income ? QStringLiteral("КОРРЕКЦИЯ ПРИХОДА")
                                          : QStringLiteral("КОРРЕКЦИЯ РАСХОДА"),
                            request->m_total.toString(), context.link->endpoint().displayName()),
                   &code))
        return code;
    return simpleCommand(context, EXTCMD_POS_CORRECTION, request->buildBody(), true,
                         [](const QString &body) {
                             CCorrection answer(kRequestFormatMajor, kRequestFormatMinor);
                             answer.parseAnswer(body);
                             return correctionLines(answer);
                         });
}
