#pragma once

#include "fleet.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// The fleet's state in the Prometheus text format, for node_exporter's textfile collector:
// one series per register, labelled by its name and the labels of its fleet line.
QByteArray fleetMetrics(const QList<FleetRow> &rows, const QDateTime &runStart, double runSeconds,
                        bool clock);

// Writes the file whole or not at all: a temporary file in the same folder, then a rename.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, int mode,
                         QString *errorText);
