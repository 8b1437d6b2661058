/*
 * Runs a program to its end for the tests and keeps its exit status and output, and prepares
 * edited simulator state files. runCli fills a CliRun, and json and describe work from what was
 * stored there. makeSimState has the simulator write a state file, passes its JSON to the caller's
 * edit and saves the result.
 */
#include "clirun.h"

#include "kktsimprocess.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>

#include <functional>

QString cliPath()
{
    return QStringLiteral(QUORVAN_CLI_PATH);
}

QJsonObject CliRun::json() const
{
    return QJsonDocument::fromJson(outText.toUtf8()).object();
}

QString CliRun::describe() const
{
    return QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3")
        .arg(exitCode)
        .arg(out.join(QLatin1Char('\n')), err.join(QLatin1Char('\n')));
}

static QStringList splitLines(const QByteArray &bytes)
{
    // Drops just one final line feed: "a\n\n" gives "a" and a blank line, and an empty stream
    // gives no lines.
    QString text = QString::fromUtf8(bytes);
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

CliRun runCli(const QStringList &arguments, int timeoutMs, const QProcessEnvironment &environment,
              const QString &program)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program.isEmpty() ? cliPath() : program, arguments);
    CliRun run;
    // Also false when the program could not be started. exitCode then stays -1, the value a crash
    // gives too.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.err << QStringLiteral("(did not finish within %1 ms)").arg(timeoutMs);
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    const QByteArray out = process.readAllStandardOutput();
    run.outText = QString::fromUtf8(out);
    run.out = splitLines(out);
    run.err = splitLines(process.readAllStandardError());
    return run;
}

bool makeSimState(const QString &path, const std::function<void(QJsonObject &)> &edit,
                  QString *errorText)
{
    {
        // The inner scope destroys the simulator object before its state file is read and
        // rewritten below.
        KktSimProcess sim({"--quiet", "--registered", "--state", path});
        if (!sim.start()) {
            *errorText = sim.errorText();
            return false;
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *errorText = file.errorString();
        return false;
    }
    QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    edit(state);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *errorText = file.errorString();
        return false;
    }
    file.write(QJsonDocument(state).toJson());
    return true;
}
