/*
 * Turns a listen option and a token file into checked values for an HTTP listener, and compares a
 * presented token with the expected one. parseListenAddress fills the address and port but leaves
 * the token of ListenOptions alone; readTokenFile hands its token back separately. Both write
 * their result only on success and the error text only on failure.
 */
#include "httplisten.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace httplisten {

namespace {

constexpr int kTokenMinLength = 32;
constexpr int kTokenMaxLength = 4096;

} // namespace

// Unequal sizes start the result at 1, so "abcd" against "abc" fails although the three compared
// bytes match. The loop runs over the expected token's length, with 0 standing in for bytes the
// given one lacks.
bool sameToken(const QByteArray &given, const QByteArray &token)
{
    // Every byte compared, whatever the first difference.
    unsigned char difference = given.size() == token.size() ? 0 : 1;
    for (int n = 0; n < token.size(); ++n)
        difference |= static_cast<unsigned char>((n < given.size() ? given[n] : 0) ^ token[n]);
    return difference == 0;
}

bool parseListenAddress(const QString &text, ListenOptions *options, QString *errorText)
{
    // Group 1 is a bracketed address, group 2 a bare one, group 3 the port without leading zeros.
    // \z, unlike $, does not let a trailing newline through.
    static const QRegularExpression form(
        QStringLiteral("^(?:\\[([0-9A-Fa-f:.]+)\\]|([0-9.]+)):(0|[1-9][0-9]{0,4})\\z"));
    const QRegularExpressionMatch match = form.match(text);
    const QString address = match.hasMatch()
        ? (match.captured(1).isEmpty() ? match.captured(2) : match.captured(1))
        : QString();
    QHostAddress host;
    const bool ipv6 = match.hasMatch() && !match.captured(1).isEmpty();
    if (!match.hasMatch() || !host.setAddress(address)
        || (host.protocol() == QAbstractSocket::IPv6Protocol) != ipv6
        || match.captured(3).toInt() > 65535) {
        *errorText = QStringLiteral("--listen takes ADDR:PORT or [IPv6]:PORT with an IP address "
                                    "and a port 0 to 65535, not \"%1\"")
                         .arg(text);
        return false;
    }
    options->address = host.toString();
    options->port = quint16(match.captured(3).toInt());
    return true;
}

bool isLoopback(const QString &address)
{
    return QHostAddress(address).isLoopback();
}

bool readTokenFile(const QString &path, QByteArray *token, QString *errorText)
{
    const auto fail = [&](const QString &why) {
        *errorText = QStringLiteral("%1: %2").arg(path, why);
        return false;
    };
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info = {};
    // Two bytes beyond the longest token: one for its newline, one to notice a longer file. 4096
    // characters, a newline and one more character fill 4098 bytes and are refused by the length
    // check.
    QByteArray bytes(kTokenMaxLength + 2, '\0');
    ssize_t size = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) == 0)
        size = ::read(fd, bytes.data(), size_t(bytes.size()));
    ::close(fd);
    if (!S_ISREG(info.st_mode))
        return fail(QStringLiteral("not a regular file"));
    if ((info.st_mode & 077) != 0)
        return fail(QStringLiteral("may be read or changed by others than its owner (mode %1): "
                                   "chmod 600 it")
                        .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0')));
    if (size < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    bytes.truncate(int(size));
    // Just one newline is dropped; a second one, or a carriage return, fails the pattern below.
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    static const QRegularExpression printable(QStringLiteral("^[!-~]+\\z"));
    if (bytes.size() < kTokenMinLength || bytes.size() > kTokenMaxLength
        || !printable.match(QString::fromLatin1(bytes)).hasMatch())
        return fail(QStringLiteral("the token must be one line of %1 to %2 printable ASCII "
                                   "characters without blanks (openssl rand -hex 32)")
                        .arg(kTokenMinLength)
                        .arg(kTokenMaxLength));
    *token = bytes;
    return true;
}

} // namespace httplisten
