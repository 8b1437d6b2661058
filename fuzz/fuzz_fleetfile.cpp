#include "fleetfile.h"
#include "fuzzinput.h"
#include "sshtunnel.h"

#include <QSet>

namespace {

bool sameEntry(const FleetEntry &a, const FleetEntry &b)
{
    return a.endpoint.kind == b.endpoint.kind && a.endpoint.host == b.endpoint.host
        && a.endpoint.port == b.endpoint.port && a.endpoint.posHostKey == b.endpoint.posHostKey
        && a.name == b.name && a.labels == b.labels;
}

// The entry as a fleet file line.
QString lineOf(const FleetEntry &entry)
{
    QString line = entry.endpoint.displayName();
    if (entry.name != entry.endpoint.displayName())
        line += QStringLiteral(" name=") + entry.name;
    if (!entry.endpoint.posHostKey.isEmpty())
        line += QStringLiteral(" hostkey=") + entry.endpoint.posHostKey;
    for (const auto &label : entry.labels)
        line += QLatin1Char(' ') + label.first + QLatin1Char('=') + label.second;
    return line;
}

} // namespace

// The fleet file of quorvan-cli fleet: every register it lists has a host the tool can reach,
// a port 1 to 65535, a name of its own and labels that are one word each; the file written
// back from the list names the same registers with the same names and labels.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    QList<FleetEntry> entries;
    QStringList warnings;
    QString error;
    if (!parseFleetFile(text, &entries, &warnings, &error)) {
        FUZZ_ASSERT(!error.isEmpty());
        return 0;
    }
    FUZZ_ASSERT(!entries.isEmpty());
    QSet<QString> names;
    QString written;
    for (const FleetEntry &entry : entries) {
        const KktEndpoint &endpoint = entry.endpoint;
        FUZZ_ASSERT(endpoint.kind == KktEndpoint::Tcp || endpoint.kind == KktEndpoint::Pos);
        FUZZ_ASSERT(endpoint.port >= 1 && endpoint.port <= 65535);
        FUZZ_ASSERT(SshTunnel::isValidPosHost(endpoint.host));
        FUZZ_ASSERT(endpoint.posPassword.isEmpty());
        FUZZ_ASSERT(!entry.name.isEmpty() && !names.contains(entry.name));
        names.insert(entry.name);
        for (const auto &label : entry.labels) {
            FUZZ_ASSERT(!label.first.isEmpty() && !label.second.isEmpty());
            FUZZ_ASSERT(!label.second.contains(QLatin1Char('#')));
            for (const QChar c : label.second)
                FUZZ_ASSERT(!c.isSpace());
        }
        written += lineOf(entry) + QLatin1Char('\n');
    }
    QList<FleetEntry> again;
    QStringList againWarnings;
    const bool reread = parseFleetFile(written, &again, &againWarnings, &error);
    if (!reread)
        std::fprintf(stderr, "%s\n", qPrintable(error));
    FUZZ_ASSERT(reread);
    FUZZ_ASSERT(againWarnings.isEmpty());
    FUZZ_ASSERT(again.size() == entries.size());
    for (int i = 0; i < entries.size(); ++i)
        FUZZ_ASSERT(sameEntry(again.at(i), entries.at(i)));
    return 0;
}
