#include "processsecrets.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

extern char **environ;

namespace {

// The addresses of the environment block the process started with: fields 50 and 51 of
// /proc/self/stat, counted after the command name, which may hold blanks and parentheses.
bool initialEnvironmentBlock(uintptr_t &start, uintptr_t &end)
{
    FILE *file = std::fopen("/proc/self/stat", "re");
    if (!file)
        return false;
    char line[4096];
    const size_t length = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    line[length] = '\0';
    const char *field = std::strrchr(line, ')');
    if (!field)
        return false;
    // The field after the name is the third; the block's start is the 50th.
    unsigned long long values[2] = {};
    int number = 2;
    for (const char *p = field + 1; *p != '\0'; ++p) {
        if (*p != ' ')
            continue;
        ++number;
        if (number == 50 || number == 51)
            values[number - 50] = std::strtoull(p + 1, nullptr, 10);
    }
    if (number < 51 || values[0] == 0 || values[1] <= values[0])
        return false;
    start = uintptr_t(values[0]);
    end = uintptr_t(values[1]);
    return true;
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
        const size_t room = size_t(end - address);
        ::explicit_bzero(entry, ::strnlen(entry, room));
    }
    return value;
}

bool makeProcessUndumpable()
{
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
}
