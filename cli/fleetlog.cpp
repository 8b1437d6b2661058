/*
 * Walks the year and month folders under the log directory, removes the daily files dated before a
 * cut-off day and then tries to remove each folder it has walked.
 */
#include "fleetlog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

void removeOldLogs(const QString &logsDirectory, int days, const QDate &today, QStringList *removed,
                   QStringList *failed)
{
    static const QRegularExpression digits4(QStringLiteral("^[0-9]{4}\\z"));
    static const QRegularExpression digits2(QStringLiteral("^[0-9]{2}\\z"));
    static const QRegularExpression fileName(
        QStringLiteral("^quorvan-cli-([0-9]{4}-[0-9]{2}-[0-9]{2})\\.log\\z"));
    // The cut-off day itself is kept: with 14 days on 15 March this is 1 March, and a file dated
    // in February goes.
    const QDate oldest = today.addDays(-days);
    const QDir logs(logsDirectory);
    const QDir::Filters folders = QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks;
    for (const QString &year : logs.entryList(folders, QDir::Name)) {
        if (!digits4.match(year).hasMatch())
            continue;
        QDir yearDir(logs.filePath(year));
        for (const QString &month : yearDir.entryList(folders, QDir::Name)) {
            if (!digits2.match(month).hasMatch())
                continue;
            QDir monthDir(yearDir.filePath(month));
            for (const QString &name : monthDir.entryList(QDir::Files | QDir::NoSymLinks)) {
                const QRegularExpressionMatch match = fileName.match(name);
                if (!match.hasMatch())
                    continue;
                const QDate date = QDate::fromString(match.captured(1), Qt::ISODate);
                // The pattern also accepts digits that form no date, such as 2024-13-40; such a
                // file is left alone.
                if (!date.isValid() || date >= oldest)
                    continue;
                const QString path = monthDir.filePath(name);
                (QFile::remove(path) ? removed : failed)->append(path);
            }
            // Removed only when empty.
            yearDir.rmdir(month);
        }
        // Comes after the year's months, since rmdir() fails on a folder that still holds
        // something.
        logs.rmdir(year);
    }
}
