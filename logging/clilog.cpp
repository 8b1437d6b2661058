/*
 * Names the daily log of the command-line program and tests, by really creating the folder and
 * opening the file, whether the logger can write there.
 */
#include "clilog.h"

#include "logger.h"
#include "ownerfiles.h"

#include <QFile>
#include <QFileInfo>

QString cliLogFilePattern(const QString &directory)
{
    // Inside the quoted part of a date-time format a single quote is written twice.
    QString quoted = directory;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("'%1/logs'/yyyy/MM/'quorvan-cli-'yyyy-MM-dd'.log'").arg(quoted);
}

bool isLogWritable(QString *reason)
{
    const QString path = Logger::instance().currentFilePath();
    const QString directory = QFileInfo(path).absolutePath();
    if (!makeOwnerOnlyPath(directory)) {
        *reason = QStringLiteral("cannot create %1").arg(directory);
        return false;
    }
    QFile file(path);
    // Append keeps what the log already holds. A file first created here stays empty, so the
    // logger still puts its byte order mark at the start.
    if (!openOwnerOnly(file, QIODevice::WriteOnly | QIODevice::Append)) {
        *reason = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
