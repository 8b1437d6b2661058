/*
 * Puts a fixed mask in place of whatever stands inside Password elements, in plain and in escaped
 * spelling, before a text is logged.
 */
#include "passwordmask.h"

#include <QRegularExpression>

const QString kPasswordMask = QStringLiteral("********");

QString maskPasswords(const QString &text)
{
    // Bodies travel as CDATA, so the element appears literally; an escaped body is masked too.
    static const QRegularExpression plain(QStringLiteral("(<Password>).*?(</Password>)"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression escaped(
        QStringLiteral("(&lt;Password&gt;).*?(&lt;/Password&gt;)"),
        QRegularExpression::DotMatchesEverythingOption);
    if (!text.contains(QLatin1String("Password")))
        return text;
    QString masked = text;
    // The groups bring both tags back: content of 3 or 30 characters gives the same eight
    // asterisks.
    const QString replacement = QStringLiteral("\\1") + kPasswordMask + QStringLiteral("\\2");
    masked.replace(plain, replacement);
    masked.replace(escaped, replacement);
    return masked;
}
