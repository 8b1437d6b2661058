#pragma once

#include "kktlink.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

class QCommandLineParser;

// quorvan-cli's options and the readers of their values, without the commands themselves.
namespace commandline {

const QList<QCommandLineOption> &options();

// "-5" and "-0.5" are arguments (a sum the command then refuses as one), not options "5":
// they reach the parser after "--" with the other positional arguments.
QStringList withNegativeNumbers(const QStringList &arguments,
                                const QList<QCommandLineOption> &options);

// The longest wait for an answer --timeout takes, in seconds.
constexpr int kMaximumTimeoutSeconds = 86400;

// --timeout in milliseconds (30000 unless given); false with the usage text.
bool readTimeout(const QCommandLineParser &parser, int *timeoutMs, QString *errorText);

// The one connection option of the command line and its values (the POS password aside);
// connectionText repeats them as a command line names them. False with the usage text.
bool readConnection(const QCommandLineParser &parser, KktEndpoint *endpoint,
                    QString *connectionText, QString *errorText);

// --cashier as fiscal documents carry it; false with the usage text.
bool readCashier(const QCommandLineParser &parser, QString *cashier, QString *errorText);

} // namespace commandline
