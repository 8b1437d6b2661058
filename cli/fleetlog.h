#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// How long the fleet check keeps quorvan-cli's daily logs, by default.
constexpr int kDefaultLogRetentionDays = 14;

// Removes quorvan-cli's daily files (yyyy/MM/quorvan-cli-yyyy-MM-dd.log under logsDirectory)
// dated more than days before today, and the month and year folders left empty; the window's
// files beside them are kept. The paths removed, or those that could not be, go to the lists.
void removeOldLogs(const QString &logsDirectory, int days, const QDate &today, QStringList *removed,
                   QStringList *failed);
