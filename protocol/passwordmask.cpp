#include "passwordmask.h"

#include <QRegularExpression>

const QString kPasswordMask = QStringLiteral("********");

namespace {

// The element with tags opened and closed by lt and gt: markup, or its escaped form
// inside a body carried as text. Each form ends only at its own closing tag, so a
// password holding the other form's tag is masked whole.
QRegularExpression passwordElement(const QString &lt, const QString &gt)
{
    const QString blank = QStringLiteral("[ \\t\\r\\n]");
    const QString closeTag = lt + QStringLiteral("/Password") + blank + QLatin1Char('*') + gt;
    // Attributes after a blank; "<Password/>" has no content and is left alone.
    const QString open = QLatin1Char('(') + lt + QStringLiteral("Password(?:") + blank
        + QStringLiteral("(?:(?!") + gt + QStringLiteral(")[^<])*+)?(?<!/)") + gt
        + QLatin1Char(')');
    // A CDATA section is taken whole, so a closing tag inside it does not end the element.
    const QString cdataStart = lt + QStringLiteral("!\\[CDATA\\[");
    const QString cdata
        = cdataStart + QStringLiteral(".*?(?:\\]\\]") + gt + QStringLiteral("|\\z)");
    // Runs of plain text, CDATA sections and markup characters that open neither a closing
    // tag nor a CDATA section; taken possessively, so long content costs no backtracking.
    const QString content = QStringLiteral("((?:[^<&]++|") + cdata + QStringLiteral("|(?!")
        + closeTag + QStringLiteral(")(?!") + cdataStart + QStringLiteral(")[<&])*+)");
    const QString close = QLatin1Char('(') + closeTag + QStringLiteral("|\\z)");
    return QRegularExpression(open + content + close,
                              QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

QString maskPasswords(const QString &text)
{
    if (!text.contains(QLatin1String("Password")))
        return text;
    static const QRegularExpression markup
        = passwordElement(QStringLiteral("<"), QStringLiteral(">"));
    static const QRegularExpression escaped
        = passwordElement(QStringLiteral("&lt;"), QStringLiteral("&gt;"));
    const QString replacement = QStringLiteral("\\1") + kPasswordMask + QStringLiteral("\\3");
    QString masked = text;
    masked.replace(markup, replacement);
    masked.replace(escaped, replacement);
    return masked;
}

QByteArray maskPasswordBytes(const QByteArray &bytes)
{
    if (!bytes.contains("Password"))
        return bytes;
    // Latin-1 maps every byte to one character and back; the markup and the mask are ASCII.
    return maskPasswords(QString::fromLatin1(bytes.constData(), bytes.size())).toLatin1();
}
