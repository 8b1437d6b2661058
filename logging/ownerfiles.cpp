/*
 * Creates folders and files with owner-only modes, on Unix by passing the mode to mkdir and open
 * directly, elsewhere through Qt's own calls. makeOwnerOnlyPath climbs to the nearest existing
 * folder and creates the missing ones on the way back down.
 */
#include "ownerfiles.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

bool makeOwnerOnlyPath(const QString &directory)
{
    const QString path = QDir::cleanPath(QDir(directory).absolutePath());
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).path();
    // The root is its own parent; without this test the recursion would not end.
    if (parent == path || !makeOwnerOnlyPath(parent))
        return false;
#ifdef Q_OS_UNIX
    // Created with its final mode, so it is never open to others, not even for a moment.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0)
        return true;
    // Another thread or process may have made the folder since the check above; that counts as
    // success unless the name belongs to something else.
    return errno == EEXIST && QFileInfo(path).isDir();
#else
    return QDir().mkdir(path) || QFileInfo(path).isDir();
#endif
}

bool openOwnerOnly(QFile &file, QIODevice::OpenMode mode)
{
#ifdef Q_OS_UNIX
    int flags = O_CLOEXEC;
    if (mode & QIODevice::WriteOnly)
        flags |= O_CREAT | ((mode & QIODevice::ReadOnly) ? O_RDWR : O_WRONLY);
    else
        flags |= O_RDONLY;
    if (mode & QIODevice::Append)
        flags |= O_APPEND;
    if (mode & QIODevice::Truncate)
        flags |= O_TRUNC;
    // The mode 0600 applies only when this call creates the file.
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(), flags, 0600);
    if (fd < 0)
        return false;
    // On success the QFile owns the descriptor and closes it; on failure it is still ours to
    // close.
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    return file.open(mode);
#endif
}
