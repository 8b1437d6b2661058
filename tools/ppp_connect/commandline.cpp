#include "commandline.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Longer than any password a POS takes; a line past it is refused rather than read on.
const size_t maxPasswordLength = 1024;

// The limit of five digits keeps atoi far from overflow, and the digit check rules out signs and
// spaces. "70000" passes both and fails on the range. The output is written only on success.
bool parsePort(const std::string &text, int &port)
{
    if (text.empty() || text.size() > 5)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    const int value = std::atoi(text.c_str());
    if (value < 1 || value > 65535)
        return false;
    port = value;
    return true;
}

} // namespace

std::string CommandLine::usage()
{
    return "usage: ppp_connect [-zm] -pw PASSWORD|- [-hostkey SHA256:...] USER@HOST [-P PORT] "
           "(-L LPORT:HOST:RPORT -N | COMMAND)";
}

bool CommandLine::parse(int argc, char **argv, std::string &error)
{
    bool hostSeen = false;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        // Options may stand before or after USER@HOST, but from the first plain word after it
        // everything belongs to the command, dashes included: in "u@h -P 22 ls -l" the command is
        // "ls -l".
        if (hostSeen && (arg.empty() || arg[0] != '-'))
            break; // the remote command starts here
        if (arg == "-zm") {
            machineMode = true;
        } else if (arg == "-N") {
            noCommand = true;
        } else if (arg == "-pw" || arg == "-P" || arg == "-L" || arg == "-hostkey") {
            if (i + 1 >= argc) {
                error = "option " + arg + " needs a value";
                return false;
            }
            // The value is taken whatever it begins with, which is what lets "-pw -" through.
            const std::string value = argv[++i];
            if (arg == "-pw") {
                password = value;
                passwordGiven = true;
            } else if (arg == "-hostkey") {
                if (value.compare(0, 7, "SHA256:") != 0 || value.size() == 7) {
                    error = "bad host key fingerprint \"" + value + "\", expected SHA256:...";
                    return false;
                }
                acceptedHostKey = value;
            } else if (arg == "-P") {
                if (!parsePort(value, port)) {
                    error = "bad port \"" + value + "\"";
                    return false;
                }
            } else {
                if (forward) {
                    error = "only one -L forward is supported";
                    return false;
                }
                // Splitting at the first and last colon leaves any others to the host.
                // "8080:db:5432" has them at 4 and 7, giving host "db"; "8080:::1:22" gives "::1".
                // A single colon or an empty host is refused.
                const auto first = value.find(':');
                const auto last = value.rfind(':');
                if (first == std::string::npos || first == last
                    || !parsePort(value.substr(0, first), localPort)
                    || !parsePort(value.substr(last + 1), forwardPort) || last == first + 1) {
                    error = "bad forward \"" + value + "\", expected LPORT:HOST:RPORT";
                    return false;
                }
                forwardHost = value.substr(first + 1, last - first - 1);
                forward = true;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else {
            // The last @ separates the two parts, so a user name may contain one: "a@b@c" is user
            // "a@b" on host "c".
            const auto at = arg.rfind('@');
            if (at == std::string::npos || at == 0 || at + 1 == arg.size()) {
                error = "expected USER@HOST, got \"" + arg + "\"";
                return false;
            }
            user = arg.substr(0, at);
            host = arg.substr(at + 1);
            hostSeen = true;
        }
    }
    // The words are joined by single spaces, so the quoting that grouped them in the local shell
    // is gone from the resulting string.
    for (; i < argc; ++i) {
        if (!command.empty())
            command += ' ';
        command += argv[i];
    }

    if (!hostSeen) {
        error = "no USER@HOST given";
        return false;
    }
    if (!passwordGiven) {
        error = "no password given (-pw)";
        return false;
    }
    if (forward != noCommand) {
        error = forward ? "-L needs -N" : "-N needs -L";
        return false;
    }
    // The two sides are equal in exactly the wrong cases: -N together with a command, or neither
    // of them.
    if (noCommand == !command.empty()) {
        error = noCommand ? "-N takes no remote command" : "no remote command given";
        return false;
    }
    return true;
}

bool CommandLine::readPasswordFromStdin(std::string &error)
{
    if (password != "-")
        return true;
    // Byte by byte so that nothing after the first line is consumed.
    std::string line;
    for (;;) {
        char c;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = "cannot read the password from standard input";
            return false;
        }
        if (n == 0 && line.empty()) {
            error = "no password on standard input";
            return false;
        }
        if (n == 0 || c == '\n')
            break;
        if (line.size() == maxPasswordLength) {
            error = "the password on standard input is longer than "
                + std::to_string(maxPasswordLength) + " bytes";
            return false;
        }
        line += c;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    password = line;
    return true;
}
