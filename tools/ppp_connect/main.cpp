// ppp_connect: the SSH client that Quorvan runs to reach a POS terminal.
// Exit status: the remote command's status, or 255 on the client's own failure.

#include "commandline.h"
#include "portforwarder.h"
#include "remotecommand.h"
#include "sshconnection.h"

#include <csignal>
#include <cstdio>
#include <string>

namespace {

const int failureExitCode = 255;

int fail(const std::string &message)
{
    std::fprintf(stderr, "ppp_connect: %s\n", message.c_str());
    return failureExitCode;
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);

    CommandLine options;
    std::string error;
    if (!options.parse(argc, argv, error))
        return fail(error + "\n" + CommandLine::usage());
    if (!options.readPasswordFromStdin(error))
        return fail(error);

    PortForwarder forwarder(options.forwardHost, options.forwardPort);
    if (options.forward && !forwarder.listen(options.localPort, error))
        return fail(error);

    SshConnection connection;
    connection.setMachineMode(options.machineMode);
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
