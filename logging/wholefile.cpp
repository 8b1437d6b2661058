#include "wholefile.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

WholeFile::WholeFile(const QString &path)
    : m_file(path)
{
}

WholeFile::~WholeFile()
{
    cancel();
}

bool WholeFile::open(QFileDevice::Permissions permissions)
{
    m_error.clear();
    if (!m_file.open(QIODevice::WriteOnly))
        return fail(errno);
    if (permissions && !m_file.setPermissions(permissions))
        return fail(errno);
    return true;
}

bool WholeFile::write(const QByteArray &bytes)
{
    if (!m_error.isEmpty())
        return false;
    if (!m_file.isOpen())
        return fail(EBADF);
    // A short write is not an error to QFile; writing the rest again yields the system's reason.
    qint64 done = 0;
    while (done < bytes.size()) {
        errno = 0;
        const qint64 written = m_file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return fail(errno);
        done += written;
    }
    return true;
}

bool WholeFile::commit()
{
    // A failed call cancelled the file already; its reason stays.
    if (!m_error.isEmpty())
        return false;
    if (!m_file.isOpen())
        return fail(EBADF);
    // Bytes QFile still buffers; commit() would ignore their failed write, and a failed sync.
    errno = 0;
    if (!m_file.flush())
        return fail(errno);
    if (::fsync(m_file.handle()) != 0)
        return fail(errno);
    if (!m_file.commit()) {
        m_error = m_file.errorString();
        return false;
    }
    // The rename is on disk only once the folder is.
    const QByteArray folder = QFile::encodeName(QFileInfo(m_file.fileName()).absolutePath());
    const int handle = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = handle >= 0 && ::fsync(handle) == 0;
    const int error = errno;
    if (handle >= 0)
        ::close(handle);
    if (!synced) {
        m_error = QString::fromLocal8Bit(std::strerror(error));
        return false;
    }
    return true;
}

void WholeFile::cancel()
{
    if (m_file.isOpen())
        m_file.cancelWriting();
    // QSaveFile removes its temporary file when it is destroyed unless committed.
}

bool WholeFile::fail(int systemError)
{
    // The system's text when the call left errno; QFile's own otherwise.
    if (m_file.error() != QFileDevice::NoError && !m_file.errorString().isEmpty()
        && m_file.errorString() != QLatin1String("Unknown error"))
        m_error = m_file.errorString();
    else if (systemError != 0)
        m_error = QString::fromLocal8Bit(std::strerror(systemError));
    else
        m_error = m_file.errorString();
    cancel();
    return false;
}
