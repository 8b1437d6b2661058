/*
 * Picks the folder for the program's own files: the QUORVAN_DATA_DIR override first, then the
 * program's folder, then the per-user configuration folder.
 */
#include "programdir.h"

#include "ownerfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

bool isInstalledProgram()
{
    // Empty while no QCoreApplication exists, and the program then counts as not installed.
    const QString appDir = QCoreApplication::applicationDirPath();
    return !appDir.isEmpty()
        && QFileInfo::exists(appDir + QStringLiteral("/../share/applications/quorvan.desktop"));
}

QString programDataDirectory()
{
    const QString override = qEnvironmentVariable("QUORVAN_DATA_DIR");
    if (!override.isEmpty())
        return override;

    const QString appDir = QCoreApplication::applicationDirPath();
    if (!appDir.isEmpty() && QFileInfo(appDir).isWritable() && !isInstalledProgram())
        return appDir;

    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.config/quorvan");
    // Only the per-user folder is created here; an override is returned as given, whether it
    // exists or not.
    makeOwnerOnlyPath(dir);
    return dir;
}
