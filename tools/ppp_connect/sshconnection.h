#pragma once

#include <libssh/libssh.h>

#include <string>

// One logged-in SSH session: connect, check the host key against the
// known-hosts file (trust on first use), authenticate with a password.
class SshConnection
{
public:
    SshConnection();
    ~SshConnection();
    SshConnection(const SshConnection &) = delete;
    SshConnection &operator=(const SshConnection &) = delete;

    void setKnownHostsPath(const std::string &path) { m_knownHostsPath = path; }
    // Quiet: no notice on standard error when a new host key is recorded.
    void setMachineMode(bool on) { m_machineMode = on; }

    bool open(const std::string &user, const std::string &host, int port,
              const std::string &password, std::string &error);

    ssh_session session() const { return m_session; }
    bool isConnected() const;

    // <per-user configuration directory>/quorvan/known_hosts
    static std::string defaultKnownHostsPath();

private:
    bool verifyHostKey(std::string &error);
    bool authenticate(const std::string &password, std::string &error);
    std::string serverFingerprint() const;

    ssh_session m_session = nullptr;
    std::string m_knownHostsPath;
    std::string m_user;
    std::string m_hostLabel;
    bool m_machineMode = false;
};
