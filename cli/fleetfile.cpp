/*
 * Turns the text of fleet files and credentials files into lists of FleetEntry and PosCredential,
 * line by line, and stops at the first line it refuses. A fleet file takes two calls:
 * readFleetFile fetches the bytes, then parseFleetFile cleans each line, has parseEntry split it
 * into a connection and its KEY=VALUE words, and looks for repeats across lines.
 * readCredentialsFile does both steps itself, with a check of the file's mode before the read.
 * Failures return false with errorText set; entries found before the bad line stay in the caller's
 * list, so the list counts only after true.
 */
#include "fleetfile.h"

#include "argumenttext.h"
#include "sshtunnel.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QRegularExpression &labelNamePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z_][a-zA-Z0-9_]*\\z"));
    return pattern;
}

const QRegularExpression &fingerprintPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^SHA256:[A-Za-z0-9+/]+=*\\z"));
    return pattern;
}

// Labels the metrics set themselves, or that Prometheus gives every scraped series.
const QSet<QString> &reservedLabels()
{
    static const QSet<QString> names = {"job",
                                        "instance",
                                        "flag",
                                        "connection",
                                        "kkt_factory_number",
                                        "fn_factory_number",
                                        "kkt_firmware",
                                        "fn_firmware",
                                        "ofd_host",
                                        "ofd_port",
                                        "ofd_inn"};
    return names;
}

bool isSecretKey(const QString &key)
{
    static const QSet<QString> names = {"password", "passwd", "pass", "secret", "user"};
    return names.contains(key.toLower());
}

