#pragma once

#include <string>

// The arguments of ppp_connect: [-zm] -pw PASSWORD [-hostkey SHA256:...] USER@HOST [-P PORT]
// followed by either -L LPORT:HOST:RPORT -N or one remote command.
class CommandLine
{
public:
    // Fills the fields from argv; false with a one-line reason on a bad command line.
    bool parse(int argc, char **argv, std::string &error);

    // Replaces a password of "-" by the first line of standard input.
    bool readPasswordFromStdin(std::string &error);

    static std::string usage();

    bool machineMode = false;
    bool passwordGiven = false;
    std::string password;
    std::string user;
    std::string host;
    int port = 22;
    std::string acceptedHostKey; // -hostkey: the fingerprint to trust when the host is new
    bool forward = false;
    int localPort = 0;
    std::string forwardHost;
    int forwardPort = 0;
    bool noCommand = false;
    std::string command;
};
