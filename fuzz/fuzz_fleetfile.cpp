#include "fleet.h"
#include "fuzzinput.h"
#include "sshtunnel.h"

namespace {

bool sameEndpoint(const KktEndpoint &a, const KktEndpoint &b)
{
    return a.kind == b.kind && a.host == b.host && a.port == b.port && a.posUser == b.posUser
        && a.posHostKey == b.posHostKey;
}

} // namespace

// The fleet file of quorvan-cli fleet: every register it lists has a host the tool can reach
// and a port 1 to 65535, and the file written back from the list names the same registers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    QList<KktEndpoint> endpoints;
    QString error;
    if (!parseFleetFile(text, &endpoints, &error)) {
        FUZZ_ASSERT(!error.isEmpty());
        return 0;
    }
    FUZZ_ASSERT(!endpoints.isEmpty());
    QString written;
    for (const KktEndpoint &endpoint : endpoints) {
        FUZZ_ASSERT(endpoint.kind == KktEndpoint::Tcp || endpoint.kind == KktEndpoint::Pos);
        FUZZ_ASSERT(endpoint.port >= 1 && endpoint.port <= 65535);
        FUZZ_ASSERT(!endpoint.host.isEmpty());
        FUZZ_ASSERT(!endpoint.host.contains(QLatin1Char('#')) && !endpoint.host.contains(QLatin1Char('\n')));
        if (endpoint.kind == KktEndpoint::Pos)
            FUZZ_ASSERT(SshTunnel::isValidPosHost(endpoint.host));
        written += endpoint.displayName() + QLatin1Char('\n');
    }
    QList<KktEndpoint> again;
    const bool reread = parseFleetFile(written, &again, &error);
    if (!reread)
        std::fprintf(stderr, "%s\n", qPrintable(error));
    FUZZ_ASSERT(reread);
    FUZZ_ASSERT(again.size() == endpoints.size());
    for (int i = 0; i < endpoints.size(); ++i)
        FUZZ_ASSERT(sameEndpoint(again.at(i), endpoints.at(i)));
    return 0;
}
