#pragma once

#include <QString>

// The POS password of QUORVAN_POS_PASSWORD, taken out of the environment, and out of what
// the kernel shows of it to other processes, at the first call: before anything can start a
// child process.
QString environmentPosPassword();

// Called once the program holds a password: no core dump may show it. False, with a line on
// stderr, when the kernel does not make the process non-dumpable.
bool keepOutOfCoreDumps();
