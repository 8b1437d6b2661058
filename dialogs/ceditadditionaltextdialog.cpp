/*
 * Edits a working copy in the text widget while m_text holds the last accepted text. Accepting
 * copies the widget into m_text and rejecting copies m_text back, so text() is right after exec()
 * whichever way the dialog closed, and the same object can be opened again.
 */
#include "ceditadditionaltextdialog.h"

#include "ui_ceditadditionaltextdialog.h"

#include <QDialogButtonBox>

CEditAdditionalTextDialog::CEditAdditionalTextDialog(const QString &title, const QString &text,
                                                     QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::CEditAdditionalTextDialog>())
    , m_text(text)
{
    m_ui->setupUi(this);
    setWindowTitle(title);
    m_ui->AdditionalTextTE->setPlainText(m_text);

    connect(m_ui->AdditionalTextBB, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->AdditionalTextBB, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The dialog's own signals, so that Escape and the close button also discard the edit.
    connect(this, &QDialog::accepted, this, &CEditAdditionalTextDialog::okButtonClick);
    connect(this, &QDialog::rejected, this, &CEditAdditionalTextDialog::cancelButtonClick);
}

CEditAdditionalTextDialog::~CEditAdditionalTextDialog() = default;

QString CEditAdditionalTextDialog::text() const
{
    return m_ui->AdditionalTextTE->toPlainText();
}

void CEditAdditionalTextDialog::cancelButtonClick()
{
    // Undoes the edit in the widget, since text() reads the widget and not m_text.
    m_ui->AdditionalTextTE->setPlainText(m_text);
}

void CEditAdditionalTextDialog::okButtonClick()
{
    m_text = m_ui->AdditionalTextTE->toPlainText();
}
