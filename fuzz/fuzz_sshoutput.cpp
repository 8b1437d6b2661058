#include "fuzzinput.h"
#include "sshtunnel.h"

#include <QHostAddress>

#include <cstring>

// What the POS's address query prints, as the tunnel reads it: nothing past the limit is
// read, and an address taken is one IPv4 address in the one form every resolver reads alike.
// The same checks hold for any text given as the POS's host.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray output = fuzzBytes(data, size);
    const QString text = SshTunnel::clientOutputText(output);
    FUZZ_ASSERT(!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char(' '))
                && !text.contains(QChar(0)));
    FUZZ_ASSERT(text.size() <= SshTunnel::maxClientOutput);
    const QByteArray read = output.left(SshTunnel::maxClientOutput);
    FUZZ_ASSERT(SshTunnel::clientOutputText(read) == text);
    if (read.size() == SshTunnel::maxClientOutput)
        FUZZ_ASSERT(SshTunnel::clientOutputText(read + "\n10.0.0.1\n") == text);

    for (const QString &candidate : {text, QString::fromUtf8(output)}) {
        if (SshTunnel::isValidIPv4(candidate)) {
            QHostAddress address;
            FUZZ_ASSERT(address.setAddress(candidate));
            FUZZ_ASSERT(address.protocol() == QAbstractSocket::IPv4Protocol);
            FUZZ_ASSERT(address.toString() == candidate);
        }
        if (SshTunnel::isValidPosHost(candidate)) {
            // Nothing a command line, a shell or the resolver's shorthand (1.2.3) could
            // read as more than one host.
            for (const QChar c : candidate)
                FUZZ_ASSERT(
                    c.unicode() < 128
                    && (c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-')));
            FUZZ_ASSERT(!candidate.startsWith(QLatin1Char('-')));
            bool numeric = true;
            for (const QChar c : candidate)
                numeric = numeric && (c.isDigit() || c == QLatin1Char('.'));
            FUZZ_ASSERT(!numeric || SshTunnel::isValidIPv4(candidate));
        }
    }

    // Every address in dotted decimal is taken.
    if (size >= 4) {
        quint32 value = 0;
        std::memcpy(&value, data, 4);
        const QString canonical = QHostAddress(value).toString();
        FUZZ_ASSERT(SshTunnel::isValidIPv4(canonical));
        FUZZ_ASSERT(SshTunnel::clientOutputText(canonical.toUtf8() + '\n') == canonical);
    }
    return 0;
}
