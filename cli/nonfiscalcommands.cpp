// ofd-confirmation FD, document FD, repeat-last, text FILE, drawer and display TEXT: the
// report, non-fiscal, cash drawer and customer display pages.
#include "operations.h"

#include "answerlines.h"
#include "answerlines_reports.h"
#include "answerlines_settings.h"
#include "ccashdrawer.h"
#include "cofdconfirmation.h"
#include "commandcodes.h"
#include "receiptdocument.h"
#include "requestbuilders.h"

#include <QRegularExpression>

using namespace ofdfnarm;

namespace {

// FD: a fiscal document number, 1 to 4294967295 (the page sends 0 for what does not read; a
// command refuses it).
bool documentNumber(const CommandContext &context, quint32 *number, int *exitCode)
{
    // The pattern is needed beside toULongLong, which also accepts a sign and surrounding spaces:
    // "+5" converts but does not match. \z, unlike $, also refuses digits followed by a newline.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}\\z"));
    bool ok = false;
    const QString text = context.arguments.value(0);
    // Sixty-four bits hold any ten digits, so 4294967296 is read as itself and refused below
    // instead of wrapping to 0. With no argument the text is empty and the conversion fails, which
    // ends in the usage message.
    const qulonglong value = text.toULongLong(&ok, 10);
    if (context.arguments.size() != 1 || !digits.match(text).hasMatch() || !ok || value == 0
        || value > 0xffffffffULL) {
        *exitCode = usage(QStringLiteral("%1 takes a fiscal document number FD, 1 to 4294967295")
                              .arg(context.command));
        return false;
    }
    *number = quint32(value);
    // The narrowing loses nothing after the range check. The number is set on success and the exit
    // code on refusal, so a caller may use just the one that belongs to the result.
    return true;
}

LinesOf headerOnly(const QString &header)
{
    // For commands whose answer body is not shown: it is ignored and the block is a header without
    // lines. The header is captured by value because the returned function outlives this call.
    return [header](const QString &) { return successBlock(header, {}); };
}

} // namespace

int runOfdConfirmation(const CommandContext &context)
{
    quint32 number = 0;
    int code = ExitDone;
    if (!documentNumber(context, &number, &code))
        return code;
    return simpleCommand(context, EXTCMD_POS_OFDCONFIRMATION, ofdConfirmationBody(number), false,
                         [](const QString &body) {
                             COFDConfirmation answer;
                             answer.fromString(body);
                             return ofdConfirmationLines(answer);
                         });
}

int runDocument(const CommandContext &context)
{
    quint32 number = 0;
    int code = ExitDone;
    if (!documentNumber(context, &number, &code))
        return code;
    return simpleCommand(context, EXTCMD_POS_GETDOCUMENT, getDocumentBody(number), false,
                         headerOnly(QStringLiteral("\n* Печать документа по номеру успешна *")));
}

int runRepeatLast(const CommandContext &context)
{
    // The body is empty because the command names no document, unlike runDocument, which sends a
    // number.
    return simpleCommand(context, EXTCMD_POS_REPRINT, QByteArray(), false,
                         headerOnly(QStringLiteral("\n* Повторная печать документа успешна *")));
}

int runText(const CommandContext &context)
{
    if (context.arguments.size() != 1)
        return usage(QStringLiteral("text takes one FILE (- reads stdin)"));
    const QString path = context.arguments.first();
    QByteArray bytes;
    QString error;
    if (!receiptdocument::readDocumentFile(path, &bytes, &error))
        return failure(ExitUsage, QStringLiteral("%1: %2; nothing was sent").arg(path, error));
    const QString text = QString::fromUtf8(bytes);
    // fromUtf8 does not fail on bytes it cannot decode but puts a replacement character there.
    // Encoding the text again shows the loss: a lone byte FF comes back as the three bytes EF BF
    // BD, and the file is refused.
    if (text.toUtf8() != bytes)
        return failure(ExitUsage, QStringLiteral("%1: not UTF-8 text; nothing was sent").arg(path));
    return simpleCommand(
        context, EXTCMD_POS_NONFISCAL_PRINT, nonFiscalBody(text), false,
        headerOnly(QStringLiteral("\n* Печать нефискального документа успешна *")));
}

int runDrawer(const CommandContext &context)
{
    const QString action = context.arguments.value(0, QStringLiteral("status"));
    // The action must be checked here: past the status branch the rest of the function opens the
    // drawer, so a misspelt word would otherwise end there.
    if (context.arguments.size() > 1
        || (action != QLatin1String("status") && action != QLatin1String("open")))
        return usage(QStringLiteral("drawer takes status (the default) or open"));
    if (action == QLatin1String("status"))
        return simpleCommand(context, EXTCMD_POS_CASH_DRAWER_STATUS, QByteArray(), false,
                             [](const QString &body) {
                                 CCashDrawer drawer;
                                 drawer.fromString(body);
                                 return cashDrawerStatusLines(drawer);
                             });
    int code = ExitDone;
    // Opening asks first, while status only reads and does not. If the answer is no, the exit code
    // set by confirmed is returned and no command goes out.
    if (!confirmed(context,
                   QStringLiteral("Открыть денежный ящик ККТ %1?")
                       .arg(context.link->endpoint().displayName()),
                   &code))
        return code;
    return simpleCommand(context, EXTCMD_POS_OPEN_CASH_DRAWER, QByteArray(), false,
                         headerOnly(QStringLiteral("\n* Денежный ящик открыт *")));
}

int runDisplay(const CommandContext &context)
{
    if (context.arguments.size() != 1)
        return usage(QStringLiteral("display takes one TEXT (\\n starts a new line)"));
    QString text = context.arguments.first();
    // The two typed characters backslash and n become one line break, so A\nB makes two lines.
    // Each such pair is replaced; there is no escape for it.
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    return simpleCommand(
        context, EXTCMD_POS_CUSTOMERDISPLAY_TEXT, customerDisplayBody(text), false,
        headerOnly(QStringLiteral("\n* Вывода текста на дисплей покупателя произведен успешно *")));
}
