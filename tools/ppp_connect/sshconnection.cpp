#include "sshconnection.h"

#include "knownhostsfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A long, because SSH_OPTIONS_TIMEOUT reads one through the pointer it is given.
const long connectTimeoutSeconds = 15;

// "a/b" gives "a" and a bare name gives "."; "/a" gives an empty string, which makePath() turns
// down.
std::string directoryOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// mkdir -p with owner-only permissions for the directories it creates.
bool makePath(const std::string &dir)
{
    if (dir.empty())
        return false;
    struct stat st;
    // The recursion climbs until it meets something that exists: if only /home/u is there,
    // /home/u/.config/quorvan first makes .config and then quorvan. An existing entry that is not
    // a directory fails.
    if (::stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (!makePath(directoryOf(dir)))
        return false;
    // EEXIST counts as success, since another process may have made the directory after the stat()
    // above.
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

} // namespace

SshConnection::SshConnection()
    : m_knownHostsPath(defaultKnownHostsPath())
{
}

SshConnection::~SshConnection()
{
    if (m_session) {
        ssh_disconnect(m_session);
        ssh_free(m_session);
    }
}

std::string SshConnection::defaultKnownHostsPath()
{
    std::string base;
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, so the file does not depend on the working directory.
    // Next comes HOME, and the user database if HOME is unset or empty.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char *home = std::getenv("HOME");
        std::string homeDir = home && home[0] ? home : "";
        if (homeDir.empty()) {
            if (const passwd *pw = ::getpwuid(::getuid()))
                homeDir = pw->pw_dir;
        }
        base = homeDir + "/.config";
    }
    return base + "/quorvan/known_hosts";
}

bool SshConnection::isConnected() const
{
    return m_session && ssh_is_connected(m_session);
}

bool SshConnection::open(const std::string &user, const std::string &host, int port,
                         const std::string &password, std::string &error)
{
    m_user = user;
    m_hostLabel = knownhosts::hostLabel(host, port);
    // Before anything is read from it or sent to the host.
    std::string notice;
    switch (knownhosts::checkFile(m_knownHostsPath, notice)) {
    case knownhosts::FileState::Refused:
        error = notice;
        return false;
    case knownhosts::FileState::Tightened:
        if (!m_machineMode)
            std::fprintf(stderr, "ppp_connect: %s\n", notice.c_str());
        break;
    case knownhosts::FileState::Missing:
    case knownhosts::FileState::Ready:
        break;
    }
    m_session = ssh_new();
    if (!m_session) {
        error = "cannot create an SSH session";
        return false;
    }
    const int no = 0;
    const unsigned int portValue = static_cast<unsigned int>(port);
    // Only the command line and our own known-hosts file count: no ~/.ssh/config,
    // no system-wide known hosts.
    ssh_options_set(m_session, SSH_OPTIONS_PROCESS_CONFIG, &no);
    ssh_options_set(m_session, SSH_OPTIONS_HOST, host.c_str());
    ssh_options_set(m_session, SSH_OPTIONS_PORT, &portValue);
    ssh_options_set(m_session, SSH_OPTIONS_USER, user.c_str());
    ssh_options_set(m_session, SSH_OPTIONS_KNOWNHOSTS, m_knownHostsPath.c_str());
    ssh_options_set(m_session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
    ssh_options_set(m_session, SSH_OPTIONS_TIMEOUT, &connectTimeoutSeconds);

    if (ssh_connect(m_session) != SSH_OK) {
        error = "connect to host " + host + " port " + std::to_string(port) + ": "
            + ssh_get_error(m_session);
        return false;
    }
    return verifyHostKey(error) && authenticate(password, error);
}

std::string SshConnection::serverFingerprint() const
{
    // The key, the hash and the text are allocated by libssh, and each has its own release
    // function; the text is copied into a std::string before it is freed.
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(m_session, &key) != SSH_OK)
        return std::string();
    unsigned char *hash = nullptr;
    size_t hashLength = 0;
    std::string text;
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hashLength) == 0) {
        if (char *fingerprint
            = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hashLength)) {
            text = fingerprint;
            ssh_string_free_char(fingerprint);
        }
        ssh_clean_pubkey_hash(&hash);
    }
    ssh_key_free(key);
    return text;
}

