/*
 * Keeps a JSON file on disk in step with a SimState, rewriting as few bytes as it can. save()
 * first tries writeInPlace(), which patches document slots and the tail through an open
 * descriptor, and falls back to writeWhole(), which replaces the file and reopens it. Both leave
 * the same bookkeeping for the next save: slot ends, tail bytes, size, and the file's device,
 * inode and modification time. A write that fails, or a file whose size is not the expected one,
 * closes the descriptor, and a closed descriptor sends the next save to writeWhole().
 */
#include "simstatefile.h"

#include "simstate.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Loops because pwrite may take only part of the bytes. On false, errno holds the reason, and
// writeInPlace() turns it into its message.
bool writeAt(int fd, const QByteArray &bytes, qint64 offset)
{
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::pwrite(fd, data, size_t(left), off_t(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of zero bytes sets no errno, so one is given here for the caller to report.
            if (written == 0)
                errno = EIO;
            return false;
        }
        data += written;
        left -= written;
        offset += written;
    }
    return true;
}

bool sameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

SimStateFile::SimStateFile(const QString &path)
    : m_path(path)
{
}

SimStateFile::~SimStateFile()
{
    close();
}

bool SimStateFile::save(const SimState &state, const QByteArray &head, int written,
                        const QVector<int> &changed, QString *errorText)
{
    switch (writeInPlace(state, head, written, changed, errorText)) {
    case InPlace::Written:
        return true;
    case InPlace::Failed:
        return false;
    case InPlace::NotPossible:
        break;
    }
    return writeWhole(state, head, errorText);
}

bool SimStateFile::writeWhole(const SimState &state, const QByteArray &head, QString *errorText)
{
    // The commit puts a new file under the path, so the old descriptor would go on pointing at the
    // replaced one. Closed first, it also stays closed if the write fails.
    close();
    QVector<qint64> ends;
    ends.reserve(state.m_documents.size());
    const QByteArray bytes = state.toBytes(head, &ends);
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *errorText = file.errorString();
        return false;
    }
    m_slotEnds = ends;
    m_size = bytes.size();
    m_tail = bytes.mid(int(tailOffset()));
    // A file that cannot be opened for writing is written whole every time.
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CLOEXEC);
    if (m_fd >= 0 && !remember())
        close();
    return true;
}

SimStateFile::InPlace SimStateFile::writeInPlace(const SimState &state, const QByteArray &head,
                                                 int written, const QVector<int> &changed,
                                                 QString *errorText)
{
    const QList<SimDocument> &documents = state.m_documents;
    // The slot table must count exactly the documents the caller says were saved. NotPossible is
    // returned here and below before a byte is written, so the whole write starts from an
    // untouched file.
    if (m_fd < 0 || written != m_slotEnds.size() || written > documents.size() || !unchanged())
        return InPlace::NotPossible;

    // Changed documents in their slots, neighbours in one piece.
    QVector<int> indexes = changed;
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    QVector<Piece> pieces;
    // Not -1: index 0 would then pass for the neighbour of a piece that does not exist.
    int previous = -2;
    for (const int index : qAsConst(indexes)) {
        if (index < 0 || index >= written)
            continue;
        const QByteArray slot = SimState::documentSlot(documents.at(index));
        const qint64 start = slotStart(index);
        if (slot.size() != m_slotEnds.at(index) - start)
            return InPlace::NotPossible;
        if (index == previous + 1)
            pieces.last().bytes += SimState::documentSeparator(index) + slot;
        else
            pieces.append({start, slot});
        previous = index;
    }

    // New documents and the head where the old head began.
    const qint64 tailStart = tailOffset();
    QByteArray tail;
    QVector<qint64> ends;
    for (int i = written; i < documents.size(); ++i) {
        tail += SimState::documentSeparator(i);
        tail += SimState::documentSlot(documents.at(i));
        ends.append(tailStart + tail.size());
    }
    QByteArray after = SimState::tailBytes(head);
    // A shorter state leaves no stale bytes at the end: white space inside the head fills them.
    const qint64 end = tailStart + tail.size() + after.size();
    // With m_size 1000 and a new end of 990, ten spaces go in before the closing brace, so the
    // file never shrinks and stays valid JSON.
    if (end < m_size)
        after.insert(after.lastIndexOf('}'), QByteArray(int(m_size - end), ' '));
    tail += after;
    // The last saved slot ends where the tail begins, so a change there and the tail make one
    // write.
    if (!pieces.isEmpty() && previous == written - 1)
        pieces.last().bytes += tail;
    else
        pieces.append({tailStart, tail});

    bool done = true;
    for (const Piece &piece : qAsConst(pieces))
        done = done && writeAt(m_fd, piece.bytes, piece.offset);
    done = done && ::fdatasync(m_fd) == 0;
    if (!done) {
        *errorText = QString::fromLocal8Bit(std::strerror(errno));
        // The old end back, if the disk takes it; the next save writes the whole file.
        if (writeAt(m_fd, m_tail, tailStart) && ::ftruncate(m_fd, off_t(m_size)) == 0)
            ::fdatasync(m_fd);
        close();
        return InPlace::Failed;
    }
    // Only after the sync: until here m_tail and m_size describe the old end, which the failure
    // branch above puts back.
    m_slotEnds += ends;
    m_tail = after;
    m_size = tailStart + tail.size();
    if (!remember())
        close();
    return InPlace::Written;
}

qint64 SimStateFile::slotStart(int index) const
{
    const qint64 previousEnd
        = index == 0 ? SimState::documentsOpening().size() : m_slotEnds.at(index - 1);
    return previousEnd + SimState::documentSeparator(index).size();
}

qint64 SimStateFile::tailOffset() const
{
    return m_slotEnds.isEmpty() ? SimState::documentsOpening().size() : m_slotEnds.last();
}

bool SimStateFile::unchanged() const
{
    struct stat now = {};
    // Asks the path, not the descriptor: a file replaced by renaming shows up as another inode.
    return ::stat(QFile::encodeName(m_path).constData(), &now) == 0 && S_ISREG(now.st_mode)
        && now.st_dev == m_device && now.st_ino == m_inode && now.st_size == m_size
        && sameTime(now.st_mtim, m_modified);
}

bool SimStateFile::remember()
{
    struct stat now = {};
    if (::fstat(m_fd, &now) != 0 || now.st_size != m_size)
        return false;
    m_device = now.st_dev;
    m_inode = now.st_ino;
    m_modified = now.st_mtim;
    return true;
}

void SimStateFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
