#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QSaveFile>
#include <QString>

// A file written whole or not at all: the bytes go to a temporary file beside the target, which
// replaces the target only once every byte is on the disk. On any failure the target is left as
// it was and errorString() gives the system's reason.
class WholeFile
{
public:
    explicit WholeFile(const QString &path);
    ~WholeFile();

    // Creates the temporary file: whether the folder takes a file is known before any data.
    bool open(QFileDevice::Permissions permissions = {});
    // A few bytes may wait in QFile's buffer: commit() reports when the disk refuses them.
    bool write(const QByteArray &bytes);
    // Writes what is buffered, syncs, renames and syncs the folder; false after any failed call
    // before.
    bool commit();
    void cancel();

    QString errorString() const { return m_error; }

private:
    bool fail(int systemError);

    QSaveFile m_file;
    QString m_error;
};
