/*
 * Wraps the standard streams for a command-line tool: UTF-8 output that is flushed on each call, a
 * yes/no question and a password prompt. Both prompts refuse to read unless stdin is a terminal
 * and write to stderr, so redirected stdout stays free of them. Their input comes through one
 * shared line reader.
 */
#include "terminal.h"

#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace terminal {

namespace {

QTextStream &stream(FILE *file)
{
    // The streams are built on first use and kept for the process; the codec is set once for both.
    static QTextStream outStream(stdout);
    static QTextStream errStream(stderr);
    static bool ready = false;
    if (!ready) {
        outStream.setCodec("UTF-8");
        errStream.setCodec("UTF-8");
        ready = true;
    }
    return file == stdout ? outStream : errStream;
}

QString readLine()
{
    // Bytes are collected first and decoded together, because a Cyrillic letter takes two bytes in
    // UTF-8. End of input ends the line too.
    QByteArray line;
    for (;;) {
        const int c = std::fgetc(stdin);
        if (c == EOF || c == '\n')
            break;
        line += char(c);
    }
    return QString::fromUtf8(line);
}

} // namespace

void out(const QString &line)
{
    stream(stdout) << line << '\n';
    stream(stdout).flush();
}

void err(const QString &line)
{
    stream(stderr) << line << '\n';
    stream(stderr).flush();
}

void errRaw(const QString &text)
{
    stream(stderr) << text;
    stream(stderr).flush();
}

bool stdinIsTerminal()
{
    return isatty(STDIN_FILENO) == 1;
}

bool stderrIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

Answer askYesNo(const QString &question)
{
    if (!stdinIsTerminal())
        return Answer::NotATerminal;
    errRaw(question + QStringLiteral(" [д/Н] "));
    // Russian like the rest of the tool, English too; anything else is no.
    static const QStringList yes
        = {QStringLiteral("д"), QStringLiteral("да"), QStringLiteral("y"), QStringLiteral("yes")};
    return yes.contains(readLine().trimmed().toLower()) ? Answer::Yes : Answer::No;
}

QString readSecret(const QString &prompt)
{
    if (!stdinIsTerminal())
        return QString();
    errRaw(prompt);
    termios saved {};
    tcgetattr(STDIN_FILENO, &saved);
    termios silent = saved;
    silent.c_lflag &= ~tcflag_t(ECHO);
    // TCSAFLUSH also drops keys typed before the prompt.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    const QString secret = readLine();
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    errRaw(QStringLiteral("\n"));
    return secret;
}

} // namespace terminal
