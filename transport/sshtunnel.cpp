#include "sshtunnel.h"

#include "argumenttext.h"
#include "ownerfiles.h"
#include "passwordmask.h"
#include "programdir.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <signal.h>
#include <unistd.h>

namespace {

// quorvan-ppp-<pid of the run>-XXXXXX below the temporary directory.
const QString extractionPrefix = QStringLiteral("quorvan-ppp-");

// The patterns end in \z: $ would also accept a line feed at the end.
const QString ipv4Byte = QStringLiteral("(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])");

// The reason goes to the log and to a terminal: no control or format character of the
// POS's error output passes.
QString printableLine(QString line)
{
    for (QChar &c : line) {
        if (c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
                 || c.category() == QChar::Separator_Line
                 || c.category() == QChar::Separator_Paragraph || c.isSurrogate())
            c = QChar::ReplacementCharacter;
    }
    return line;
}

} // namespace

QString SshTunnel::clientOutputText(const QByteArray &output)
{
    QByteArray bytes = output.left(maxClientOutput);
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes).remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
}

SshTunnel::ClientFailure SshTunnel::clientFailure(const QByteArray &errorOutput)
{
    ClientFailure failure;
    // With the size: QString::fromUtf8(QByteArray) would end at a NUL of the remote output,
    // and the client's own line after it would be lost.
    const QByteArray tail = errorOutput.right(maxClientOutput);
    const QStringList lines = QString::fromUtf8(tail.constData(), tail.size())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (int i = lines.size() - 1; i >= 0 && failure.reason.isEmpty(); --i)
        failure.reason = printableLine(lines.at(i).trimmed());
    // The client's own refusal only, not a line of the remote command that looks like it.
    static const QRegularExpression unknownKey(
        QStringLiteral("^ppp_connect: host key for \\S+ is not known: \\S+ "
                       "(SHA256:[A-Za-z0-9+/]+=*);"));
    failure.unknownHostKey = unknownKey.match(failure.reason).captured(1);
    return failure;
}

SshTunnel::SshTunnel()
    : m_log(QStringLiteral("main"))
{
}

SshTunnel::~SshTunnel()
{
    // The client's file goes first; a tunnel still running is ended afterwards, when the QProcess
    // member is destroyed.
    removeClient();
}

bool SshTunnel::isValidIPv4(const QString &text)
{
    // One arg() call fills all four places with the byte pattern. A part may have leading zeros,
    // as in 010, but 256 matches none of the three alternatives.
    static const QRegularExpression pattern(QStringLiteral("^%1\\.%1\\.%1\\.%1\\z").arg(ipv4Byte));
    return pattern.match(text).hasMatch();
}

