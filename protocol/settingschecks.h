#pragma once

#include "csettings.h"

#include <QList>
#include <QString>

#include <optional>

namespace ofdfnarm {

// The values the settings pages write, kind by kind; the command line restores a record only
// when it passes the same checks.
namespace settingschecks {

// The address validator of the network page: four decimal octets 0 to 255.
QString ipv4Pattern();
bool isIpv4Address(const QString &text);

// The items of the COM port page's combos, as the register numbers them.
const QList<int> &comPortBaudrates();
const QList<int> &comPortDatabits();
const QList<int> &comPortParities(); // 1 has no name
const QList<int> &comPortStopbits();
const QList<int> &comPortFlowControls(); // hardware (1) has no item

struct Problem
{
    QString field;
    QString value;
    QString reason;
};

// Nothing when the record of the settings' kind holds only what its page writes.
std::optional<Problem> recordProblem(const CSettings &settings);

} // namespace settingschecks
} // namespace ofdfnarm
