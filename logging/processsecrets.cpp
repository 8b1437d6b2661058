#include "processsecrets.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

extern char **environ;

namespace {

// The addresses of the environment block the process started with: fields 50 and 51 of
// /proc/self/stat, counted after the command name, which may hold blanks and parentheses.
bool initialEnvironmentBlock(uintptr_t &start, uintptr_t &end)
{
    std::ifstream file("/proc/self/stat");
    std::string line;
    if (!std::getline(file, line))
        return false;
    const size_t name = line.rfind(')');
    if (name == std::string::npos)
        return false;
    // The field after the name is the third; the block's start is the 50th.
    std::istringstream fields(line.substr(name + 1));
    std::string field;
    unsigned long long values[2] = {};
    for (int number = 3; fields >> field && number <= 51; ++number) {
        if (number >= 50)
            values[number - 50] = std::strtoull(field.c_str(), nullptr, 10);
    }
    if (values[0] == 0 || values[1] <= values[0])
        return false;
    start = uintptr_t(values[0]);
    end = uintptr_t(values[1]);
    return true;
}

// Overwrites the bytes so that the compiler cannot drop the stores as dead.
void overwrite(char *text, size_t room)
{
    volatile char *byte = text;
    for (size_t i = 0; i < room && byte[i] != '\0'; ++i)
        byte[i] = '\0';
}

} // namespace

std::string takeSecretFromEnvironment(const char *name)
{
    const size_t nameLength = std::strlen(name);
    std::string value;
    bool found = false;
    // Every entry of that name: a crafted environment may hold it more than once.
    std::vector<char *> entries;
    for (char **entry = environ; entry && *entry; ++entry) {
        if (std::strncmp(*entry, name, nameLength) == 0 && (*entry)[nameLength] == '=') {
            if (!found)
                value = *entry + nameLength + 1;
            found = true;
            entries.push_back(*entry);
        }
    }
    if (!found)
        return value;
    ::unsetenv(name);

    // Entries that setenv made live elsewhere and are the C library's own; only those in the
    // original block are overwritten.
    uintptr_t start = 0;
    uintptr_t end = 0;
    if (!initialEnvironmentBlock(start, end))
        return value;
    for (char *entry : entries) {
        const uintptr_t address = uintptr_t(entry);
        if (address < start || address >= end)
            continue;
        overwrite(entry, size_t(end - address));
    }
    return value;
}

bool makeProcessUndumpable()
{
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
}
