#pragma once

#include <QAbstractSocket>
#include <QString>
#include <QStringList>

// The tool's own lines are English; the register's, the window's and the transport's texts are
// Russian. A line carries one language: what wraps a Russian text is Russian too.

bool isRussianText(const QString &text);

// The parts of one message, one line per language; parts of one language joined with "; ".
QStringList oneLanguageLines(const QStringList &parts);

// The socket layer's errors in Russian, for the transport's Russian texts that carry them.
QString socketErrorText(QAbstractSocket::SocketError error, const QString &systemText);

// An answer that does not parse, in the language of the parser's text.
QString unparsedAnswerText(const QString &parserText);
