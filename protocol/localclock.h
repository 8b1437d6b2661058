#pragma once

#include <QDateTime>

namespace ofdfnarm {

// The local date and time of a UTC instant, with the zone's offset looked up once a minute
// only: a zone changes its offset on whole minutes, and a lookup reads the zone's rules again.
// The result carries the offset (Qt::OffsetFromUTC); its wall time is the local one.
QDateTime localDateTime(qint64 msecsSinceEpoch);
QDateTime localDateTimeNow();

} // namespace ofdfnarm
