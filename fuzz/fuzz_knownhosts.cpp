#include "fuzzinput.h"
#include "knownhostsfile.h"

#include <libssh/libssh.h>

#include <QFile>

#include <sanitizer/lsan_interface.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The known-hosts file as ppp_connect hands it to libssh: an owner-only file within the size
// limit is read, a larger one is refused first. A line libssh takes for the POS re-serialises,
// as libssh records a key, to a line that reads back to the same key and serialises to itself,
// and the client's lookup of the POS finds a file of that line.
namespace {

const char *const host = "127.0.0.1";
const int port = 2222;

std::string serialised(const std::string &label, ssh_key key)
{
    char *base64 = nullptr;
    if (ssh_pki_export_pubkey_base64(key, &base64) != SSH_OK)
        return std::string();
    const std::string line = label + " " + ssh_key_type_to_char(ssh_key_type(key)) + " " + base64;
    ssh_string_free_char(base64);
    return line;
}

ssh_known_hosts_e lookUp(const std::string &path)
{
    ssh_session session = ssh_new();
    const int no = 0;
    const unsigned int portValue = port;
    ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &no);
    ssh_options_set(session, SSH_OPTIONS_HOST, host);
    ssh_options_set(session, SSH_OPTIONS_PORT, &portValue);
    ssh_options_set(session, SSH_OPTIONS_KNOWNHOSTS, path.c_str());
    ssh_options_set(session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
    ssh_known_hosts_e found;
    {
        // libssh 0.10.6 loses an entry of its own in reading some files ("*" after a hashed
        // line); a leak of libssh's, once per client run, not one of ours.
        __lsan::ScopedDisabler libsshLeaks;
        found = ssh_session_has_known_hosts_entry(session);
    }
    ssh_free(session);
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path
        = QFile::encodeName(fuzzScratchDir()).toStdString() + "/known_hosts";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_ASSERT(fd >= 0 && ::fchmod(fd, 0600) == 0);
    FUZZ_ASSERT(size == 0 || ::write(fd, data, size) == ssize_t(size));
    ::close(fd);

    std::string message;
    const knownhosts::FileState state = knownhosts::checkFile(path, message);
    if (size > size_t(knownhosts::maxFileSize)) {
        FUZZ_ASSERT(state == knownhosts::FileState::Refused);
        return 0;
    }
    FUZZ_ASSERT(state == knownhosts::FileState::Ready && message.empty());
    lookUp(path); // any content: no crash, no leak

    const std::string label = knownhosts::hostLabel(host, port);
    const std::string text(reinterpret_cast<const char *>(data), size);
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.find('\0') != std::string::npos)
            continue; // the C string ends there
        ssh_knownhosts_entry *entry = nullptr;
        if (ssh_known_hosts_parse_line(label.c_str(), line.c_str(), &entry) != SSH_OK) {
            ssh_knownhosts_entry_free(entry);
            continue;
        }
        FUZZ_ASSERT(entry && entry->publickey);
        const std::string again = serialised(label, entry->publickey);
        FUZZ_ASSERT(!again.empty());
        ssh_knownhosts_entry *reread = nullptr;
        FUZZ_ASSERT(ssh_known_hosts_parse_line(label.c_str(), again.c_str(), &reread) == SSH_OK);
        FUZZ_ASSERT(ssh_key_cmp(entry->publickey, reread->publickey, SSH_KEY_CMP_PUBLIC) == 0);
        FUZZ_ASSERT(serialised(label, reread->publickey) == again);
        ssh_knownhosts_entry_free(reread);
        ssh_knownhosts_entry_free(entry);

        // A file of that line alone: the client's lookup of the POS finds it.
        static const std::string single = path + ".single";
        FILE *file = std::fopen(single.c_str(), "we");
        FUZZ_ASSERT(file && std::fprintf(file, "%s\n", again.c_str()) > 0
                    && std::fclose(file) == 0);
        FUZZ_ASSERT(lookUp(single) == SSH_KNOWN_HOSTS_OK);
    }
    return 0;
}
