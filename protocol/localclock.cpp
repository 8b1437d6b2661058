#include "localclock.h"

#include <limits>

namespace ofdfnarm {

QDateTime localDateTime(qint64 msecsSinceEpoch)
{
    thread_local qint64 cachedMinute = std::numeric_limits<qint64>::min();
    thread_local int offsetSeconds = 0;
    const qint64 minute = msecsSinceEpoch >= 0 ? msecsSinceEpoch / 60000
                                               : (msecsSinceEpoch - 59999) / 60000;
    if (minute != cachedMinute) {
        offsetSeconds
            = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::LocalTime).offsetFromUtc();
        cachedMinute = minute;
    }
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::OffsetFromUTC, offsetSeconds);
}

QDateTime localDateTimeNow()
{
    return localDateTime(QDateTime::currentMSecsSinceEpoch());
}

} // namespace ofdfnarm