// Any blank but the space and the tab, and control and format characters: on the screen they
// split, join or hide words that the reader would take otherwise.
bool isForbiddenCharacter(uint c)
{
    // These two must leave first: isSpace() is true for both, and the tab is also a control
    // character.
    if (c == ' ' || c == '\t')
        return false;
    if (QChar::isSpace(c))
        return true;
    // Catches what isSpace() lets through, such as the zero-width space U+200B or the
    // right-to-left override U+202E, both format characters.
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// The line as text, or false when its bytes are not UTF-8.
bool decodeLine(const QByteArray &bytes, QString *text)
{
    *text = QString::fromUtf8(bytes.constData(), bytes.size());
    // Bytes that are not UTF-8 come back as U+FFFD, so they do not encode to themselves.
    return text->toUtf8() == bytes;
}

QString forbiddenCharacterText(uint c)
{
    return QStringLiteral("U+%1 is a blank or control character; only spaces and tabs may "
                          "separate the words")
        .arg(QString::number(c, 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

// The bytes of a file of at most limit bytes; a regular file is measured before it is read.
bool readLimited(QFile &file, const QString &path, qint64 limit, const QString &what,
                 QByteArray *bytes, QString *errorText)
{
    const auto tooLarge = [&] {
        *errorText = QStringLiteral("%1 is larger than the %2 MiB a %3 may hold")
                         .arg(path)
                         .arg(limit / (1024 * 1024))
                         .arg(what);
        return false;
    };
    if (!file.isSequential() && file.size() > limit)
        return tooLarge();
    bytes->clear();
    // Reads up to one byte past the limit: with a limit of 2097152 a file of exactly that size
    // passes, while byte 2097153 ends the loop and proves the file too large. This also covers a
    // pipe, which cannot be measured beforehand, and a file that grew after it was measured.
    while (bytes->size() <= limit) {
        const QByteArray chunk = file.read(limit + 1 - bytes->size());
        if (chunk.isEmpty())
            break;
        bytes->append(chunk);
    }
    // read() returns nothing both at the end of the file and on an error, so only error() tells a
    // complete file from a broken read.
    if (file.error() != QFileDevice::NoError) {
        *errorText = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    return bytes->size() <= limit || tooLarge();
}

// Needs a line with at least one word, since words.first() is taken unchecked; parseFleetFile
// skips blank lines before it calls. The connection is settled first, because the meaning of
// speed= and hostkey= depends on its kind. After false the entry may be half filled and must be
// dropped.
bool parseEntry(const QString &line, FleetEntry *entry, QString *errorText, bool serialLines)
{
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    const QStringList words = line.split(blanks, Qt::SkipEmptyParts);
    const QString connection = words.first();
    // Without a colon this is -1 and left(-1) gives the whole word, so a bare "tcp" would pass for
    // a scheme; hence the tests of colon below.
    const int colon = connection.indexOf(QLatin1Char(':'));
    const QString scheme = connection.left(colon).toLower();
    KktEndpoint &endpoint = entry->endpoint;
    const bool serial = serialLines && colon >= 0 && scheme == QLatin1String("serial");
    if (serial) {
        // serial:/dev/ttyUSB0, an absolute path of a device.
        endpoint.kind = KktEndpoint::Device;
        endpoint.device = connection.mid(colon + 1);
        if (!endpoint.device.startsWith(QLatin1String("/dev/"))
            || endpoint.device.contains(QLatin1String("/../"))) {
            *errorText = QStringLiteral("expected serial:/dev/DEVICE, got \"%1\"").arg(connection);
            return false;
        }
    } else if (colon < 0 || (scheme != QLatin1String("tcp") && scheme != QLatin1String("pos"))) {
        *errorText = serialLines
            ? QStringLiteral("expected tcp:HOST[:PORT], pos:HOST[:PORT] or serial:/dev/DEVICE, "
                             "got \"%1\"")
                  .arg(connection)
            : QStringLiteral("expected tcp:HOST[:PORT] or pos:HOST[:PORT], got \"%1\"")
                  .arg(connection);
        return false;
    } else {
        // host and port are thrown away: the call is there for its strict port check, and
        // KktEndpoint::parse then fills the endpoint from the same word.
        QString host;
        int port = 0;
        if (!parseStrictHostPort(connection.mid(colon + 1),
                                 scheme == QLatin1String("tcp") ? 6667 : 22, &host, &port,
                                 errorText))
            return false;
        if (!KktEndpoint::parse(connection, &endpoint, errorText))
            return false;
    }
    QSet<QString> seen;
    for (int n = 1; n < words.size(); ++n) {
        const QString &word = words[n];
        // Splits at the first =, so a value may hold more of them: hostkey=SHA256:abc= keeps its
        // padding.
        const int equals = word.indexOf(QLatin1Char('='));
        const QString key = word.left(equals);
        const QString value = word.mid(equals + 1);
        if (equals < 0 || value.isEmpty()) {
            *errorText = QStringLiteral("expected KEY=VALUE, got \"%1\"").arg(word);
            return false;
        }
        // Tested ahead of the general label rules, or password=... would become an ordinary label
        // and be written out in the metrics. The message names the key and leaves out the value.
        if (isSecretKey(key)) {
            *errorText = QStringLiteral("\"%1\" belongs in the credentials file (--credentials), "
                                        "not in the fleet file")
                             .arg(key);
            return false;
        }
        if (!labelNamePattern().match(key).hasMatch() || key.startsWith(QLatin1String("__"))) {
            *errorText
                = QStringLiteral("\"%1\" is not a label name (letters, digits and _)").arg(key);
            return false;
        }
        // fleetMetrics adds labels such as flag and connection to the line's own, and a series may
        // not carry one label name twice.
        if (reservedLabels().contains(key)) {
            *errorText = QStringLiteral("the label \"%1\" is reserved").arg(key);
            return false;
        }
        if (seen.contains(key)) {
            *errorText = QStringLiteral("\"%1\" given twice").arg(key);
            return false;
        }
        seen.insert(key);
        // name, hostkey and tz never become labels. speed does on a line that is not serial: there
        // speed=9600 falls through to the last branch.
        if (key == QLatin1String("name")) {
            entry->name = value;
        } else if (serial && key == QLatin1String("speed")) {
            const std::optional<int> speed = ofdfnarm::readLineSpeedText(value);
            if (!speed) {
                *errorText = QStringLiteral("\"%1\" is not a speed of the register's serial line")
                                 .arg(value);
                return false;
            }
            endpoint.baudRate = *speed;
        } else if (key == QLatin1String("hostkey")) {
            if (endpoint.kind != KktEndpoint::Pos) {
                *errorText = QStringLiteral("hostkey= is for pos: lines only");
                return false;
            }
            if (!fingerprintPattern().match(value).hasMatch()) {
                *errorText = QStringLiteral("\"%1\" is not a SHA256:... fingerprint").arg(value);
                return false;
            }
            endpoint.posHostKey = value;
        } else if (key == QLatin1String("tz")) {
            if (!isKnownTimeZone(value)) {
                *errorText = QStringLiteral("\"%1\" is not a time zone of the system's zone "
                                            "database (such as Europe/Moscow)")
                                 .arg(value);
                return false;
            }
            entry->timeZone = value.toUtf8();
        } else {
            entry->labels.append({key, value});
        }
    }
    if (entry->name.isEmpty())
        entry->name = endpoint.displayName();
    return true;
}

} // namespace

bool isKnownTimeZone(const QString &name)
{
    // Only names of the zone database: not offsets such as UTC+03:00, which Qt also takes.
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z][A-Za-z0-9_+-]*(/[A-Za-z0-9_+-]+)*\\z"));
    // The colon in UTC+03:00 fails the pattern, while Etc/GMT+3 passes it and is then looked up in
    // the database.
    return pattern.match(name).hasMatch() && QTimeZone::isTimeZoneIdAvailable(name.toUtf8());
}

bool parseStrictHostPort(const QString &text, int defaultPort, QString *host, int *port,
                         QString *errorText)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}\\z"));
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    // Refuses host:, host:+80 and host:8x before the number is converted. Five digits still admit
    // 99999, so this test does not settle the range.
    if (colon >= 0 && !digits.match(text.mid(colon + 1)).hasMatch()) {
        *errorText = QStringLiteral("bad port in \"%1\"").arg(text);
        return false;
    }
    return KktEndpoint::parseHostPort(text, defaultPort, host, port, errorText);
}

// Both lists are appended to and never cleared, so they should come in empty: a leftover entry
// would hide an empty file from the last test.
bool parseFleetFile(const QByteArray &text, QList<FleetEntry> *entries, QStringList *warnings,
                    QString *errorText, bool serialLines)
{
    QHash<QString, int> lineOfConnection;
    QHash<QString, int> lineOfName;
    const QList<QByteArray> lines = text.split('\n');
    for (int n = 0; n < lines.size(); ++n) {
        QByteArray bytes = lines[n];
        // For files with CRLF line ends: the carriage return is a control character and would be
        // refused below.
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        QString line;
        // Decoded before the comment is cut, so bad bytes inside a comment fail the file too.
        if (!decodeLine(bytes, &line)) {
            *errorText = QStringLiteral("line %1: not UTF-8 text").arg(n + 1);
            return false;
        }
        // Cuts at the first #, even inside a word: name=shop#2 gives the name shop.
        const int hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        // Goes by whole code points: a character above U+FFFF is two surrogates in a QString, and
        // each half taken alone would be refused as Other_Surrogate.
        for (const uint c : line.toUcs4()) {
            if (isForbiddenCharacter(c)) {
                *errorText
                    = QStringLiteral("line %1: %2").arg(n + 1).arg(forbiddenCharacterText(c));
                return false;
            }
        }
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        FleetEntry entry;
        entry.line = n + 1;
        QString error;
        if (!parseEntry(line, &entry, &error, serialLines)) {
            *errorText = QStringLiteral("line %1: %2").arg(n + 1).arg(error);
            return false;
        }
        // Two lines are the same connection when this key matches. The kind keeps tcp and pos on
        // one host apart, the host ignores case, and the speed of a serial device is left out, so
        // one device at two speeds counts as a repeat.
        const QString key = entry.endpoint.kind == KktEndpoint::Device
            ? QStringLiteral("%1:%2").arg(int(entry.endpoint.kind)).arg(entry.endpoint.device)
            : QStringLiteral("%1:%2:%3")
                  .arg(int(entry.endpoint.kind))
                  .arg(entry.endpoint.host.toLower())
                  .arg(entry.endpoint.port);
        // Comes before the name test, so a line copied whole gives a warning and not a name error.
        // The first line wins; the name and labels of the later one are dropped.
        if (lineOfConnection.contains(key)) {
            *warnings << QStringLiteral("line %1: %2 is already on line %3; polled once")
                             .arg(n + 1)
                             .arg(entry.endpoint.displayName())
                             .arg(lineOfConnection.value(key));
            continue;
        }
        // The name is a label on each register's metrics, so two registers sharing it could
        // produce identical series.
        if (lineOfName.contains(entry.name)) {
            *errorText = QStringLiteral("line %1: the name \"%2\" is already on line %3")
                             .arg(n + 1)
                             .arg(entry.name)
                             .arg(lineOfName.value(entry.name));
            return false;
        }
        lineOfConnection.insert(key, entry.line);
        lineOfName.insert(entry.name, entry.line);
        entries->append(entry);
    }
    if (entries->isEmpty()) {
        *errorText = QStringLiteral("no connection listed");
        return false;
    }
    return true;
}

bool readFleetFile(const QString &path, QByteArray *bytes, QString *errorText)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *errorText = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    return readLimited(file, path, kFleetFileMaxBytes, QStringLiteral("fleet file"), bytes,
                       errorText);
}

