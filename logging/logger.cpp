/*
 * Writes log messages to a file named by date, or to standard error. A LogChannel checks once
 * whether its name is enabled and passes text to Logger::write, which takes the time and goes on
 * to writeAt; there the lines are formatted and written under g_writeMutex. Path, time stamp, zone
 * offset and thread text are cached between messages, and the setters that affect them mark them
 * stale. ensureOpen reopens the file when its path changes or the file on disk is gone or
 * replaced.
 */
#include "logger.h"

#include "ownerfiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

QMutex g_creationMutex;
// Shared by all Logger objects, and not recursive: code that holds it must not call currentMSecs
// or another method that locks it.
QMutex g_writeMutex;

// Channels enabled in every instance; other programs sharing this writer add theirs.
const char kBuiltinChannels[]
    = "Global;main;hw;ERROR;cli;net;ofd;fn;kkt;printer;display;drawer;update;ppp;ssh;settings;";

} // namespace

Logger::Logger()
    : m_filePattern(defaultFilePattern(QCoreApplication::applicationDirPath()))
    , m_timeFormat(QStringLiteral("HH:mm:ss.zzz"))
{
    // Skipping empty parts drops the empty name after the last semicolon.
    const QStringList names
        = QString::fromLatin1(kBuiltinChannels).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &name : names)
        m_enabledChannels.insert(name);
}

// The acquire load pairs with the release store, so a thread that sees the pointer also sees a
// fully built Logger, and later calls need no mutex. s_instance is read and set only under the
// lock.
Logger &Logger::instance()
{
    static Logger *s_instance = nullptr;
    static QAtomicPointer<Logger> s_ready;
    if (Logger *ready = s_ready.loadAcquire())
        return *ready;
    QMutexLocker locker(&g_creationMutex);
    if (!s_instance) {
        s_instance = new Logger;
        s_ready.storeRelease(s_instance);
    }
    return *s_instance;
}

QString Logger::defaultFilePattern(const QString &directory)
{
    // Inside the quoted part of a date-time format a single quote is written twice.
    QString quoted = directory;
    // For a folder /srv/it's the pattern starts with '/srv/it''s/logs'. Unquoted, letters such as
    // d or M in the folder's name would be replaced by parts of the date.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("'%1/logs'/yyyy/MM/yyyy-MM-dd'.log'").arg(quoted);
}

void Logger::setFilePatternAndTimeFormat(const QString &filePattern, const QString &timeFormat)
{
    QMutexLocker locker(&g_writeMutex);
    m_filePattern = filePattern;
    m_timeFormat = timeFormat;
    // -1 marks the cached path and stamp as stale, so the next message builds both from the new
    // formats.
    m_pathMinute = -1;
    m_stampMsecs = -1;
    closeFile();
}

// The clock is called with g_writeMutex held, so it must not log or ask the logger for anything.
// The open file is kept; ensureOpen changes it if the new time gives another path.
void Logger::setClock(Clock clock)
{
    QMutexLocker locker(&g_writeMutex);
    m_clock = std::move(clock);
    m_offsetMinute = -1;
    m_pathMinute = -1;
    m_stampMsecs = -1;
}

// The zone is looked up once per minute: the offset found at 125000 ms, minute 2, serves until
// 179999. The caller holds g_writeMutex.
QDateTime Logger::localTime(qint64 msecsUtc)
{
    // Zone changes (summer time) fall on whole minutes.
    const qint64 minute = msecsUtc >= 0 ? msecsUtc / 60000 : (msecsUtc - 59999) / 60000;
    if (minute != m_offsetMinute) {
        m_offsetSeconds = QDateTime::fromMSecsSinceEpoch(msecsUtc, Qt::LocalTime).offsetFromUtc();
        m_offsetMinute = minute;
    }
    return QDateTime::fromMSecsSinceEpoch(msecsUtc, Qt::OffsetFromUTC, m_offsetSeconds);
}

void Logger::closeFile()
{
    m_file.close();
    m_openPath.clear();
}

