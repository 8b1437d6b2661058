#include "logger.h"

#include "ownerfiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>

namespace {

QMutex g_creationMutex;
QMutex g_writeMutex;

// Channels enabled in every instance; other programs sharing this writer add theirs.
const char kBuiltinChannels[]
    = "Global;main;hw;ERROR;cli;net;ofd;fn;kkt;printer;display;drawer;update;ppp;ssh;settings;";

} // namespace

Logger::Logger()
    : m_filePattern(defaultFilePattern(QCoreApplication::applicationDirPath()))
    , m_timeFormat(QStringLiteral("HH:mm:ss.zzz"))
{
    const QStringList names
        = QString::fromLatin1(kBuiltinChannels).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &name : names)
        m_enabledChannels.insert(name);
}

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
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("'%1/logs'/yyyy/MM/yyyy-MM-dd'.log'").arg(quoted);
}

void Logger::setFilePatternAndTimeFormat(const QString &filePattern, const QString &timeFormat)
{
    QMutexLocker locker(&g_writeMutex);
    m_filePattern = filePattern;
    m_timeFormat = timeFormat;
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

QString Logger::currentFilePath() const
{
    return QDateTime::currentDateTime().toString(filePattern());
}

bool Logger::isChannelEnabled(const QString &channelName) const
{
    if (m_enabledChannels.isEmpty())
        return true;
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
    if (level < m_minimumLevel || text.isEmpty())
        return;

    QMutexLocker locker(&g_writeMutex);

    const QDateTime now = QDateTime::currentDateTime();
    const QString path = now.toString(m_filePattern);
    const QString dirPath = QFileInfo(path).absolutePath();
    if (!makeOwnerOnlyPath(dirPath))
        return;

    const QString prefix = QStringLiteral("%1: 0x%2: %3: %4: ")
                               .arg(now.toString(m_timeFormat))
                               .arg(quintptr(QThread::currentThreadId()), 8, 16, QLatin1Char('0'))
                               .arg(levelName(level), 5)
                               .arg(channel);

    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return;

    QString out;
    const QString indent(prefix.size(), QLatin1Char(' '));
    for (int i = 0; i < lines.size(); ++i) {
        out += (i == 0 ? prefix : indent);
        out += lines.at(i);
        out += QLatin1String("\r\n");
    }

    QFile file(path);
    if (!openOwnerOnly(file, QIODevice::WriteOnly | QIODevice::Append))
        return;
    QByteArray bytes;
    if (file.size() == 0)
        bytes = QByteArrayLiteral("\xEF\xBB\xBF");
    bytes += out.toUtf8();
    file.write(bytes);
    file.close();
}

LogChannel::LogChannel(const QString &name)
    : LogChannel(Logger::instance(), name)
{
}

LogChannel::LogChannel(Logger &logger, const QString &name)
    : m_logger(logger)
    , m_name(name)
    , m_enabled(logger.isChannelEnabled(name))
{
}

void LogChannel::write(int level, const QString &text) const
{
    if (m_enabled)
        m_logger.write(level, m_name, text);
}
