#pragma once

#include <QString>

// The directory for the program's own files (INI, logs): $QUORVAN_DATA_DIR when set; the
// program's directory when it is writable, not an installed one, and the running user's own
// (its logs folder too, when there is one); else the per-user configuration directory.
QString programDataDirectory();

// True when the program runs from an installed tree (<prefix>/bin beside
// <prefix>/share/applications/quorvan.desktop), whose directories belong to
// the system even when the user may write to them (root).
bool isInstalledProgram();
