// Settings tab, cash drawer and customer display.
#include "quorvanwindow.h"
#include "ui_quorvanwindow.h"

#include "zebarmresponse.h"

using namespace ofdfnarm;

void QuorvanWindow::setupSettingsPages() { }

bool QuorvanWindow::dispatchSettingsPages(const ZebArmResponse &response, const QString &resultText)
{
    Q_UNUSED(response)
    Q_UNUSED(resultText)
    return false;
}