bool SshTunnel::isValidPosHost(const QString &host)
{
    if (isValidIPv4(host))
        return true;
    // A host name: dot-separated labels of letters, digits and inner hyphens,
    // not all numeric (that would be a malformed IPv4 address).
    static const QRegularExpression label(
        QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\z"));
    static const QRegularExpression numeric(QStringLiteral("^[0-9]+\\z"));
    // 253 characters is the longest host name DNS allows; the label pattern holds each part to 63
    // (1 + 61 + 1).
    if (host.isEmpty() || host.size() > 253)
        return false;
    bool allNumeric = true;
    // Empty parts are kept by split(), so a doubled or trailing dot gives an empty label and the
    // host is refused.
    for (const QString &part : host.split(QLatin1Char('.'))) {
        if (!label.match(part).hasMatch())
            return false;
        allNumeric = allNumeric && numeric.match(part).hasMatch();
    }
    return !allNumeric;
}

bool SshTunnel::isValidPosPort(const QString &port)
{
    return ofdfnarm::readPortText(port).has_value();
}

bool SshTunnel::isValidPosUser(const QString &user)
{
    // The first character may not be a hyphen, so the user@host argument built from it cannot be
    // read as an option by the client.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.][A-Za-z0-9_.-]*\\z"));
    return pattern.match(user).hasMatch();
}

QString SshTunnel::addressQueryCommand()
{
    // Expects the ifconfig layout in which the line after the ppp interface reads "inet addr:...
    // P-t-P:... Mask:...". The third field is the far end of the link, and sed strips its "P-t-P:"
    // prefix. The outer echo joins several results into one line; with two ppp links the joined
    // text is no IPv4 address and start_ppp_connection() refuses it.
    return QStringLiteral("echo `ifconfig|grep -A1 ppp | grep 'inet addr' | awk '{print $3; }' "
                          "| sed -e 's/P-t-P://'`");
}

QString SshTunnel::pingCommand()
{
    // The address is looked up again on the POS itself, so no earlier query is needed. ping comes
    // last, which makes its exit status the one pingKKTthroughPOS() sees.
    return QStringLiteral("kkt_ppp_ip=`ifconfig | grep -A1 ppp | grep 'inet addr' | awk '{print "
                          "$3; }' | sed -e 's/P-t-P://'`; ping -c 3 $kkt_ppp_ip");
}

QString SshTunnel::serviceCommand(bool start)
{
    // A remote command gets no login shell, so the profiles are sourced before an init script is
    // called. The exit status is that of the last script tried, and controlPosService() judges
    // success by it.
    return QStringLiteral("test -e /etc/init.d/zebclient && %4zebclient %5 || (test -e "
                          "/etc/init.d/tarvo && %4tarvo %5)")
        .replace(QLatin1String("%4"),
                 QLatin1String(". /etc/profile;. /root/.bash_profile; /etc/init.d/"))
        .replace(QLatin1String("%5"), start ? QLatin1String("start") : QLatin1String("stop"));
}

// Guards each operation before a command line is built. It also clears the status text and the
// unknown host key, so that what an earlier operation left is not taken for the result of this
// one. Checks run in the order user, host, port, and the first failure is the one reported.
bool SshTunnel::checkPosAddress(const QString &posIp, const QString &posPort)
{
    m_statusText.clear();
    m_unknownHostKey.clear();
    if (!isValidPosUser(m_posUser))
        m_statusText = QStringLiteral("Недопустимый пользователь кассы: \"%1\"").arg(m_posUser);
    else if (!isValidPosHost(posIp))
        m_statusText = QStringLiteral("Недопустимый IP адрес кассы: \"%1\"").arg(posIp);
    else if (!isValidPosPort(posPort))
        m_statusText = QStringLiteral("Недопустимый TCP порт кассы: \"%1\" (допустимо 1-65535)")
                           .arg(posPort);
    // An empty status text means that no check failed; this relies on the clearing at the top.
    if (m_statusText.isEmpty())
        return true;
    m_log.warning(m_statusText);
    return false;
}

QStringList SshTunnel::commonArguments(const QString &posIp, const QString &posPort) const
{
    // The "-" stands where the password would be; startClient() writes the password to standard
    // input. Callers append the remote command or the forwarding options after these arguments.
    QStringList arguments {QStringLiteral("-zm"), QStringLiteral("-pw"), QStringLiteral("-")};
    if (!m_acceptedHostKey.isEmpty())
        arguments << QStringLiteral("-hostkey") << m_acceptedHostKey;
    // The port is rebuilt from its number, so "00022" reaches the client as 22.
    return arguments << m_posUser + QLatin1Char('@') + posIp << QStringLiteral("-P")
                     << QString::number(posPort.toInt());
}

QString SshTunnel::loggedCommandLine(const QString &posIp, const QString &posPort,
                                     const QString &remoteCommand) const
{
    // For the log alone: the mask takes the password's place, and the client is run from
    // commonArguments() instead.
    return QStringLiteral("%1 -zm -pw %2 %3@%4 -P %5 \"%6")
        .arg(m_clientPath, kPasswordMask, m_posUser, posIp, posPort, remoteCommand);
}

void SshTunnel::startClient(QProcess &process, const QStringList &arguments)
{
    // The password goes to the client on its standard input only.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child would otherwise inherit this variable from our own environment.
    environment.remove(QStringLiteral("QUORVAN_POS_PASSWORD"));
    // The client ends when we do (it checks that we still run once it is tied to us).
    environment.insert(QStringLiteral("QUORVAN_PARENT_PID"),
                       QString::number(QCoreApplication::applicationPid()));
    process.setProcessEnvironment(environment);
    // Returns before the client runs, so callers must wait for the state they need. QProcess
    // buffers the password line until then.
    process.start(m_clientPath, arguments, QIODevice::ReadWrite);
    process.write(m_posPassword.toUtf8() + '\n');
    // The channel closes once the buffered line is written, and the client then sees the end of
    // its input.
    process.closeWriteChannel();
}

// One pause between two looks at a process. The local event loop is what lets QProcess notice
// state changes and the window react, so other slots can run in the middle of an operation.
void SshTunnel::waitStep()
{
    QEventLoop loop;
    QTimer::singleShot(m_pollStepMs, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits by polling and returns whether the wanted state was reached. The limit is tested after
// each pause, so a wait can overrun by about one poll step.
bool SshTunnel::waitForProcessState(QProcess &process, int waitMs, QProcess::ProcessState state)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (process.state() != state) {
        // Ended, or never started: it will not run any more.
        if (state == QProcess::Running && process.state() == QProcess::NotRunning)
            break;
        waitStep();
        if (elapsed.elapsed() > waitMs)
            break;
    }
    // The state is read once more, so a change during the last pause still counts.
    return process.state() == state;
}

// False means the time ran out with the process still running; ending it is left to the caller.
bool SshTunnel::processWaitToFinish(QProcess &process, int waitMs)
{
    m_log.info(QStringLiteral("--- QuorvanWindow::processWaitToFinish() begin"));
    const bool result = waitForProcessState(process, waitMs, QProcess::NotRunning);
    m_log.info(QStringLiteral("--- QuorvanWindow::processWaitToFinish() end (result=%1)")
                   .arg(result ? 1 : 0));
    return result;
}

bool SshTunnel::processRunAndGetOutput(const QStringList &arguments, int finishWaitMs,
                                       QString &output)
{
    m_log.info(QStringLiteral("--- QuorvanWindow::processRunAndGetOutput() begin"));
    output.clear();
    bool result = false;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    startClient(process, arguments);
    // A client that fails at once (nothing listening) may be over before a poll sees it run.
    if (waitForProcessState(process, m_startWaitMs, QProcess::Running)
        || (process.state() == QProcess::NotRunning
            && process.error() != QProcess::FailedToStart)) {
        if (processWaitToFinish(process, finishWaitMs)) {
            output = clientOutputText(process.readAllStandardOutput());
            result = true;
            const ClientFailure failure = clientFailure(process.readAllStandardError());
            if (process.exitCode() != 0 && !failure.reason.isEmpty()) {
                m_statusText = failure.reason;
                m_log.warning(failure.reason);
                m_unknownHostKey = failure.unknownHostKey;
            }
        } else {
            process.kill();
            process.waitForFinished(1000);
        }
    } else {
        m_statusText = process.errorString();
        m_log.warning(m_statusText);
    }
    m_log.info(QStringLiteral("--- QuorvanWindow::processRunAndGetOutput() end result=%1")
                   .arg(result ? 1 : 0));
    return result;
}

bool SshTunnel::start_ppp_connection(const QString &posIp, const QString &posPort)
{
    m_log.info(QStringLiteral("start_ppp_connection() begin"));
    m_log.info(QStringLiteral("POS IP address=%1 TCP port=%2").arg(posIp, posPort));
    bool result = false;
    if (m_tunnel.state() != QProcess::NotRunning) {
        m_log.info(QStringLiteral("connection to POS is already active"));
    } else if (checkPosAddress(posIp, posPort)) {
        const QString query = addressQueryCommand();
        m_log.info(QStringLiteral("KKT PPP IP Address - cmdLine: \"%1\"")
                       .arg(loggedCommandLine(posIp, posPort, query)));
        m_log.info(QStringLiteral("KKT PPP IP Address - detecting ..."));
        QString address;
        if (!processRunAndGetOutput(commonArguments(posIp, posPort) << query, m_addressWaitMs,
                                    address)) {
            m_log.info(QStringLiteral("KKT PPP IP Address - failed to detect"));
        } else if (!isValidIPv4(address)) {
            // Anything but an IPv4 address would end up inside the -L argument.
            m_log.info(QStringLiteral("KKT PPP IP Address - detected: \"%1\"").arg(address));
            m_log.info(QStringLiteral("KKT PPP IP Address - is empty"));
        } else {
            m_log.info(QStringLiteral("KKT PPP IP Address - detected: \"%1\"").arg(address));
            m_log.info(QStringLiteral("connection to POS - establishing ..."));
            m_tunnel.setProcessChannelMode(QProcess::SeparateChannels);
            startClient(m_tunnel,
                        commonArguments(posIp, posPort)
                            << QStringLiteral("-L")
                            << QStringLiteral("%1:%2:%3").arg(m_localPort).arg(address).arg(kktPort)
                            << QStringLiteral("-N"));
            result = waitForProcessState(m_tunnel, m_startWaitMs, QProcess::Running);
            m_log.info(result ? QStringLiteral("connection to POS - established")
                              : QStringLiteral("connection to POS - failed"));
        }
    }
    m_log.info(QStringLiteral("start_ppp_connection() end result=%1").arg(result ? 1 : 0));
    return result;
}

void SshTunnel::stop_ppp_connection()
{
    m_log.info(QStringLiteral("stop_ppp_connection() begin"));
    if (m_tunnel.state() != QProcess::NotRunning) {
        m_log.info(
            QStringLiteral("QuorvanWindow::stop_ppp_connection() connection to POS - killing ..."));
        m_tunnel.kill();
        // The wait lets QProcess see the end of the client; until it does, start_ppp_connection()
        // would take the tunnel for active.
        waitForProcessState(m_tunnel, m_stopWaitMs, QProcess::NotRunning);
        m_log.info(
            QStringLiteral("QuorvanWindow::stop_ppp_connection() connection to POS - killed"));
    } else {
        m_log.info(
            QStringLiteral("QuorvanWindow::stop_ppp_connection() connection to POS is not active"));
    }
    m_log.info(QStringLiteral("stop_ppp_connection() end"));
}

// Pings the KKT from the POS, so it needs no tunnel. True requires the client to finish in time
// with exit code 0; a refused address, a failed start and a timeout all give false.
bool SshTunnel::pingKKTthroughPOS(const QString &posIp, const QString &posPort)
{
    m_log.info(QStringLiteral("QuorvanWindow::pingKKTthroughPOS(%1:%2) begin").arg(posIp, posPort));
    bool result = false;
    if (checkPosAddress(posIp, posPort)) {
        QProcess process;
        process.setProcessChannelMode(QProcess::SeparateChannels);
        m_log.info(QStringLiteral("QuorvanWindow::pingKKTthroughPOS() ping - starting"));
        startClient(process, commonArguments(posIp, posPort) << pingCommand());
        if (!waitForProcessState(process, m_startWaitMs, QProcess::Running)) {
            m_log.info(QStringLiteral("QuorvanWindow::pingKKTthroughPOS(%1) ping - failed to start")
                           .arg(posIp));
        } else {
            m_log.info(QStringLiteral("QuorvanWindow::pingKKTthroughPOS() ping - started"));
            if (processWaitToFinish(process, m_pingWaitMs)) {
                // The exit code has no meaning after a crash, so the exit status is tested first.
                result = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
                m_log.info(result
                               ? QStringLiteral(
                                   "QuorvanWindow::pingKKTthroughPOS() ping - finished: SUCCESS")
                               : QStringLiteral(
                                   "QuorvanWindow::pingKKTthroughPOS() ping - finished: FAILED"));
            } else {
                m_log.info(QStringLiteral("QuorvanWindow::pingKKTthroughPOS(%1) ping - timeout")
                               .arg(posIp));
                process.kill();
                process.waitForFinished(1000);
            }
        }
    }
    m_log.info(QStringLiteral("QuorvanWindow::pingKKTthroughPOS(%1) end result=%2")
                   .arg(posIp)
                   .arg(result ? 1 : 0));
    return result;
}

QString SshTunnel::markerDirectory() const
{
    return m_markerDirectory.isEmpty() ? programDataDirectory() : m_markerDirectory;
}

QString SshTunnel::serviceMarkerPath(const QString &posIp, const QString &posPort) const
{
    // The host passed isValidPosHost: letters, digits, dots and hyphens only.
    return QDir(markerDirectory())
        .filePath(QStringLiteral("pos-service-stopped-%1-%2").arg(posIp).arg(posPort.toInt()));
}

// The marker is a file, so the answer also holds for a stop made in an earlier run of the program.
bool SshTunnel::isPosServiceLeftStopped(const QString &posIp, const QString &posPort) const
{
    return isValidPosHost(posIp) && isValidPosPort(posPort)
        && QFileInfo::exists(serviceMarkerPath(posIp, posPort));
}

bool SshTunnel::controlPosService(const QString &posIp, const QString &posPort, bool start)
{
    if (!checkPosAddress(posIp, posPort))
        return false;
    const QString action = start ? QStringLiteral("start") : QStringLiteral("stop");
    const QString marker = serviceMarkerPath(posIp, posPort);
    if (!start) {
        QFile file(marker);
        if (makeOwnerOnlyPath(markerDirectory())
            && openOwnerOnly(file, QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + '\n');
        else
            m_log.warning(QStringLiteral("controlPosService(stop): marker %1 not written: %2")
                              .arg(marker, file.errorString()));
    }
    m_log.info(
        QStringLiteral("controlPosService(%1) on %2:%3 - running ...").arg(action, posIp, posPort));
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    startClient(process, commonArguments(posIp, posPort) << serviceCommand(start));
    // The service may take long to start or stop; the window stays responsive meanwhile, but a
    // hung init script is given up after the service wait for starting and as long to finish.
    QElapsedTimer elapsed;
    elapsed.start();
    while (process.state() == QProcess::Starting && elapsed.elapsed() <= m_serviceWaitMs)
        waitStep();
    elapsed.restart();
    while (process.state() == QProcess::Running && elapsed.elapsed() <= m_serviceWaitMs)
        waitStep();
    if (process.state() != QProcess::NotRunning) {
        m_statusText = QStringLiteral("Команда %1 кассовой программы не завершилась за %2 мс, "
                                      "прервана")
                           .arg(action)
                           .arg(m_serviceWaitMs);
        m_log.warning(QStringLiteral("controlPosService(%1): %2").arg(action, m_statusText));
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    const bool done = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
        && process.error() != QProcess::FailedToStart;
    if (!done)
        m_statusText = process.error() == QProcess::FailedToStart
            ? process.errorString()
            : QStringLiteral("Команда %1 кассовой программы завершилась с кодом %2")
                  .arg(action)
                  .arg(process.exitCode());
    m_log.info(QStringLiteral("controlPosService(%1) on %2:%3 - %4")
                   .arg(action, posIp, posPort,
                        done ? QStringLiteral("done")
                             : QStringLiteral("failed (exit code %1)").arg(process.exitCode())));
    if (start && done && QFile::exists(marker) && !QFile::remove(marker))
        m_log.warning(
            QStringLiteral("controlPosService(start): marker %1 not removed").arg(marker));
    return done;
}

// Copies the client into a new directory and returns its path in native form, or an empty string
// on failure. The process id in the directory name lets removeStaleExtractions() tell later
// whether its run is still alive.
QString SshTunnel::extractSshClient(const QString &resourcePath)
{
    QTemporaryDir dir(QDir::tempPath() + QLatin1Char('/') + extractionPrefix
                      + QString::number(QCoreApplication::applicationPid())
                      + QStringLiteral("-XXXXXX"));
    if (!dir.isValid())
        return QString();
    const QString path = dir.path() + QLatin1Char('/') + QFileInfo(resourcePath).fileName();
    // A file copied out of the resources is read-only and not executable, so the owner's rights
    // are set explicitly.
    if (!QFile::copy(resourcePath, path)
        || !QFile::setPermissions(path,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner | QFileDevice::ReadUser
                                      | QFileDevice::WriteUser | QFileDevice::ExeUser)) {
        return QString(); // the directory is removed with dir
    }
    // From here the directory outlives this function, and removeExtractedSshClient() has to delete
    // it.
    dir.setAutoRemove(false);
    return QDir::toNativeSeparators(path);
}

// Deletes the directories of runs that ended without cleaning up and returns how many were
// removed.
int SshTunnel::removeStaleExtractions()
{
    int removed = 0;
    const QFileInfoList entries
        = QDir(QDir::tempPath())
              .entryInfoList({extractionPrefix + QStringLiteral("*")},
                             QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        // Links and directories of other users are left alone, since the temporary directory is
        // shared.
        if (entry.isSymLink() || entry.ownerId() != uint(::getuid()))
            continue;
        bool ok = false;
        // "quorvan-ppp-4711-ab12cd" loses its prefix and is cut at the next hyphen, which leaves
        // process id 4711.
        const qint64 pid = entry.fileName()
                               .mid(extractionPrefix.size())
                               .section(QLatin1Char('-'), 0, 0)
                               .toLongLong(&ok);
        // kill() treats zero and negative ids as process groups, so they must not reach it. Our
        // own directory is skipped too.
        if (!ok || pid <= 0 || pid == QCoreApplication::applicationPid())
            continue;
        // Signal 0 tests for existence without sending anything. An error other than ESRCH, such
        // as EPERM, still means a live process. If the id has been reused, the directory stays for
        // a later run to remove.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue; // that run is still alive
        if (QDir(entry.absoluteFilePath()).removeRecursively())
            ++removed;
    }
    return removed;
}

bool SshTunnel::extractClient(const QString &resourcePath)
{
    // Our earlier copy goes first, because the stale search passes over directories with our own
    // process id.
    removeClient();
    const int stale = removeStaleExtractions();
    if (stale > 0)
        m_log.info(
            QStringLiteral("Removed %1 SSH client folder(s) left by earlier runs").arg(stale));
    m_extractedClientPath = extractSshClient(resourcePath);
    if (m_extractedClientPath.isEmpty()) {
        m_log.fatal(QStringLiteral("SSH client %1 could not be extracted").arg(resourcePath));
        return false;
    }
    // Set after success alone, so a failed extraction does not leave a path to a missing file
    // here.
    m_clientPath = m_extractedClientPath;
    return true;
}

void SshTunnel::removeClient()
{
    removeExtractedSshClient(m_extractedClientPath);
    // A client path that is not the extracted copy is kept. The comparison has to come before
    // m_extractedClientPath is cleared.
    if (m_clientPath == m_extractedClientPath)
        m_clientPath.clear();
    m_extractedClientPath.clear();
}

void SshTunnel::setCredentials(const QString &user, const QString &password)
{
    // Used by clients started from now on; a running tunnel keeps the login it was started with.
    m_posUser = user;
    m_posPassword = password;
}

void SshTunnel::removeExtractedSshClient(const QString &path)
{
    if (path.isEmpty())
        return;
    // extractSshClient() returned native separators, so they are turned back before the path is
    // taken apart.
    const QFileInfo info(QDir::fromNativeSeparators(path));
    QFile::remove(info.absoluteFilePath());
    QDir().rmdir(info.absolutePath()); // only when nothing else is left in it
}
