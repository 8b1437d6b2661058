#pragma once

#include "logger.h"

#include <QProcess>
#include <QString>
#include <QStringList>

// The SSH side of the connection through a Linux POS: the port forward to the
// KKT and the short remote commands, all run by the carried ppp_connect client.
// The client is started with an argument list and reads the password from its
// standard input ("-pw -"), so neither the operator's text nor the password
// reaches a shell or the process list.
class SshTunnel
{
public:
    static constexpr int kktPort = 6667;

    SshTunnel();
    // Removes a client that extractClient left behind; a running tunnel is killed.
    ~SshTunnel();
    SshTunnel(const SshTunnel &) = delete;
    SshTunnel &operator=(const SshTunnel &) = delete;

    static QString defaultResourcePath() { return QStringLiteral(":/ppp/ppp_connect.exe"); }

    // Extracts the carried client (see extractSshClient) and uses it from now on.
    bool extractClient(const QString &resourcePath = defaultResourcePath());
    // Deletes the client extracted by extractClient.
    void removeClient();

    void setClientPath(const QString &path) { m_clientPath = path; }
    QString clientPath() const { return m_clientPath; }
    void setCredentials(const QString &user, const QString &password);
    void setPosUser(const QString &user) { m_posUser = user; }
    QString posUser() const { return m_posUser; }
    void setPosPassword(const QString &password) { m_posPassword = password; }

    // The local port the forward listens on; kktPort unless set.
    void setLocalPort(int port) { m_localPort = port; }
    int localPort() const { return m_localPort; }

    // Waits in milliseconds; the defaults are the tool's, tests shorten them.
    void setStartWaitMs(int ms) { m_startWaitMs = ms; }
    int startWaitMs() const { return m_startWaitMs; }
    void setPingWaitMs(int ms) { m_pingWaitMs = ms; }
    int pingWaitMs() const { return m_pingWaitMs; }
    void setAddressWaitMs(int ms) { m_addressWaitMs = ms; }
    int addressWaitMs() const { return m_addressWaitMs; }
    void setServiceWaitMs(int ms) { m_serviceWaitMs = ms; }
    int serviceWaitMs() const { return m_serviceWaitMs; }
    void setStopWaitMs(int ms) { m_stopWaitMs = ms; }
    int stopWaitMs() const { return m_stopWaitMs; }
    void setPollStepMs(int ms) { m_pollStepMs = ms; }
    int pollStepMs() const { return m_pollStepMs; }

    // Why the last operation failed, for the connection page (empty on success).
    QString statusText() const { return m_statusText; }

    // The fingerprint ("SHA256:...") of a POS host key that the last operation found
    // unknown and did not trust; empty otherwise.
    QString unknownHostKey() const { return m_unknownHostKey; }
    // A host key the operator has checked: the client records it when the POS offers
    // exactly this key and none is known yet. Empty: only known keys are trusted.
    void setAcceptedHostKey(const QString &fingerprint) { m_acceptedHostKey = fingerprint; }
    QString acceptedHostKey() const { return m_acceptedHostKey; }

    // Detects the KKT's PPP address on the POS and starts the forward of the local
    // port (6667 unless set) to its port 6667; true once the client runs.
    bool start_ppp_connection(const QString &posIp, const QString &posPort);
    void stop_ppp_connection();
    bool pingKKTthroughPOS(const QString &posIp, const QString &posPort);
    // Starts or stops the POS's cash-register service; true when the command exited with 0.
    // A command not started within the service wait, or not finished within as long again,
    // is killed and statusText() says so. Before a stop a marker for this POS is left in the
    // marker directory; a start that succeeds removes it, so a program killed while the
    // service was stopped leaves it behind for the next connection to see.
    bool controlPosService(const QString &posIp, const QString &posPort, bool start);
    // Whether the marker says a stop of ours was not followed by a start on this POS.
    bool isPosServiceLeftStopped(const QString &posIp, const QString &posPort) const;

    // Where the markers go; the program's data directory unless set.
    void setMarkerDirectory(const QString &directory) { m_markerDirectory = directory; }
    QString markerDirectory() const;
    QString serviceMarkerPath(const QString &posIp, const QString &posPort) const;

    // Runs the client with the arguments; output = its standard output without
    // line feeds and blanks, cut at the first NUL.
    bool processRunAndGetOutput(const QStringList &arguments, int finishWaitMs, QString &output);
    bool processWaitToFinish(QProcess &process, int waitMs);
    bool waitForProcessState(QProcess &process, int waitMs, QProcess::ProcessState state);

    QProcess &tunnelProcess() { return m_tunnel; }
    bool isTunnelActive() const { return m_tunnel.state() != QProcess::NotRunning; }

    // How much of each output stream of the client is read.
    static constexpr int maxClientOutput = 4096;
    // The client's standard output as the address query reads it: of its first
    // maxClientOutput bytes, those before the first NUL, without line feeds and blanks.
    static QString clientOutputText(const QByteArray &output);
    struct ClientFailure
    {
        QString reason; // the last non-blank line, control characters replaced
        QString unknownHostKey; // "SHA256:..." when that line refuses an unknown host key
    };
    // Why the client failed, from the last maxClientOutput bytes of its error output.
    static ClientFailure clientFailure(const QByteArray &errorOutput);

    static bool isValidPosHost(const QString &host);
    static bool isValidPosPort(const QString &port);
    static bool isValidPosUser(const QString &user);
    // Dotted decimal without leading zeros: "010.1.1.1" would be octal 8.1.1.1 to the C
    // library that resolves it.
    static bool isValidIPv4(const QString &text);

    static QString addressQueryCommand();
    static QString pingCommand();
    static QString serviceCommand(bool start);

    // Copies the client out of the resources into a new owner-only directory
    // below the temporary directory; the file is owner read/write/execute.
    // Returns its path, or an empty string when the copy failed.
    static QString extractSshClient(const QString &resourcePath);
    // Deletes the extracted client and its directory.
    static void removeExtractedSshClient(const QString &path);
    // Deletes the extraction directories of this user's earlier runs that ended without
    // cleaning up (killed); those of runs still alive stay. Returns how many went.
    static int removeStaleExtractions();

private:
    bool checkPosAddress(const QString &posIp, const QString &posPort);
    QStringList commonArguments(const QString &posIp, const QString &posPort) const;
    QString loggedCommandLine(const QString &posIp, const QString &posPort,
                              const QString &remoteCommand) const;
    void startClient(QProcess &process, const QStringList &arguments);
    void waitStep();

    LogChannel m_log;
    QString m_clientPath;
    QString m_extractedClientPath;
    QString m_posUser = QStringLiteral("root");
    QString m_posPassword;
    QString m_statusText;
    QString m_unknownHostKey;
    QString m_acceptedHostKey;
    QString m_markerDirectory;
    QProcess m_tunnel;
    int m_localPort = kktPort;
    int m_startWaitMs = 3000;
    int m_pingWaitMs = 5000;
    int m_addressWaitMs = 20000;
    int m_serviceWaitMs = 30000;
    int m_stopWaitMs = 30000;
    int m_pollStepMs = 50;
};
