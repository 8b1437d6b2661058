#pragma once

#include "kktlink.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

using FleetLabels = QList<QPair<QString, QString>>;

// A register of the fleet file: how it is reached, its name and its labels.
struct FleetEntry
{
    KktEndpoint endpoint;
    QString name; // name= of its line, else the connection
    FleetLabels labels; // the line's other key=value pairs, in their order
    QByteArray timeZone; // tz= of its line (an IANA name), else empty: the poller's zone
    QString expectedOfdHost; // the OFD host it should send to, when a profile says; else empty
    int line = 0;
};

// The most a fleet file may hold: room for 10000 registers of 200 bytes a line.
constexpr qint64 kFleetFileMaxBytes = 2 * 1024 * 1024;
// The most a credentials file may hold.
constexpr qint64 kCredentialsFileMaxBytes = 1024 * 1024;

// Fleet file: one register a line,
// "CONNECTION [name=NAME] [hostkey=SHA256:...] [tz=ZONE] [KEY=VALUE]...",
// "#" starts a comment. Each line is UTF-8; spaces and tabs separate the words, and no other
// blank or control character may stand before the comment. A connection listed twice is polled
// once, with a warning. With serialLines a line may also be "serial:/dev/DEVICE [speed=BAUD]"
// (the gateway's registers file).
bool parseFleetFile(const QByteArray &text, QList<FleetEntry> *entries, QStringList *warnings,
                    QString *errorText, bool serialLines = false);

// The bytes of a fleet file, refused unread when it holds more than kFleetFileMaxBytes.
bool readFleetFile(const QString &path, QByteArray *bytes, QString *errorText);

// One line of a credentials file: "HOST[:PORT] USER PASSWORD" (port 22 by default).
struct PosCredential
{
    QString host;
    int port = 22;
    QString user;
    QString password;
};

// Reads a credentials file; refuses one that anybody but its owner may read or change, one
// larger than kCredentialsFileMaxBytes (unread) and a line that is not UTF-8.
bool readCredentialsFile(const QString &path, QList<PosCredential> *credentials,
                         QString *errorText);

// Whether name is a time zone of the system's zone database (an IANA name such as
// Europe/Moscow).
bool isKnownTimeZone(const QString &name);

// HOST[:PORT] whose port, when given, is digits only and 1 to 65535.
bool parseStrictHostPort(const QString &text, int defaultPort, QString *host, int *port,
                         QString *errorText);
