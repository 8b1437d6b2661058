// Reports and documents pages, and the service tab: registration, FN close, clock.
#include "quorvanwindow.h"
#include "ui_quorvanwindow.h"

#include "zebarmresponse.h"

using namespace ofdfnarm;

void QuorvanWindow::setupReportPages() { }

bool QuorvanWindow::dispatchReportPages(const ZebArmResponse &response, const QString &resultText)
{
    Q_UNUSED(response)
    Q_UNUSED(resultText)
    return false;
}
