#pragma once

#include <QCommandLineParser>
#include <QStringList>

// quorvan-cli fleet FILE: the status of every register of the fleet file, as a table, CSV,
// JSON and a Prometheus textfile.
int runFleet(const QCommandLineParser &parser, const QStringList &arguments, int timeoutMs);
