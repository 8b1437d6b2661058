#pragma once

#include <QByteArray>
#include <QString>

// What an HTTP listener of the command-line programs shares: where it binds and its bearer
// token.
namespace httplisten {

// Where the listener binds and whom it answers.
struct ListenOptions
{
    QString address; // an IP literal
    quint16 port = 0;
    QByteArray token; // required as "Authorization: Bearer TOKEN" when not empty
};

// ADDR:PORT or [IPv6]:PORT, ADDR an IP literal; port 0 binds a free port.
bool parseListenAddress(const QString &text, ListenOptions *options, QString *errorText);
// Whether the address is the loopback (127.0.0.0/8 or ::1).
bool isLoopback(const QString &address);
// The token of an owner-only file: its first line, 32 to 4096 printable ASCII characters.
bool readTokenFile(const QString &path, QByteArray *token, QString *errorText);
// Compares in a time that does not depend on where the first difference is.
bool sameToken(const QByteArray &given, const QByteArray &token);

} // namespace httplisten
