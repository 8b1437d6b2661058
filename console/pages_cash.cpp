// Cash pages of the "Кассовые" tab and the X report: receipt, correction receipt, shift
// open and close, cash in and out.
#include "quorvanwindow.h"
#include "ui_quorvanwindow.h"

#include "zebarmresponse.h"

using namespace ofdfnarm;

void QuorvanWindow::setupCashPages() { }

bool QuorvanWindow::dispatchCashPages(const ZebArmResponse &response, const QString &resultText)
{
    Q_UNUSED(response)
    Q_UNUSED(resultText)
    return false;
}
