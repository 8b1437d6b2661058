#pragma once

#include <QString>

// Exit status of quorvan-cli.
enum ExitCode {
    ExitDone = 0,
    ExitRefused = 1, // the KKT refused; for fleet: an alarm
    ExitNoAnswer = 2, // no answer, timeout or transport failure; for fleet: unreachable
    ExitWaiting = 3, // fn-replace: waiting for the engineer (the FN swap) or the OFD
    ExitBlocked = 4, // fn-replace: a pre-check does not pass
    ExitDiffers = 5, // fn-replace: done, but the new registration differs from the snapshot
    ExitUsage = 64,
    ExitCannotWrite = 73, // the output file could not be written; an old one is kept
};

// Standard streams in UTF-8, and the questions asked on a terminal.
namespace terminal {

void out(const QString &line);
void err(const QString &line);
// Text without a line break, flushed (progress bars).
void errRaw(const QString &text);

bool stdinIsTerminal();
bool stderrIsTerminal();

enum class Answer { Yes, No, NotATerminal };
// Asks on stderr ("[д/Н]") and reads д, да, y or yes in any case from stdin.
Answer askYesNo(const QString &question);
// Reads a line from the terminal with echo off; empty when stdin is not a terminal.
QString readSecret(const QString &prompt);

} // namespace terminal