// Opens the file by hand to check its type and mode, then hands the descriptor to QFile for the
// same limited read as the fleet file. Credentials are appended in file order, and a host listed
// twice is kept twice.
bool readCredentialsFile(const QString &path, QList<PosCredential> *credentials, QString *errorText)
{
    // The mode is checked on the descriptor that is read, not on the name.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *errorText = QStringLiteral("cannot read %1: %2")
                         .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *errorText = QStringLiteral("%1 is not a regular file").arg(path);
        return false;
    }
    // Any permission bit for group or others refuses the file: 0640 fails, 0600 and 0400 pass.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(fd);
        *errorText = QStringLiteral("%1 may be read or changed by others than its owner "
                                    "(mode %2); make it chmod 600")
                         .arg(path)
                         .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
        return false;
    }
    QFile file;
    // Once this succeeds the QFile closes the descriptor; up to this point each failure has to
    // close it itself.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *errorText = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QByteArray bytes;
    if (!readLimited(file, path, kCredentialsFileMaxBytes, QStringLiteral("credentials file"),
                     &bytes, errorText))
        return false;
    const QList<QByteArray> lines = bytes.split('\n');
    // The third field takes the rest of the line, so a password may contain blanks.
    static const QRegularExpression fields(QStringLiteral("^(\\S+)\\s+(\\S+)\\s+(.+)$"));
    for (int n = 0; n < lines.size(); ++n) {
        QString line;
        if (!decodeLine(lines[n], &line)) {
            *errorText = QStringLiteral("%1: line %2: not UTF-8 text").arg(path).arg(n + 1);
            return false;
        }
        // Also removes the carriage return of a CRLF line, and any blanks after the password.
        line = line.trimmed();
        // Here # starts a comment only at the beginning of the line, as a password may contain
        // one.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QRegularExpressionMatch match = fields.match(line);
        PosCredential credential;
        QString error;
        // The line itself is never shown: it holds a password.
        if (!match.hasMatch()) {
            *errorText = QStringLiteral("%1: line %2: expected HOST[:PORT] USER PASSWORD")
                             .arg(path)
                             .arg(n + 1);
            return false;
        }
        if (!parseStrictHostPort(match.captured(1), 22, &credential.host, &credential.port,
                                 &error)) {
            *errorText = QStringLiteral("%1: line %2: %3").arg(path).arg(n + 1).arg(error);
            return false;
        }
        credential.user = match.captured(2);
        if (!SshTunnel::isValidPosUser(credential.user)) {
            *errorText = QStringLiteral("%1: line %2: \"%3\" is not a user name")
                             .arg(path)
                             .arg(n + 1)
                             .arg(credential.user);
            return false;
        }
        credential.password = match.captured(3);
        credentials->append(credential);
    }
    return true;
}
