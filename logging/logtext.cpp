/*
 * Decodes bytes as UTF-8 and rebuilds the text character by character, replacing control
 * characters and backslashes with visible escapes.
 */
#include "logtext.h"

QString escapedLogText(const QByteArray &bytes)
{
    // The size is passed on: the QByteArray overload would stop at the first NUL.
    const QString text = QString::fromUtf8(bytes.constData(), bytes.size());
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Each named case continues the outer loop, so a character with a short escape never
        // reaches the category test below.
        switch (c.unicode()) {
        case 0:
            out += QLatin1String("\\0");
            continue;
        case '\t':
            out += QLatin1String("\\t");
            continue;
        case '\n':
            out += QLatin1String("\\n");
            continue;
        case '\r':
            out += QLatin1String("\\r");
            continue;
        case '\\':
            out += QLatin1String("\\\\");
            continue;
        default:
            break;
        }
        if (c.category() != QChar::Other_Control)
            out += c;
        else if (c.unicode() < 0x80)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return out;
}
