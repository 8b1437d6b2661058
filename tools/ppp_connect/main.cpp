// ppp_connect: the SSH client that Quorvan runs to reach a POS terminal.
// Exit status: the remote command's status, or 255 on the client's own failure.

#include "commandline.h"
#include "portforwarder.h"
#include "processsecrets.h"
#include "remotecommand.h"
#include "sshconnection.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int failureExitCode = 255;

int fail(const std::string &message)
{
    std::fprintf(stderr, "ppp_connect: %s\n", message.c_str());
    return failureExitCode;
}

// The client ends with the program that started it, however that ends, so that no
// logged-in session or forwarded port outlives it. QUORVAN_PARENT_PID names the parent
// when it may have ended before this runs; otherwise the parent seen at start counts.
bool endWithParent(std::string &error)
{
    pid_t parent = ::getppid();
    if (const char *named = std::getenv("QUORVAN_PARENT_PID"))
        parent = static_cast<pid_t>(std::atol(named));
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) {
        error = "cannot tie the client to its parent";
        return false;
    }
    if (::getppid() != parent) {
        error = "the parent process has ended";
        return false;
    }
    return true;
}

// A password given on the command line is overwritten there, so that /proc/PID/cmdline no
// longer shows it once the client runs ("-pw -" keeps it off the command line altogether).
void hideCommandLinePassword(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-pw") == 0 && std::strcmp(argv[i + 1], "-") != 0)
            std::memset(argv[i + 1], '*', std::strlen(argv[i + 1]));
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Before anything holds the password (the command line's copy, the line on standard
    // input): a core dump or another process of this user could otherwise read it.
    if (!makeProcessUndumpable())
        return fail("cannot keep the password out of a core dump (PR_SET_DUMPABLE)");
    // Whatever the client creates (the known-hosts file and its folder) is the user's only.
    ::umask(077);
    std::signal(SIGPIPE, SIG_IGN);
    std::string parentError;
    if (!endWithParent(parentError))
        return fail(parentError);

    CommandLine options;
    std::string error;
    if (!options.parse(argc, argv, error))
        return fail(error + "\n" + CommandLine::usage());
    hideCommandLinePassword(argc, argv);
    if (!options.readPasswordFromStdin(error))
        return fail(error);

    PortForwarder forwarder(options.forwardHost, options.forwardPort);
    if (options.forward && !forwarder.listen(options.localPort, error))
        return fail(error);

    SshConnection connection;
    connection.setMachineMode(options.machineMode);
    connection.setAcceptedHostKey(options.acceptedHostKey);
    if (!connection.open(options.user, options.host, options.port, options.password, error))
        return fail(error);

    if (options.forward) {
        forwarder.run(connection.session(), error);
        return fail(error);
    }

    RemoteCommand command(connection.session());
    const int status = command.run(options.command, error);
    return status < 0 ? fail(error) : status;
}
