/*
 * Runs one command over an SSH channel and returns its exit status. run() opens the channel,
 * starts the command, ends its input and then loops: it reads both streams without blocking,
 * passes the bytes to writeAll() and sleeps in ssh_event_dopoll() when a round brought nothing.
 * Channel and event are members, so the destructor releases them after an early return too; it
 * uses the session, which must therefore outlive the object.
 */
#include "remotecommand.h"

#include <cerrno>
#include <unistd.h>

namespace {

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        // write() may take only part of the data, so the rest is offered again.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

RemoteCommand::RemoteCommand(ssh_session session)
    : m_session(session)
{
}

RemoteCommand::~RemoteCommand()
{
    if (m_event) {
        ssh_event_remove_session(m_event, m_session);
        ssh_event_free(m_event);
    }
    if (m_channel) {
        ssh_channel_close(m_channel);
        ssh_channel_free(m_channel);
    }
}

int RemoteCommand::run(const std::string &command, std::string &error)
{
    m_channel = ssh_channel_new(m_session);
    if (!m_channel || ssh_channel_open_session(m_channel) != SSH_OK
        || ssh_channel_request_exec(m_channel, command.c_str()) != SSH_OK) {
        error = std::string("cannot run the remote command: ") + ssh_get_error(m_session);
        return -1;
    }
    ssh_channel_send_eof(m_channel);

    m_event = ssh_event_new();
    if (!m_event || ssh_event_add_session(m_event, m_session) != SSH_OK) {
        error = "cannot watch the SSH connection";
        return -1;
    }

    // Both streams share the channel window, so both are drained every round.
    char buffer[32768];
    for (;;) {
        bool progress = false;
        for (int isStderr = 0; isStderr <= 1; ++isStderr) {
            const int n = ssh_channel_read_nonblocking(m_channel, buffer, sizeof buffer, isStderr);
            if (n == SSH_ERROR) {
                error = std::string("connection lost: ") + ssh_get_error(m_session);
                return -1;
            }
            if (n > 0) {
                progress = true;
                if (!writeAll(isStderr ? STDERR_FILENO : STDOUT_FILENO, buffer,
                              static_cast<size_t>(n))) {
                    error = "cannot write the remote output";
                    return -1;
                }
            }
        }
        // The end is judged only after a round without bytes; otherwise output still waiting in
        // the channel could be lost.
        if (progress)
            continue;
        if (ssh_channel_is_eof(m_channel) || ssh_channel_is_closed(m_channel))
            break;
        if (!ssh_is_connected(m_session)) {
            error = "connection closed by the server";
            return -1;
        }
        if (ssh_event_dopoll(m_event, 1000) == SSH_ERROR) {
            error = std::string("connection lost: ") + ssh_get_error(m_session);
            return -1;
        }
    }

    const int status = ssh_channel_get_exit_status(m_channel);
    // A command ended by a signal, for example, sends no exit status.
    if (status < 0) {
        error = "the remote command ended without an exit status";
        return -1;
    }
    // Keeps the result within 0-255, so that a negative value means a failure of the client
    // itself.
    return status & 0xff;
}
