#pragma once

#include <QString>

// The directory for the program's own files (INI, logs): the program's
// directory when it is writable, else the per-user configuration directory.
QString programDataDirectory();
