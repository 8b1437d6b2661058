#pragma once

#include <QCommandLineParser>
#include <QStringList>

class FleetProfile;

// Reads a --profile file (at most FleetProfile::kMaxBytes).
bool loadFleetProfile(const QString &path, FleetProfile *profile, QString *errorText);

// quorvan-cli fleet FILE: the status of every register of the fleet file, as a table, CSV,
// JSON and a Prometheus textfile.
int runFleet(const QCommandLineParser &parser, const QStringList &arguments, int timeoutMs);