// Returns true with m_file open on the file that path names now. On false the message is lost, and
// the next one tries again from the start.
bool Logger::ensureOpen(const QString &path, qint64 msecs)
{
    if (m_file.isOpen() && path == m_openPath) {
#ifdef Q_OS_UNIX
        // A removed file is seen at once, a moved one (still there under its new name) at the
        // next look at the path; a clock set back looks at once.
        struct stat held = {};
        if (::fstat(m_file.handle(), &held) == 0 && held.st_nlink > 0 && msecs >= m_nameCheckedAt
            && msecs - m_nameCheckedAt < kNameCheckMs)
            return true;
        struct stat named
        {
        };
        // Device and inode together identify a file. If the path is missing or now names another
        // file, the code goes on to reopen it.
        if (::stat(QFile::encodeName(path).constData(), &named) == 0
            && quint64(named.st_dev) == m_openDevice && quint64(named.st_ino) == m_openInode) {
            m_nameCheckedAt = msecs;
            return true;
        }
#else
        if (msecs >= m_nameCheckedAt && msecs - m_nameCheckedAt < kNameCheckMs)
            return true;
        // Only the existence of the path is tested here, so a file replaced under the same name
        // goes on being used.
        if (QFileInfo::exists(path)) {
            m_nameCheckedAt = msecs;
            return true;
        }
#endif
    }
    closeFile();
    // The default pattern has folders for year and month, so a new month needs its folder made
    // first.
    if (!makeOwnerOnlyPath(QFileInfo(path).absolutePath()))
        return false;
    m_file.setFileName(path);
    if (!openOwnerOnly(m_file, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    m_openPath = path;
    m_nameCheckedAt = msecs;
#ifdef Q_OS_UNIX
    struct stat open
    {
    };
    // Taken from the open handle, not from the path, so it describes the file really held even if
    // the name has been given to another meanwhile.
    if (::fstat(m_file.handle(), &open) == 0) {
        m_openDevice = quint64(open.st_dev);
        m_openInode = quint64(open.st_ino);
    }
#endif
    // The UTF-8 byte order mark belongs only at the very start, so a file that already has content
    // gets none.
    if (m_file.size() == 0)
        m_file.write("\xEF\xBB\xBF");
    return true;
}

QString Logger::filePattern() const
{
    QMutexLocker locker(&g_writeMutex);
    return m_filePattern;
}

QString Logger::timeFormat() const
{
    QMutexLocker locker(&g_writeMutex);
    return m_timeFormat;
}

// Worked out from the clock, since m_path is only as recent as the last message written to a file.
QString Logger::currentFilePath() const
{
    QMutexLocker locker(&g_writeMutex);
    const qint64 msecs = m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime).toString(m_filePattern);
}

bool Logger::isChannelEnabled(const QString &channelName) const
{
    if (m_enabledChannels.isEmpty())
        return true;
    // A suffix after # does not count: net#2 is enabled when net is.
    const int hash = channelName.indexOf(QLatin1Char('#'));
    return m_enabledChannels.contains(hash < 0 ? channelName : channelName.left(hash));
}

QString Logger::levelName(int level)
{
    switch (level) {
    case Debug:
        return QStringLiteral("DEBUG");
    case Info:
    case Notice:
        return QStringLiteral("INFO");
    case Warning:
        return QStringLiteral("WARNING");
    case Fatal:
        return QStringLiteral("FATAL");
    default:
        return QStringLiteral("UNKNOWN");
    }
}

void Logger::write(int level, const QString &channel, const QString &text)
{
    // Tested before the time is taken, so a message below the minimum level costs no lock. writeAt
    // tests again because it can be called directly.
    if (level < m_minimumLevel || text.isEmpty())
        return;
    writeAt(currentMSecs(), level, channel, text);
}

qint64 Logger::currentMSecs() const
{
    QMutexLocker locker(&g_writeMutex);
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

void Logger::setStandardError(bool standardError)
{
    QMutexLocker locker(&g_writeMutex);
    m_standardError = standardError;
    // No file stays open while standard error is in use; after a switch back, the next message
    // opens it again.
    closeFile();
}

bool Logger::isStandardError() const
{
    QMutexLocker locker(&g_writeMutex);
    return m_standardError;
}

void Logger::writeAt(qint64 msecs, int level, const QString &channel, const QString &text)
{
    if (level < m_minimumLevel || text.isEmpty())
        return;

    QMutexLocker locker(&g_writeMutex);

    if (m_standardError) {
        // syslog priorities: debug 7, info 6, warning 4, error 3.
        const char *priority = level == Debug ? "<7>"
            : level == Warning                ? "<4>"
            : level == Fatal                  ? "<3>"
                                              : "<6>";
        // Every line carries its own priority, level and channel, as a reader of the stream takes
        // each line as an entry. No time is written here.
        QByteArray out;
        for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            out += priority + levelName(level).toUtf8() + ": " + channel.toUtf8() + ": "
                + line.toUtf8() + '\n';
        std::fwrite(out.constData(), 1, size_t(out.size()), stderr);
        std::fflush(stderr);
        return;
    }
    const qint64 minute = msecs / 60000;
    // The path is rebuilt once a minute and the stamp once a millisecond. Midnight starts a new
    // minute, so the first message of a day already gets that day's path.
    if (minute != m_pathMinute || msecs != m_stampMsecs) {
        const QDateTime now = localTime(msecs);
        if (minute != m_pathMinute) {
            m_path = now.toString(m_filePattern);
            m_pathMinute = minute;
        }
        m_stamp = now.toString(m_timeFormat);
        m_stampMsecs = msecs;
    }

    // Empty lines are dropped: "a\n\nb" gives two lines, and a text of line breaks alone gives
    // none and is not written.
    const QStringList lines = text.contains(QLatin1Char('\n'))
        ? text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)
        : QStringList(text);
    if (lines.isEmpty())
        return;

    const quintptr thread = quintptr(QThread::currentThreadId());
    if (thread != m_thread || m_threadText.isEmpty()) {
        // Hexadecimal, padded to eight digits: 1a2b becomes 00001a2b.
        m_threadText = QString::number(thread, 16).rightJustified(8, QLatin1Char('0'));
        m_thread = thread;
    }
    // "stamp: 0xthread: LEVEL: channel: ", the level right-aligned in five places.
    const QString level5 = levelName(level).rightJustified(5, QLatin1Char(' '));
    QString prefix;
    // The 10 is for the separators: four characters in ": 0x" and two in each of the three ": ".
    prefix.reserve(m_stamp.size() + m_threadText.size() + level5.size() + channel.size() + 10);
    prefix += m_stamp;
    prefix += QLatin1String(": 0x");
    prefix += m_threadText;
    prefix += QLatin1String(": ");
    prefix += level5;
    prefix += QLatin1String(": ");
    prefix += channel;
    prefix += QLatin1String(": ");

    QString out;
    // Room for the prefix, or spaces of the same width, and the two line-end characters on every
    // line, plus the text.
    out.reserve((prefix.size() + 2) * lines.size() + text.size());
    for (int i = 0; i < lines.size(); ++i) {
        if (i == 0)
            out += prefix;
        else
            out += QString(prefix.size(), QLatin1Char(' '));
        out += lines.at(i);
        out += QLatin1String("\r\n");
    }

    // One write per message, straight to the file: nothing waits in a buffer for a crash.
    if (ensureOpen(m_path, msecs))
        m_file.write(out.toUtf8());
}

LogChannel::LogChannel(const QString &name)
    : LogChannel(Logger::instance(), name)
{
}

// Enabled or not is settled here, so a later change of the logger's channels does not reach this
// object.
LogChannel::LogChannel(Logger &logger, const QString &name)
    : m_logger(logger)
    , m_name(name)
    , m_enabled(logger.isChannelEnabled(name))
{
}

void LogChannel::write(int level, const QString &text) const
{
    if (!m_enabled)
        return;
    // A captured record keeps its own time and skips the minimum level test, which sits in
    // Logger::write.
    if (m_capture)
        m_capture->append({m_logger.currentMSecs(), level, m_name, text});
    else
        m_logger.write(level, m_name, text);
}
