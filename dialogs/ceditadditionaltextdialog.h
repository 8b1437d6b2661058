#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class CEditAdditionalTextDialog;
}

// Editor of one multi-line text (headers, footers, display text) that keeps the last accepted text.
class CEditAdditionalTextDialog : public QDialog
{
    Q_OBJECT

public:
    CEditAdditionalTextDialog(const QString &title, const QString &text, QWidget *parent = nullptr);
    ~CEditAdditionalTextDialog() override;

    // The plain text now in the editor.
    QString text() const;

public slots:
    void cancelButtonClick();
    void okButtonClick();

private:
    std::unique_ptr<Ui::CEditAdditionalTextDialog> m_ui;
    QString m_text;
};
