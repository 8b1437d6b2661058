#pragma once

#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

// One run of quorvan-cli: its exit status and what it printed.
struct CliRun
{
    int exitCode = -1;
    QStringList out; // stdout lines
    QStringList err; // stderr lines
    QString outText;

    // stdout as one JSON object (empty when it is not one).
    QJsonObject json() const;
    QString describe() const;
};

// Runs the program (quorvan-cli unless program is given) with stdin from /dev/null.
CliRun runCli(const QStringList &arguments, int timeoutMs = 60000,
              const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
              const QString &program = QString());

QString cliPath();

// A kktsim state file made by kktsim itself (registered), then changed by edit.
bool makeSimState(const QString &path, const std::function<void(QJsonObject &)> &edit,
                  QString *errorText);
