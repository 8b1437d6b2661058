#include "waitscale.h"

#include <QString>
#include <QtGlobal>

int scaledWait(int ms)
{
    bool ok = false;
    const double scale = qEnvironmentVariable("QUORVAN_TEST_TIMING_SCALE").toDouble(&ok);
    // Written so that NaN fails it too: the product is then within 0..ms.
    if (!ok || !(scale > 0.0 && scale < 1.0))
        return ms;
    return qMax(1, int(ms * scale));
}
