// The tabs' forms, each built into its tab when first needed.
#include "quorvanwindow.h"
#include "ui_baseoptab.h"
#include "ui_cashoptab.h"
#include "ui_firmwareoptab.h"
#include "ui_nonfiscaltab.h"
#include "ui_quorvanwindow.h"
#include "ui_reportoptab.h"
#include "ui_serviceoptab.h"
#include "ui_settingsoptab.h"

// Builds a tab's form the first time it is asked for and hands back the same object afterwards.
// The accessors below pass their member pointer, tab and setup method to this template, which
// takes the pointer by reference so that the new form is stored in the window. The pointer is set
// before the setup method runs, so an accessor called from within it gets this form instead of
// building another. A non-null pointer is also how isTabFormBuilt knows a tab is ready, and
// deleteTabForms resets that shared state.
template <class Form>
Form *QuorvanWindow::tabForm(Form *&form, QWidget *tab, void (QuorvanWindow::*setup)())
{
    if (form)
        return form;
    form = new Form;
    form->setupUi(tab);
    for (QPlainTextEdit *area : tab->findChildren<QPlainTextEdit *>()) {
        keepShapedLines(area);
        // Read-only: its text is replaced, never edited, so no undo steps pile up.
        area->setUndoRedoEnabled(false);
    }
    (this->*setup)();
    // Emitted after the setup method, so a directly connected slot finds the widgets in place and
    // configured.
    emit tabFormBuilt(tab);
    return form;
}

Ui::BaseOPTab *QuorvanWindow::baseForm()
{
    return tabForm(m_baseForm, m_ui->BaseOPTab, &QuorvanWindow::setupStatusPages);
}

Ui::CashOPTab *QuorvanWindow::cashForm()
{
    return tabForm(m_cashForm, m_ui->CashOPTab, &QuorvanWindow::setupCashPages);
}

Ui::NonFiscalTab *QuorvanWindow::nonFiscalForm()
{
    return tabForm(m_nonFiscalForm, m_ui->NonFiscalTab, &QuorvanWindow::setupNonFiscalPages);
}

Ui::ReportOPTab *QuorvanWindow::reportForm()
{
    return tabForm(m_reportForm, m_ui->ReportOPTab, &QuorvanWindow::setupReportPages);
}

Ui::ServiceOPTab *QuorvanWindow::serviceForm()
{
    return tabForm(m_serviceForm, m_ui->ServiceOPTab, &QuorvanWindow::setupServicePages);
}

Ui::SettingsOPTab *QuorvanWindow::settingsForm()
{
    return tabForm(m_settingsForm, m_ui->SettingsOPTab, &QuorvanWindow::setupSettingsPages);
}

Ui::FirmwareOPTab *QuorvanWindow::firmwareForm()
{
    return tabForm(m_firmwareForm, m_ui->FirmwareOPTab, &QuorvanWindow::setupFirmwarePages);
}

// Looks at the pointers without building anything, unlike the accessors. The connection tab counts
// as built because it has no form pointer here.
bool QuorvanWindow::isTabFormBuilt(const QWidget *tab) const
{
    if (tab == m_ui->ConnectionOPTab)
        return true;
    if (tab == m_ui->BaseOPTab)
        return m_baseForm;
    if (tab == m_ui->CashOPTab)
        return m_cashForm;
    if (tab == m_ui->NonFiscalTab)
        return m_nonFiscalForm;
    if (tab == m_ui->ReportOPTab)
        return m_reportForm;
    if (tab == m_ui->ServiceOPTab)
        return m_serviceForm;
    if (tab == m_ui->SettingsOPTab)
        return m_settingsForm;
    if (tab == m_ui->FirmwareOPTab)
        return m_firmwareForm;
    return false;
}

// Calls the accessor for its side effect and drops the result. A tab already built, or one not
// listed, is left as it is.
void QuorvanWindow::buildTabForm(QWidget *tab)
{
    if (tab == m_ui->BaseOPTab)
        baseForm();
    else if (tab == m_ui->CashOPTab)
        cashForm();
    else if (tab == m_ui->NonFiscalTab)
        nonFiscalForm();
    else if (tab == m_ui->ReportOPTab)
        reportForm();
    else if (tab == m_ui->ServiceOPTab)
        serviceForm();
    else if (tab == m_ui->SettingsOPTab)
        settingsForm();
    else if (tab == m_ui->FirmwareOPTab)
        firmwareForm();
}

void QuorvanWindow::buildTabForms()
{
    for (int index = 0; index < m_ui->BaseOPWidget->count(); ++index)
        buildTabForm(m_ui->BaseOPWidget->widget(index));
}

// Deleting a null pointer does nothing, so tabs that were never opened need no check.
void QuorvanWindow::deleteTabForms()
{
    // The widgets belong to their tabs; these only point to them.
    delete m_baseForm;
    delete m_cashForm;
    delete m_nonFiscalForm;
    delete m_reportForm;
    delete m_serviceForm;
    delete m_settingsForm;
    delete m_firmwareForm;
    // Nulling makes a second call harmless and isTabFormBuilt false. The widgets stay in their
    // tabs, so an accessor called after this would run setupUi on a tab that is already filled.
    m_baseForm = nullptr;
    m_cashForm = nullptr;
    m_nonFiscalForm = nullptr;
    m_reportForm = nullptr;
    m_serviceForm = nullptr;
    m_settingsForm = nullptr;
    m_firmwareForm = nullptr;
}
