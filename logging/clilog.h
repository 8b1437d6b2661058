#pragma once

#include <QString>

// The daily log of quorvan-cli: in the window's log folder, in files of its own
// (logs/yyyy/MM/quorvan-cli-yyyy-MM-dd.log), so that the two programs are told apart.
QString cliLogFilePattern(const QString &directory);

// Whether the logger's file for the current date can be created or appended to; when not,
// reason says why. The logger itself drops what it cannot write without notice.
bool isLogWritable(QString *reason);