std::string SshConnection::serverKeyText() const
{
    const std::string fingerprint = serverFingerprint();
    if (fingerprint.empty())
        return "(unknown key)";
    ssh_key key = nullptr;
    std::string type = "key";
    if (ssh_get_server_publickey(m_session, &key) == SSH_OK) {
        type = ssh_key_type_to_char(ssh_key_type(key));
        ssh_key_free(key);
    }
    return type + " " + fingerprint;
}

bool SshConnection::verifyHostKey(std::string &error)
{
    switch (ssh_session_is_known_server(m_session)) {
    case SSH_KNOWN_HOSTS_OK:
        return true;
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER:
        // An accepted fingerprint does not help here: it counts only for a host with no stored
        // key, so a changed key is refused even if it matches -hostkey.
        error = "host key for " + m_hostLabel
            + " has changed, refusing to connect: the server"
              " now offers "
            + serverKeyText() + ", which does not match the key stored in " + m_knownHostsPath;
        return false;
    case SSH_KNOWN_HOSTS_NOT_FOUND:
    case SSH_KNOWN_HOSTS_UNKNOWN:
        // A new host: only the key that someone has checked is trusted, and then recorded.
        if (m_acceptedHostKey.empty() || serverFingerprint() != m_acceptedHostKey) {
            error = "host key for " + m_hostLabel + " is not known: " + serverKeyText()
                + (m_acceptedHostKey.empty()
                       ? "; check it and pass -hostkey with its fingerprint to trust it"
                       : "; it is not the key given with -hostkey " + m_acceptedHostKey);
            return false;
        }
        // A key that cannot be recorded ends the attempt although it matched; the password has not
        // been sent yet.
        if (!makePath(directoryOf(m_knownHostsPath))
            || ssh_session_update_known_hosts(m_session) != SSH_OK) {
            error = "cannot record the host key of " + m_hostLabel + " in " + m_knownHostsPath;
            return false;
        }
        if (!m_machineMode) {
            std::fprintf(stderr, "ppp_connect: added host key %s for %s to %s\n",
                         serverKeyText().c_str(), m_hostLabel.c_str(), m_knownHostsPath.c_str());
        }
        return true;
    case SSH_KNOWN_HOSTS_ERROR:
        break;
    }
    error = "cannot check the host key of " + m_hostLabel + ": " + ssh_get_error(m_session);
    return false;
}

bool SshConnection::authenticate(const std::string &password, std::string &error)
{
    // The server names its methods in reply to a "none" request, so this must come before
    // ssh_userauth_list(). A server that asks for no login accepts it right away.
    const int none = ssh_userauth_none(m_session, nullptr);
    if (none == SSH_AUTH_SUCCESS)
        return true;
    if (none == SSH_AUTH_ERROR) {
        error = std::string("authentication failed: ") + ssh_get_error(m_session);
        return false;
    }
    const int methods = ssh_userauth_list(m_session, nullptr);
    if (!(methods & SSH_AUTH_METHOD_PASSWORD)) {
        error = m_user + "@" + m_hostLabel
            + ": Permission denied (the server does not accept password authentication)";
        return false;
    }
    switch (ssh_userauth_password(m_session, nullptr, password.c_str())) {
    case SSH_AUTH_SUCCESS:
        return true;
    case SSH_AUTH_DENIED:
    // Partial means the password was right but the server wants a further method; there is none
    // here, so it counts as denied.
    case SSH_AUTH_PARTIAL:
        error = m_user + "@" + m_hostLabel + ": Permission denied (password)";
        return false;
    default:
        error = std::string("authentication failed: ") + ssh_get_error(m_session);
        return false;
    }
}
