#pragma once

#include "fleet.h"
#include "fleetfile.h"
#include "httplisten.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Prometheus's multi-target exporter pattern for a fleet: /probe?target=NAME polls that
// register when asked and answers its series, /metrics the listener's own; Prometheus's scrape
// schedule does the polling, and its hashmod relabelling shares a large fleet among servers.
namespace fleetprobe {

using httplisten::isLoopback;
using httplisten::ListenOptions;
using httplisten::parseListenAddress;
using httplisten::readTokenFile;

// Prometheus's file service discovery: one target per register, its name, with its name and
// the fleet line's labels.
QByteArray fileSdJson(const QList<FleetEntry> &entries);

// Serves until SIGTERM, SIGINT or SIGHUP; says on stderr where. The exit status.
int serve(const QList<FleetEntry> &entries, const FleetOptions &options,
          const ListenOptions &listen);

} // namespace fleetprobe
