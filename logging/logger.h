#pragma once

#include <QSet>
#include <QString>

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

    bool isChannelEnabled(const QString &channelName) const;
    QString currentFilePath() const;

    static QString levelName(int level);
    static QString defaultFilePattern(const QString &directory);

private:
    Logger();
    Logger(const Logger &) = delete;
    Logger &operator=(const Logger &) = delete;

    QString m_filePattern;
    QString m_timeFormat;
    QSet<QString> m_enabledChannels;
    int m_minimumLevel = Info;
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

private:
    void write(int level, const QString &text) const;

    Logger &m_logger;
    QString m_name;
    bool m_enabled;
};
