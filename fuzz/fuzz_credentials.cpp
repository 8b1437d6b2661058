#include "fleetfile.h"
#include "fuzzinput.h"
#include "sshtunnel.h"
#include "strictutf8.h"

#include <QFile>

namespace {

// A line of the file as the harness reads it: trimmed, split at ASCII blanks into the host,
// the user and the rest of the line.
struct Line
{
    int number = 0;
    QString host;
    QString user;
    QString rest;
    int restStart = -1; // in the trimmed line, -1 without a third word
};

bool isAsciiBlank(QChar c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The lines that are neither empty nor comments, and each line's trimmed text.
QList<Line> dataLines(const QByteArray &bytes, QStringList *trimmed)
{
    QList<Line> lines;
    const QList<QByteArray> raw = bytes.split('\n');
    for (int n = 0; n < raw.size(); ++n) {
        const QString text = QString::fromUtf8(raw[n].constData(), raw[n].size()).trimmed();
        *trimmed << text;
        if (text.isEmpty() || text.startsWith('#'))
            continue;
        Line line;
        line.number = n + 1;
        int i = 0;
        const auto word = [&] {
            const int start = i;
            while (i < text.size() && !isAsciiBlank(text[i]))
                ++i;
            const QString result = text.mid(start, i - start);
            while (i < text.size() && isAsciiBlank(text[i]))
                ++i;
            return result;
        };
        line.host = word();
        line.user = word();
        if (i < text.size()) {
            line.restStart = i;
            line.rest = text.mid(i);
        }
        lines << line;
    }
    return lines;
}

bool read(const QByteArray &bytes, QList<PosCredential> *credentials, QString *error)
{
    const QString path = fuzzScratchDir() + QStringLiteral("/credentials");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(bytes) != bytes.size())
        std::abort();
    file.close();
    return readCredentialsFile(path, credentials, error);
}

} // namespace

// The credentials file of quorvan-cli fleet: every line read gives a valid host, port and user
// and the rest of the line as its password; only UTF-8 text is taken; a refusal names a line of
// the file and never depends on a password, so it cannot show one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    QStringList trimmed;
    const QList<Line> lines = dataLines(bytes, &trimmed);
    QList<PosCredential> credentials;
    QString error;
    const bool ok = read(bytes, &credentials, &error);
    const QString prefix = fuzzScratchDir() + QStringLiteral("/credentials: line ");

    if (ok) {
        FUZZ_ASSERT(error.isEmpty());
        FUZZ_ASSERT(isStrictUtf8(bytes));
        FUZZ_ASSERT(credentials.size() == lines.size());
        for (int k = 0; k < lines.size(); ++k) {
            const PosCredential &credential = credentials[k];
            const Line &line = lines[k];
            FUZZ_ASSERT(SshTunnel::isValidPosHost(credential.host));
            FUZZ_ASSERT(credential.port >= 1 && credential.port <= 65535);
            FUZZ_ASSERT(SshTunnel::isValidPosUser(credential.user));
            FUZZ_ASSERT(credential.user == line.user);
            FUZZ_ASSERT(!credential.password.isEmpty() && credential.password == line.rest);
            // HOST or HOST:PORT, the port in digits.
            FUZZ_ASSERT(line.host.startsWith(credential.host));
            const QString port = line.host.mid(credential.host.size());
            if (port.isEmpty()) {
                FUZZ_ASSERT(credential.port == 22);
            } else {
                FUZZ_ASSERT(port.startsWith(':') && port.size() > 1);
                for (const QChar c : port.mid(1))
                    FUZZ_ASSERT(c >= '0' && c <= '9');
                FUZZ_ASSERT(port.mid(1).toInt() == credential.port);
            }
        }
        return 0;
    }

    FUZZ_ASSERT(error.startsWith(prefix));
    const int number = error.mid(prefix.size()).section(':', 0, 0).toInt();
    FUZZ_ASSERT(number >= 1 && number <= trimmed.size());
    if (!isStrictUtf8(bytes))
        return 0;
    // Every password replaced by as many x: the same refusal, word for word.
    QStringList replaced = trimmed;
    for (const Line &line : lines) {
        if (line.restStart >= 0)
            replaced[line.number - 1]
                = trimmed[line.number - 1].left(line.restStart) + QString(line.rest.size(), 'x');
    }
    QList<PosCredential> again;
    QString againError;
    FUZZ_ASSERT(!read(replaced.join('\n').toUtf8(), &again, &againError));
    FUZZ_ASSERT(againError == error);
    return 0;
}
