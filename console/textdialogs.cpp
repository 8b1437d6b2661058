// The text dialogs of the pages, built when first opened.
#include "quorvanwindow.h"
#include "ui_quorvanwindow.h"

#include "additemwidget.h"
#include "answerlines.h"
#include "answerlines_status.h"
#include "ceditadditionaltextdialog.h"
#include "cgetstatus.h"
#include "commandcodes.h"
#include "csettings.h"
#include "exchangestatus.h"
#include "fiscalledger.h"
#include "kktmodel.h"
#include "logtext.h"
#include "numbervalidator.h"
#include "passwordmask.h"
#include "processsecrets.h"
#include "protocolerror.h"
#include "quorvanversion.h"
#include "rs232flowcontrol.h"
#include "settingschecks.h"
#include "waitscale.h"
#include "zebarmrequest.h"
#include "zebarmresponse.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QRegExpValidator>
#include <QRegularExpression>
#include <QScrollBar>

#include <exception>

using namespace ofdfnarm;

// Builds the record's editor on the first call and reuses it afterwards, so the text accepted last
// time is shown again; title and initialText matter here only while building. The window is the Qt
// parent, so it deletes the editor with itself.
void QuorvanWindow::runTextDialog(TextDialog &dialog)
{
    if (!dialog.dialog)
        dialog.dialog = new CEditAdditionalTextDialog(dialog.title, dialog.initialText, this);
    // exec() blocks until the editor closes; its result can be dropped because the editor itself
    // has by then kept the accepted text or put the previous one back.
    dialog.dialog->exec();
}

// Each method from here on hands over its own record, so the nine texts are edited and kept apart.
void QuorvanWindow::editFooter()
{
    runTextDialog(m_receiptFooterDialog);
}
void QuorvanWindow::editHeader()
{
    runTextDialog(m_receiptHeaderDialog);
}
void QuorvanWindow::editFooterMO()
{
    runTextDialog(m_moneyOperationFooterDialog);
}
void QuorvanWindow::editHeaderMO()
{
    runTextDialog(m_moneyOperationHeaderDialog);
}
void QuorvanWindow::editHeaderSCZReport()
{
    runTextDialog(m_zReportHeaderDialog);
}
void QuorvanWindow::editFooterSCZReport()
{
    runTextDialog(m_zReportFooterDialog);
}
void QuorvanWindow::editHeaderXReport()
{
    runTextDialog(m_xReportHeaderDialog);
}
void QuorvanWindow::editFooterXReport()
{
    runTextDialog(m_xReportFooterDialog);
}
void QuorvanWindow::editTextCustomerDisplay()
{
    runTextDialog(m_customerDisplayDialog);
}
