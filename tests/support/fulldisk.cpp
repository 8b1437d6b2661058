/*
 * Provides a place where writes run out of room. The constructor tries to mount a tmpfs over the
 * temporary folder and records the outcome in m_mounted. The other methods follow that flag, so
 * the mount goes with ENOSPC and the file size limit with EFBIG.
 */
#include "fulldisk.h"

#include <QFile>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

FullDisk::FullDisk()
{
    if (!m_dir.isValid() || ::geteuid() != 0)
        return;
    QProcess mount;
    mount.start(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=64k", "tmpfs", m_dir.path()});
    m_mounted = mount.waitForFinished(30000) && mount.exitStatus() == QProcess::NormalExit
        && mount.exitCode() == 0;
}

// Unmounting has to come before m_dir is destroyed, because a folder that is still a mount point
// cannot be removed.
FullDisk::~FullDisk()
{
    if (!m_mounted)
        return;
    QProcess umount;
    umount.start(QStringLiteral("umount"), {m_dir.path()});
    umount.waitForFinished(30000);
}

bool FullDisk::fill()
{
    if (!m_mounted)
        return true;
    QFile filler(m_dir.filePath(QStringLiteral(".filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size() && filler.flush()) { }
    return true;
}

QString FullDisk::reason() const
{
    return QString::fromLocal8Bit(std::strerror(m_mounted ? ENOSPC : EFBIG));
}

QString FullDisk::wrapProgram() const
{
    return QStringLiteral("sh");
}

QStringList FullDisk::wrapArguments(const QString &program, const QStringList &arguments) const
{
    // The shell's file limit counts 512-byte blocks; an ignored SIGXFSZ stays ignored in exec.
    const QString limit
        = m_mounted ? QStringLiteral("unlimited") : QString::number(kLimitBytes / 512);
    // The program becomes $0 and its arguments "$@", so blanks in them survive. The limit of 2048
    // bytes is passed as 4 blocks.
    return QStringList {"-c",
                        QStringLiteral("trap '' XFSZ; ulimit -f %1; exec \"$0\" \"$@\"").arg(limit),
                        program}
    + arguments;
}

FullDisk::Limit::Limit(bool active)
    : m_active(active)
{
    if (!m_active)
        return;
    getrlimit(RLIMIT_FSIZE, &m_old);
    struct rlimit small = m_old;
    small.rlim_cur = kLimitBytes;
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with EFBIG instead.
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
}

FullDisk::Limit::~Limit()
{
    if (m_active)
        setrlimit(RLIMIT_FSIZE, &m_old);
}
