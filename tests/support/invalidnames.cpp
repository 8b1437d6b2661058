/*
 * Takes over name lookups for the whole test process: a node that passes the check gets its error
 * here and is counted, while the rest goes to the next definition. The counter is atomic because
 * lookups may run on worker threads.
 */
#include "invalidnames.h"

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <netdb.h>
#include <strings.h>

namespace {

std::atomic<int> g_lookups {0};

bool isInvalidName(const char *name)
{
    if (name == nullptr)
        return false;
    std::size_t size = std::strlen(name);
    // One closing dot is left out, so "kkt.invalid." matches like "kkt.invalid".
    if (size > 0 && name[size - 1] == '.')
        --size;
    static const char kSuffix[] = "invalid";
    const std::size_t suffix = sizeof kSuffix - 1;
    if (size < suffix || strncasecmp(name + size - suffix, kSuffix, suffix) != 0)
        return false;
    // The suffix has to be a whole label: in "kkt.invalid" (11 characters) name[3] is a dot, in
    // "notinvalid" (10) name[2] is 't' and the name is passed on.
    return size == suffix || name[size - suffix - 1] == '.';
}

using GetAddrInfo = int (*)(const char *, const char *, const addrinfo *, addrinfo **);

} // namespace

int invalidNameLookups()
{
    return g_lookups.load();
}

// The executable's definition comes before the C library's for every library of the process.
extern "C" int getaddrinfo(const char *node, const char *service, const addrinfo *hints,
                           addrinfo **result)
{
    if (isInvalidName(node)) {
        ++g_lookups;
        *result = nullptr;
        return EAI_NONAME;
    }
    // RTLD_NEXT skips this definition; a default lookup would find it again and recurse without
    // end.
    static const auto next = reinterpret_cast<GetAddrInfo>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (next == nullptr)
        return EAI_SYSTEM;
    return next(node, service, hints, result);
}
