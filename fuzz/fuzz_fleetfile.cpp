#include "fleetfile.h"
#include "fuzzinput.h"
#include "sshtunnel.h"
#include "strictutf8.h"

#include <QSet>

namespace {

bool sameEntry(const FleetEntry &a, const FleetEntry &b)
{
    return a.endpoint.kind == b.endpoint.kind && a.endpoint.host == b.endpoint.host
        && a.endpoint.port == b.endpoint.port && a.endpoint.posHostKey == b.endpoint.posHostKey
        && a.name == b.name && a.labels == b.labels;
}

// No blank, no control or format character: what the table and the metrics show is one word.
bool isOneVisibleWord(const QString &text)
{
    for (const uint c : text.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (QChar::isSpace(c) || category == QChar::Other_Control || category == QChar::Other_Format
            || category == QChar::Separator_Space || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            return false;
    }
    return true;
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

// The fleet file of quorvan-cli fleet: only UTF-8 text is taken; every register it lists has a
// host the tool can reach, a port 1 to 65535, a name of its own, and a name and labels that are
// one visible word each; the file written back from the list names the same registers with the
// same names and labels.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = fuzzBytes(data, size);
    QList<FleetEntry> entries;
    QStringList warnings;
    QString error;
    if (!parseFleetFile(text, &entries, &warnings, &error)) {
        FUZZ_ASSERT(!error.isEmpty());
        return 0;
    }
    FUZZ_ASSERT(!entries.isEmpty());
    // Only UTF-8 text is taken.
    FUZZ_ASSERT(isStrictUtf8(text));
    QSet<QString> names;
    QString written;
    for (const FleetEntry &entry : entries) {
        const KktEndpoint &endpoint = entry.endpoint;
        FUZZ_ASSERT(endpoint.kind == KktEndpoint::Tcp || endpoint.kind == KktEndpoint::Pos);
        FUZZ_ASSERT(endpoint.port >= 1 && endpoint.port <= 65535);
        FUZZ_ASSERT(SshTunnel::isValidPosHost(endpoint.host));
        FUZZ_ASSERT(endpoint.posPassword.isEmpty());
        FUZZ_ASSERT(!entry.name.isEmpty() && !names.contains(entry.name));
        FUZZ_ASSERT(isOneVisibleWord(entry.name));
        names.insert(entry.name);
        for (const auto &label : entry.labels) {
            FUZZ_ASSERT(!label.first.isEmpty() && !label.second.isEmpty());
            FUZZ_ASSERT(!label.second.contains(QLatin1Char('#')));
            FUZZ_ASSERT(isOneVisibleWord(label.second));
        }
        written += lineOf(entry) + QLatin1Char('\n');
    }
    QList<FleetEntry> again;
    QStringList againWarnings;
    const bool reread = parseFleetFile(written.toUtf8(), &again, &againWarnings, &error);
    if (!reread)
        std::fprintf(stderr, "%s\n", qPrintable(error));
    FUZZ_ASSERT(reread);
    FUZZ_ASSERT(againWarnings.isEmpty());
    FUZZ_ASSERT(again.size() == entries.size());
    for (int i = 0; i < entries.size(); ++i)
        FUZZ_ASSERT(sameEntry(again.at(i), entries.at(i)));
    return 0;
}
