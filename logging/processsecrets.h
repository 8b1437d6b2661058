#pragma once

#include <string>

// What a program holding a password does so that no other process reads it: plain C++, also
// built into ppp_connect.

// Removes the variable from the environment and overwrites its text in the environment
// block that the kernel reports to other processes (/proc/PID/environ), which unsetenv
// leaves as it was. Returns the variable's value, empty when it was not set.
std::string takeSecretFromEnvironment(const char *name);

// Turns core dumps off and keeps other users' processes from attaching (PR_SET_DUMPABLE 0);
// true when the kernel reports the process non-dumpable afterwards.
bool makeProcessUndumpable();
