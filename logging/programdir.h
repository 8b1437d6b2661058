#pragma once

#include <QString>

// The directory for the program's own files (INI, logs): the program's
// directory when it is writable and not an installed one, else the per-user
// configuration directory.
QString programDataDirectory();

// True when the program runs from an installed tree (<prefix>/bin beside
// <prefix>/share/applications/quorvan.desktop), whose directories belong to
// the system even when the user may write to them (root).
bool isInstalledProgram();
