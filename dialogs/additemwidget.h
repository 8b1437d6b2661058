#pragma once

#include "goodsitementry.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class AddItemWidget;
}

// Dialog that asks for one goods item of a receipt, optionally pricing and splitting it itself.
class AddItemWidget : public QDialog
{
    Q_OBJECT

public:
    // Shows a field check warning; the default is a modal warning message box without a title.
    using WarningFunction = std::function<void(QWidget *parent, const QString &text)>;

    explicit AddItemWidget(QWidget *parent = nullptr);
    ~AddItemWidget() override;

    // The entries of the last accepted run: one, or two after a split.
    QList<GoodsItemEntry> entries() const;

    // An empty function restores the message box.
    static void setWarningFunction(WarningFunction function);

public slots:
    int exec() override;
    void generateData();
    void checkCorrectData();
    void pressCancel();
    void editItemText();
    void calculatePrice();

private:
    void resetForm();

    std::unique_ptr<Ui::AddItemWidget> m_ui;
    QString m_itemText;
    QList<GoodsItemEntry> m_entries;
};
