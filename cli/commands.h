#pragma once

#include "kktlink.h"
#include "wholefile.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

class QCommandLineParser;

// What every command needs: the link, the options and how to report.
struct CommandContext
{
    QCommandLineParser *parser = nullptr;
    KktLink *link = nullptr;
    QString command;
    QStringList arguments;
    bool json = false;
    bool yes = false;
    QString connectionText; // the connection options, to name the status command
    QString cashier; // --cashier, checked, or the default name
};

// With --json every failure is also an error object on stdout (set once the options are read).
void setJsonErrors(bool json);
// A bad-usage line on stderr; returns ExitUsage.
int usage(const QString &text);
// One line on stderr; returns the code.
int failure(int code, const QString &text);
// One line per language (oneLanguageLines); the JSON error holds the parts joined.
int failure(int code, const QStringList &parts);
// The document of the run, with its "format_version".
void printJson(const QJsonObject &object);
// Prints a failed reply (a refusal, or no answer with the warning of a fiscal command) and
// returns its exit code.
int replyFailure(const CommandContext &context, const KktReply &reply, bool fiscal);
// Opens the connection once the command's arguments are checked and, for a writing command,
// confirmed; false with the exit code.
bool linkOpened(const CommandContext &context, int *exitCode);
// True with --yes or a yes on the terminal; otherwise false with the exit code.
bool confirmed(const CommandContext &context, const QString &question, int *exitCode);
QString cashier(const CommandContext &context);
// Whole or not at all (an old file is kept); ownerOnly makes it 0600. The error text names the
// file and the system's reason.
bool writeFile(const QString &path, const QByteArray &bytes, bool ownerOnly, QString *errorText);
QString cannotWriteText(const QString &path, const QString &reason);
// The file whole when it holds at most maxBytes, read no further than that; otherwise false
// with the usage text ("PATH: larger than ..., WHAT").
bool readBoundedFile(const QString &path, qint64 maxBytes, const QString &what, QByteArray *bytes,
                     QString *errorText);
// Opens the whole-file writer of an output FILE before anything is asked of the KKT: a folder
// given as FILE is bad usage, a folder that takes no file the output's failure. False with the
// exit code, the failure printed.
bool outputOpened(WholeFile *output, const QString &path, QFileDevice::Permissions permissions,
                  int *exitCode);

using LinesOf = std::function<QStringList(const QString &body)>;
// Sends one request and prints its answer as lines or as JSON.
int simpleCommand(const CommandContext &context, quint32 code, const QByteArray &body, bool fiscal,
                  const LinesOf &lines);

// A command that makes an FN document or moves cash: its outcome settled from the register when
// its answer does not tell it.
int fiscalCommand(const CommandContext &context, quint32 code, const QByteArray &body,
                  const LinesOf &lines);

int runStatus(const CommandContext &context);
int runCounters(const CommandContext &context);
int runRequisites(const CommandContext &context);
int runShiftOpen(const CommandContext &context);
int runShiftClose(const CommandContext &context);
int runXReport(const CommandContext &context);
int runMoneyOperation(const CommandContext &context, bool income);
int runSettlementReport(const CommandContext &context);
int runTime(const CommandContext &context);
int runTimeSet(const CommandContext &context);
int runSettingsDump(const CommandContext &context);
int runSettingsRestore(const CommandContext &context);
int runFirmwareUpload(const CommandContext &context);
int runFirmwareDownload(const CommandContext &context);
