/*
 * Translates flow-control ids between the user interface and the KKT, using one table for both
 * directions. Each translation is logged on channel "main"; an id outside 0 to 2 is logged as
 * fatal and raised as an error, so callers need not test the result.
 */
#include "rs232flowcontrol.h"

#include "logger.h"
#include "protocolerror.h"

namespace {

// UI id -> KKT id; the table is its own inverse.
int mapFlowControl(int id)
{
    switch (id) {
    case 0:
        return 0;
    // Ids 1 and 2 change places: 1 maps to 2, and 2 maps back to 1.
    case 1:
        return 2;
    case 2:
        return 1;
    default:
        // Negative, so it cannot be mistaken for a mapped id.
        return -1;
    }
}

} // namespace

int rs232_flowControl_get_kktId_by_uiId(int uiId)
{
    const LogChannel log(QStringLiteral("main"));
    const int kktId = mapFlowControl(uiId);
    if (kktId < 0) {
        const QString text = QStringLiteral("rs232_flowControl_get_kktId_by_uiId() - unexpected "
                                            "input flow control value = %1")
                                 .arg(uiId);
        log.fatal(text);
        ofdfnarm::raiseError(text);
    }
    log.info(
        QStringLiteral("rs232_flowControl_get_kktId_by_uiId(%1), result=%2").arg(uiId).arg(kktId));
    return kktId;
}

int rs232_flowControl_get_uiId_by_kktId(int kktId)
{
    const LogChannel log(QStringLiteral("main"));
    const int uiId = mapFlowControl(kktId);
    if (uiId < 0) {
        const QString text
            = QStringLiteral(
                  "rs232_flowControl_get_uiId_by_kktId() - unexpected input flow control value=%1")
                  .arg(kktId);
        log.fatal(text);
        ofdfnarm::raiseError(text);
    }
    log.info(
        QStringLiteral("rs232_flowControl_get_uiId_by_kktId(%1), result=%2").arg(kktId).arg(uiId));
    return uiId;
}
