#pragma once

#include <QFile>
#include <QString>

// Files and directories the program creates for its logs and settings are the owner's only,
// whatever the umask: directories 0700, files 0600. Existing ones are left as they are.

// Creates the directory and every missing parent; true when it exists afterwards.
bool makeOwnerOnlyPath(const QString &directory);
// Opens the file, creating it owner read/write only when it does not exist.
bool openOwnerOnly(QFile &file, QIODevice::OpenMode mode);
