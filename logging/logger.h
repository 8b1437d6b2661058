#pragma once

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

// A line held back before it is written (the exchanges of a poll that may yet succeed).
struct LoggedLine
{
    qint64 msecs = 0; // since the epoch, UTC
    int level = 0;
    QString channel;
    QString text;
};

// Process-wide writer of the daily log files.
class Logger
{
public:
    enum Level { Debug = 0, Info = 1, Warning = 2, Fatal = 3, Notice = 4 };

    static Logger &instance();

    void setFilePatternAndTimeFormat(const QString &filePattern, const QString &timeFormat);
    QString filePattern() const;
    QString timeFormat() const;

    // Appends one message; dropped below the minimum level or when the text is empty.
    void write(int level, const QString &channel, const QString &text);
    // The same, stamped with the time it was held back at.
    void writeAt(qint64 msecs, int level, const QString &channel, const QString &text);
    // Milliseconds since the epoch by the logger's clock.
    qint64 currentMSecs() const;

    // Lines to standard error instead of the files, without the time (a journal stamps
    // them), each with the syslog priority journald reads ("<6>" for INFO).
    void setStandardError(bool standardError);
    bool isStandardError() const;

    bool isChannelEnabled(const QString &channelName) const;
    QString currentFilePath() const;

    static QString levelName(int level);
    // How often a line looks whether the open file is still the one at its path (a file
    // moved away gets the lines of that time).
    static constexpr qint64 kNameCheckMs = 100;
    static QString defaultFilePattern(const QString &directory);

    // Milliseconds since the epoch (UTC) for each line; empty restores the system clock.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock);

private:
    Logger();
    Logger(const Logger &) = delete;
    Logger &operator=(const Logger &) = delete;

    // The local time of a UTC instant; the zone's offset is looked up once a minute only.
    QDateTime localTime(qint64 msecsUtc);
    // The day's file open for appending at path; reopened when the path changes or the file
    // there is no longer the one open: removed, seen at once, or moved away, seen within
    // kNameCheckMs of the clock.
    bool ensureOpen(const QString &path, qint64 msecs);
    void closeFile();

    QString m_filePattern;
    QString m_timeFormat;
    QSet<QString> m_enabledChannels;
    int m_minimumLevel = Info;
    bool m_standardError = false;

    Clock m_clock;
    qint64 m_offsetMinute = -1; // the UTC minute m_offsetSeconds was looked up for
    int m_offsetSeconds = 0;
    qint64 m_pathMinute = -1; // the UTC minute m_path was formatted for
    QString m_path;
    QFile m_file;
    QString m_openPath;
    quint64 m_openDevice = 0;
    quint64 m_openInode = 0;
    qint64 m_nameCheckedAt = 0; // the clock when the open file was last found at its path
    qint64 m_stampMsecs = -1; // the instant m_stamp was formatted for
    QString m_stamp;
    quintptr m_thread = 0; // the thread m_threadText was formatted for
    QString m_threadText;
};

// A named channel of the Logger; enabled once, at construction.
class LogChannel
{
public:
    explicit LogChannel(const QString &name);
    LogChannel(Logger &logger, const QString &name);

    QString name() const { return m_name; }
    bool isEnabled() const { return m_enabled; }

    void debug(const QString &text) const { write(Logger::Debug, text); }
    void info(const QString &text) const { write(Logger::Info, text); }
    void warning(const QString &text) const { write(Logger::Warning, text); }
    void fatal(const QString &text) const { write(Logger::Fatal, text); }
    // Informational lines of the COM transport (printed as INFO).
    void notice(const QString &text) const { write(Logger::Notice, text); }

    // The lines go to lines instead of the logger until this is called with nullptr.
    void setCapture(QList<LoggedLine> *lines) { m_capture = lines; }

private:
    void write(int level, const QString &text) const;

    Logger &m_logger;
    QString m_name;
    bool m_enabled;
    QList<LoggedLine> *m_capture = nullptr;
};
