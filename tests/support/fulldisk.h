#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/resource.h>

// A folder where files cannot grow, as on a full disk. As root it is a 64 KiB tmpfs that fill()
// fills up; otherwise (or where mounting is not allowed) an ordinary folder, and the file size
// limit of the process under test (limitThisProcess() or wrap() for a child) stops the writes.
class FullDisk
{
public:
    FullDisk();
    ~FullDisk();

    bool isValid() const { return m_dir.isValid(); }
    bool isTmpfs() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // Takes the free space of the tmpfs; old files written before stay.
    bool fill();
    // The system's text for the failed write.
    QString reason() const;

    // A child under the limit: program and arguments for QProcess.
    QString wrapProgram() const;
    QStringList wrapArguments(const QString &program, const QStringList &arguments) const;

    // This process under the limit until the returned guard ends (the tmpfs needs none).
    class Limit
    {
    public:
        explicit Limit(bool active);
        ~Limit();

    private:
        bool m_active = false;
        struct rlimit m_old
        {
        };
    };
    Limit limitThisProcess() const { return Limit(!m_mounted); }

    static constexpr int kLimitBytes = 2048;

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};
