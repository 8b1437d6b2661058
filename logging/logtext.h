#pragma once

#include <QByteArray>
#include <QString>

// The bytes as UTF-8 text for one log line: control characters (a NUL, line breaks, C1
// codes) are written as escapes ("\0", "\n", "\x1b", "\u0085") and a backslash as "\\", so
// no byte ends or splits the line and the text reads back unambiguously.
QString escapedLogText(const QByteArray &bytes);
