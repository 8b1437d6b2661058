/*
 * Keeps every message line in one language, taking a Cyrillic character as the sign of Russian.
 * That single test decides how message parts are joined into lines and how a parser's complaint is
 * wrapped, while socket errors are put into Russian to fit the transport's texts. The functions
 * keep no state between calls.
 */
#include "linetext.h"

#include <algorithm>

bool isRussianText(const QString &text)
{
    // One Cyrillic letter is enough, so a Russian text quoting Latin names stays Russian; an empty
    // text or bare digits count as not Russian.
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
}

QStringList oneLanguageLines(const QStringList &parts)
{
    QStringList lines;
    bool lastRussian = false;
    // Only neighbours are joined, so the order holds: English, English, Russian gives two lines,
    // but English, Russian, English gives three. Empty parts leave lastRussian alone.
    for (const QString &part : parts) {
        if (part.isEmpty())
            continue;
        const bool russian = isRussianText(part);
        if (!lines.isEmpty() && russian == lastRussian)
            lines.last() += QStringLiteral("; ") + part;
        else
            lines << part;
        lastRussian = russian;
    }
    return lines;
}

QString socketErrorText(QAbstractSocket::SocketError error, const QString &systemText)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("соединение отвергнуто");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("удалённый узел закрыл соединение");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("узел не найден");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("истекло время ожидания");
    case QAbstractSocket::SocketAccessError:
        return QStringLiteral("нет доступа");
    case QAbstractSocket::SocketResourceError:
        return QStringLiteral("не хватает ресурсов системы");
    case QAbstractSocket::NetworkError:
        // Qt tells these apart by the system's text only.
        if (systemText.contains(QLatin1String("network unreachable"), Qt::CaseInsensitive))
            return QStringLiteral("сеть недоступна");
        if (systemText.contains(QLatin1String("host unreachable"), Qt::CaseInsensitive))
            return QStringLiteral("узел недоступен");
        if (systemText.contains(QLatin1String("timed out"), Qt::CaseInsensitive))
            return QStringLiteral("истекло время ожидания");
        return QStringLiteral("ошибка сети");
    // The enum's number keeps unlisted errors distinguishable.
    default:
        return QStringLiteral("ошибка сокета %1").arg(int(error));
    }
}

QString unparsedAnswerText(const QString &parserText)
{
    // The window's text for an answer it cannot read.
    return isRussianText(parserText)
        ? QStringLiteral("Ошибка формата данных: %1").arg(parserText)
        : QStringLiteral("an answer that does not parse: %1").arg(parserText);
}
