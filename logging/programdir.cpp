#include "programdir.h"

#include "ownerfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

// The folder is the running user's own (always so on Windows). A build tree of one user run by
// another (root) must not get files that its owner then cannot write.
bool isOwnFolder(const QString &path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return true;
#else
    const QFileInfo info(path);
    return !info.exists() || info.ownerId() == uint(::geteuid());
#endif
}

} // namespace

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
    if (!appDir.isEmpty() && QFileInfo(appDir).isWritable() && !isInstalledProgram()
        && QFileInfo::exists(appDir) && isOwnFolder(appDir)
        && isOwnFolder(appDir + QStringLiteral("/logs")))
        return appDir;

    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.config/quorvan");
    makeOwnerOnlyPath(dir);
    return dir;
}
