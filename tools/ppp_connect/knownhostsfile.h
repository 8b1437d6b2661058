#pragma once

#include <string>

// The client's known-hosts file before libssh reads it: the user's own regular file, open to
// nobody else, and small enough to read whole.
namespace knownhosts {

// Larger than the keys of thousands of POS terminals.
const long long maxFileSize = 1024 * 1024;

enum class FileState {
    Missing, // none yet: the first trusted key creates it, owner-only
    Ready,
    Tightened, // it was open to others for reading; now it is owner-only
    Refused,
};

// message: why it was refused, or what was tightened.
FileState checkFile(const std::string &path, std::string &message);

// How the file names a host: "host" on port 22, "[host]:port" on any other.
std::string hostLabel(const std::string &host, int port);

} // namespace knownhosts
