#pragma once

#include <libssh/libssh.h>

#include <string>

// One logged-in SSH session: connect, check the host key against the
// known-hosts file, authenticate with a password. A host without a stored key
// is refused unless its key has the fingerprint given by setAcceptedHostKey;
// that key is then recorded.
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
    void setAcceptedHostKey(const std::string &fingerprint) { m_acceptedHostKey = fingerprint; }

    bool open(const std::string &user, const std::string &host, int port,
              const std::string &password, std::string &error);

    ssh_session session() const { return m_session; }
    bool isConnected() const;

    // <per-user configuration directory>/quorvan/known_hosts
    static std::string defaultKnownHostsPath();

private:
    bool verifyHostKey(std::string &error);
    bool authenticate(const std::string &password, std::string &error);
    // "SHA256:..." of the server's key; empty when it cannot be read.
    std::string serverFingerprint() const;
    // "<key type> SHA256:..."
    std::string serverKeyText() const;

    ssh_session m_session = nullptr;
    std::string m_knownHostsPath;
    std::string m_user;
    std::string m_hostLabel;
    bool m_machineMode = false;
    std::string m_acceptedHostKey;
};
