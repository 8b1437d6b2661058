#include "fuzzinput.h"
#include "sshtunnel.h"

#include <QCryptographicHash>
#include <QRegularExpression>

// The SSH client's error output as the window and the CLI read it: one printable line,
// nothing but the last bytes read, and an unknown host key taken from the client's own
// refusal only, in the form that --pos-hostkey and the fleet file's hostkey= accept.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray errors = fuzzBytes(data, size);
    const SshTunnel::ClientFailure failure = SshTunnel::clientFailure(errors);
    const QString &reason = failure.reason;
    FUZZ_ASSERT(reason == reason.trimmed());
    for (const QChar c : reason) {
        FUZZ_ASSERT(c != QLatin1Char('\n') && c.category() != QChar::Other_Control
                    && c.category() != QChar::Other_Format && c.category() != QChar::Separator_Line
                    && c.category() != QChar::Separator_Paragraph && !c.isSurrogate());
    }
    const QByteArray read = errors.right(SshTunnel::maxClientOutput);
    FUZZ_ASSERT(reason.isEmpty()
                == QString::fromUtf8(read.constData(), read.size()).trimmed().isEmpty());
    FUZZ_ASSERT(reason.size() <= SshTunnel::maxClientOutput);
    if (read.size() == SshTunnel::maxClientOutput) {
        const SshTunnel::ClientFailure earlier = SshTunnel::clientFailure(
            "ppp_connect: host key for pos is not known: ssh-ed25519 SHA256:AAAA; check it\n"
            + errors);
        FUZZ_ASSERT(earlier.reason == reason && earlier.unknownHostKey == failure.unknownHostKey);
    }

    static const QRegularExpression fingerprint(QStringLiteral("^SHA256:[A-Za-z0-9+/]+=*\\z"));
    if (!failure.unknownHostKey.isEmpty()) {
        FUZZ_ASSERT(fingerprint.match(failure.unknownHostKey).hasMatch());
        FUZZ_ASSERT(reason.startsWith(QLatin1String("ppp_connect: host key for ")));
    }

    // The client's refusal, as it prints it, after anything: its key is the one found.
    const QByteArray key = "SHA256:"
        + QCryptographicHash::hash(errors, QCryptographicHash::Sha256)
              .toBase64(QByteArray::OmitTrailingEquals);
    const QByteArray refusal = "ppp_connect: host key for [127.0.0.1]:2222 is not known: "
                               "ssh-ed25519 "
        + key + "; check it and pass -hostkey with its fingerprint to trust it";
    const SshTunnel::ClientFailure refused
        = SshTunnel::clientFailure(errors + '\n' + refusal + "\r\n\n");
    FUZZ_ASSERT(refused.unknownHostKey == QString::fromLatin1(key));
    FUZZ_ASSERT(refused.reason == QString::fromLatin1(refusal));
    return 0;
}
