// Firmware tab: upload and download.
#include "quorvanwindow.h"
#include "ui_quorvanwindow.h"

#include "zebarmresponse.h"

using namespace ofdfnarm;

void QuorvanWindow::setupFirmwarePages() { }

bool QuorvanWindow::dispatchFirmwarePages(const ZebArmResponse &response, const QString &resultText)
{
    Q_UNUSED(response)
    Q_UNUSED(resultText)
    return false;
}
