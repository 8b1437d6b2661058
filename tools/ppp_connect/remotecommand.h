#pragma once

#include <libssh/libssh.h>

#include <string>

// Runs one command on the server, copying its output and error streams to
// ours as they arrive; the remote side gets an empty standard input.
class RemoteCommand
{
public:
    explicit RemoteCommand(ssh_session session);
    ~RemoteCommand();
    RemoteCommand(const RemoteCommand &) = delete;
    RemoteCommand &operator=(const RemoteCommand &) = delete;

    // The remote exit status (0-255), or -1 with error set on our own failure.
    int run(const std::string &command, std::string &error);

private:
    ssh_session m_session;
    ssh_channel m_channel = nullptr;
    ssh_event m_event = nullptr;
};
