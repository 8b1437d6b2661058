#pragma once

#include "fleet.h"
#include "fleetfile.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Prometheus's multi-target exporter pattern for a fleet: /probe?target=NAME polls that
// register when asked and answers its series, /metrics the listener's own; Prometheus's scrape
// schedule does the polling, and its hashmod relabelling shares a large fleet among servers.
namespace fleetprobe {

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

// Prometheus's file service discovery: one target per register, its name, with its name and
// the fleet line's labels.
QByteArray fileSdJson(const QList<FleetEntry> &entries);

// Serves until SIGTERM, SIGINT or SIGHUP; says on stderr where. The exit status.
int serve(const QList<FleetEntry> &entries, const FleetOptions &options,
          const ListenOptions &listen);

} // namespace fleetprobe
