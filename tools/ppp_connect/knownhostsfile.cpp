#include "knownhostsfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace knownhosts {

namespace {

std::string modeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

} // namespace

FileState checkFile(const std::string &path, std::string &message)
{
    message.clear();
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return FileState::Missing;
        message = "cannot read the known hosts file " + path + ": " + std::strerror(errno);
        return FileState::Refused;
    }
    if (!S_ISREG(info.st_mode)) {
        message = "the known hosts file " + path + " is not a regular file";
        return FileState::Refused;
    }
    // Keys that someone else could have written are not trusted, and making the file
    // owner-only now would not make them trustworthy.
    if (info.st_uid != ::geteuid()) {
        message = "the known hosts file " + path + " belongs to another user (uid "
            + std::to_string(info.st_uid) + "), so its host keys cannot be trusted";
        return FileState::Refused;
    }
    if (info.st_mode & S_IWOTH) {
        message = "the known hosts file " + path + " is writable by every user (mode "
            + modeText(info.st_mode)
            + "), so its host keys cannot be trusted: check them, then chmod 600 " + path;
        return FileState::Refused;
    }
    if (info.st_size > maxFileSize) {
        message = "the known hosts file " + path + " is larger than " + std::to_string(maxFileSize)
            + " bytes";
        return FileState::Refused;
    }
    // Earlier versions created it with the user's umask (0644, 0664 with a private group).
    const mode_t wanted = info.st_mode & 0600;
    if ((info.st_mode & 07777) == wanted)
        return FileState::Ready;
    if (::chmod(path.c_str(), wanted) != 0) {
        message
            = "cannot make the known hosts file " + path + " owner-only: " + std::strerror(errno);
        return FileState::Refused;
    }
    message = "made the known hosts file " + path + " owner-only (mode " + modeText(info.st_mode)
        + " -> " + modeText(wanted) + ")";
    return FileState::Tightened;
}

std::string hostLabel(const std::string &host, int port)
{
    return port == 22 ? host : "[" + host + "]:" + std::to_string(port);
}

} // namespace knownhosts
