/*
 * Runs a kktsim child process and follows its output. start() sends standard output to a file,
 * then polls until the simulator has announced its address, it ends, or time runs out. The reading
 * goes through collect(), which turns new bytes into whole lines in m_lines; start(),
 * waitForLine() and outputLines() work from that list. stop() ends the child and is also called by
 * the destructor.
 */
#include "kktsimprocess.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#ifdef Q_OS_LINUX
#include <signal.h>
#include <sys/prctl.h>
#endif

namespace {

// Asks the kernel to end the child when the test process goes.
class ChildProcess : public QProcess
{
protected:
    // Runs in the child between fork and exec. The setting survives the exec, so the simulator is
    // ended even if the test crashes and no destructor runs.
    void setupChildProcess() override
    {
#ifdef Q_OS_LINUX
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    }
};

} // namespace

KktSimProcess::KktSimProcess(const QStringList &arguments, const QString &listen)
    : m_arguments(arguments)
    , m_listen(listen)
    , m_process(new ChildProcess)
{
}

KktSimProcess::~KktSimProcess()
{
    stop();
}

QString KktSimProcess::programPath()
{
    return QStringLiteral(KKTSIM_PATH);
}

bool KktSimProcess::start(int timeoutMs)
{
    QStringList arguments = m_arguments;
    arguments << QStringLiteral("--listen") << m_listen;
    if (!m_output.open()) {
        m_errorText = QStringLiteral("no file for kktsim's output: %1").arg(m_output.errorString());
        return false;
    }
    m_process->setStandardOutputFile(m_output.fileName(), QIODevice::Truncate);
    m_process->setProgram(programPath());
    m_process->setArguments(arguments);
    m_process->start();
    if (!m_process->waitForStarted(timeoutMs)) {
        m_errorText = QStringLiteral("kktsim did not start: %1").arg(m_process->errorString());
        return false;
    }

    const QRegularExpression listening(QStringLiteral("^kktsim listening on (.+):(\\d+)$"));
    const bool serial = m_arguments.contains(QStringLiteral("--serial"));
    // Without --serial there is no second line to wait for.
    bool serialReady = !serial;
    QDeadlineTimer deadline(timeoutMs);
    // The first pass reads without a pause; later ones wait 20 ms each. All lines are matched
    // again, which does no harm.
    for (int pauseMs = 0; !deadline.hasExpired(); pauseMs = 20) {
        collect(pauseMs);
        for (const QString &line : qAsConst(m_lines)) {
            const QRegularExpressionMatch match = listening.match(line);
            if (match.hasMatch()) {
                m_host = match.captured(1);
                m_port = quint16(match.captured(2).toUInt());
            }
            if (line.startsWith(QLatin1String("kktsim serving serial device")))
                serialReady = true;
        }
        if (m_port != 0 && serialReady)
            return true;
        // Checked after the lines, so an early exit is reported with its code and error text
        // instead of as a timeout.
        if (m_process->state() == QProcess::NotRunning) {
            m_errorText = QStringLiteral("kktsim ended with code %1: %2")
                              .arg(m_process->exitCode())
                              .arg(errorOutput().trimmed());
            return false;
        }
    }
    m_errorText = QStringLiteral("kktsim printed no listening line within %1 ms").arg(timeoutMs);
    return false;
}

void KktSimProcess::stop()
{
    // Asks politely first and kills after 3 s. The final collect() keeps what the simulator
    // printed while ending.
    if (m_process->state() == QProcess::NotRunning)
        return;
    m_process->terminate();
    if (!m_process->waitForFinished(3000)) {
        m_process->kill();
        m_process->waitForFinished(3000);
    }
    collect(0);
}

bool KktSimProcess::isRunning() const
{
    return m_process->state() == QProcess::Running;
}

QStringList KktSimProcess::outputLines()
{
    collect(0);
    return m_lines;
}

bool KktSimProcess::waitForLine(const QString &text, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Index of the first line not yet examined, so each line is compared once however often the
    // loop runs. Lines collected before the call count too.
    int checked = 0;
    for (;;) {
        for (; checked < m_lines.size(); ++checked) {
            if (m_lines.at(checked).contains(text))
                return true;
        }
        if (deadline.hasExpired() || m_process->state() == QProcess::NotRunning)
            break;
        collect(20);
    }
    // The last lines may have been written just before the exit or the deadline, so they are read
    // and checked once more.
    collect(0);
    for (; checked < m_lines.size(); ++checked) {
        if (m_lines.at(checked).contains(text))
            return true;
    }
    return false;
}

QString KktSimProcess::errorOutput()
{
    collect(0);
    return QString::fromUtf8(m_errorOutput);
}

void KktSimProcess::collect(int waitMs)
{
    // Waiting for the end is a pause that notices an early exit.
    if (waitMs > 0 && m_process->state() == QProcess::Running)
        m_process->waitForFinished(waitMs);
    m_errorOutput += m_process->readAllStandardError();
    // Continues where the last read stopped, as the child keeps adding to the file.
    if (!m_output.isOpen() || !m_output.seek(m_outputOffset))
        return;
    const QByteArray bytes = m_output.readAll();
    m_outputOffset += bytes.size();
    m_partialLine += bytes;
    int newline;
    // Text after the last line feed stays in m_partialLine until its end arrives, so a port number
    // is never read half written.
    while ((newline = m_partialLine.indexOf('\n')) >= 0) {
        m_lines.append(QString::fromUtf8(m_partialLine.left(newline)).trimmed());
        m_partialLine.remove(0, newline + 1);
    }
}
