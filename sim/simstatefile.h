#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <sys/types.h>
#include <time.h>

class SimState;

// The --state file kept in step with the state in place: a change writes the documents it added
// or confirmed and what follows the last document, then syncs, so its cost does not grow with
// the archive. The file is whole JSON after every write. It is written anew, atomically, at the
// first save, when someone else replaced or changed it, and when a document no longer fits its
// place.
class SimStateFile
{
public:
    explicit SimStateFile(const QString &path);
    ~SimStateFile();
    SimStateFile(const SimStateFile &) = delete;
    SimStateFile &operator=(const SimStateFile &) = delete;

    // Makes the file hold `state`, whose head is `head` (SimState::headBytes()): of its
    // documents the first `written` were saved before, and of those the ones in `changed` have
    // changed since. True when it is on the disk.
    bool save(const SimState &state, const QByteArray &head, int written,
              const QVector<int> &changed, QString *errorText);

private:
    struct Piece
    {
        qint64 offset = 0;
        QByteArray bytes;
    };

    enum class InPlace { Written, Failed, NotPossible };

    bool writeWhole(const SimState &state, const QByteArray &head, QString *errorText);
    InPlace writeInPlace(const SimState &state, const QByteArray &head, int written,
                         const QVector<int> &changed, QString *errorText);
    qint64 slotStart(int index) const;
    qint64 tailOffset() const;
    // The path still names the file as it was last written.
    bool unchanged() const;
    bool remember();
    void close();

    QString m_path;
    int m_fd = -1;
    // Where each document's slot ends, and the bytes after the last one.
    QVector<qint64> m_slotEnds;
    QByteArray m_tail;
    qint64 m_size = 0;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    timespec m_modified = {};
};
