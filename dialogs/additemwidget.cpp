/*
 * Collects one goods item from a form, checks it and turns it into one or more entries for the
 * caller. A run starts in exec, which empties the result list; checkCorrectData then reads the
 * fields, optionally has GoodsItemMath price the item, stores the entries and accepts. A refused
 * field shows a warning and leaves the dialog open with its input intact. The warning goes through
 * a replaceable function shared by all dialogs of this class.
 */
#include "additemwidget.h"

#include "ceditadditionaltextdialog.h"
#include "goodsitemmath.h"
#include "numbervalidator.h"
#include "ui_additemwidget.h"

#include <QMessageBox>

#include <cstdlib>
#include <ctime>

using ofdfnarm::CMoney;
using ofdfnarm::CQuantity;
using ofdfnarm::readQuantityText;
using ofdfnarm::readSumText;

namespace {

void showWarningBox(QWidget *parent, const QString &text)
{
    QMessageBox::warning(parent, QString(), text);
}

AddItemWidget::WarningFunction &warningFunction()
{
    // Created on first use and returned by reference, so setWarningFunction assigns straight into
    // it.
    static AddItemWidget::WarningFunction function = showWarningBox;
    return function;
}

using ofdfnarm::NumberTextRule;

// Price and discount: 0 to 9999999 with kopecks; quantity: 0 to 100 in thousandths.
NumberTextRule amountRule()
{
    NumberTextRule rule = ofdfnarm::sumRule(ofdfnarm::kMoneyFieldMaximum);
    rule.maxDigits = 2;
    return rule;
}

NumberTextRule quantityRule()
{
    return ofdfnarm::quantityRule(100, 3);
}

QString refusedFieldText(const char *name)
{
    return AddItemWidget::tr("Некорректно заполнено поле '%1'").arg(QString::fromUtf8(name));
}

// A uniform integer from 0 to 32767 of the C library generator.
int drawNumber()
{
    return std::rand() % 32768;
}

} // namespace

AddItemWidget::AddItemWidget(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::AddItemWidget>())
{
    m_ui->setupUi(this);
    // Reseeds the generator of the whole process in whole seconds: two dialogs created within the
    // same second start the same sequence.
    std::srand(unsigned(std::time(nullptr)));

    auto *amountValidator = new NumberValidator(amountRule(), this);
    m_ui->PriceLE->setValidator(amountValidator);
    m_ui->DiscountLE->setValidator(amountValidator);
    m_ui->QuantityLE->setValidator(new NumberValidator(quantityRule(), this));

    connect(m_ui->GenerateB, &QPushButton::clicked, this, &AddItemWidget::generateData);
    connect(m_ui->CancelB, &QPushButton::clicked, this, &AddItemWidget::pressCancel);
    connect(m_ui->AddB, &QPushButton::clicked, this, &AddItemWidget::checkCorrectData);
    connect(m_ui->ItemTextB, &QPushButton::clicked, this, &AddItemWidget::editItemText);
}

// Defined here, where the form class is complete, because unique_ptr needs the full type to delete
// it.
AddItemWidget::~AddItemWidget() = default;

QList<GoodsItemEntry> AddItemWidget::entries() const
{
    return m_entries;
}

void AddItemWidget::setWarningFunction(WarningFunction function)
{
    // What is stored can always be called, so the checks use it without testing for an empty
    // function.
    warningFunction() = function ? std::move(function) : WarningFunction(showWarningBox);
}

int AddItemWidget::exec()
{
    // Cleared before the dialog shows, so a cancelled run leaves entries() empty rather than
    // holding the previous item.
    m_entries.clear();
    return QDialog::exec();
}

void AddItemWidget::generateData()
{
    // Gives 10001 to 11000; the same number goes into the name.
    const int article = drawNumber() % 1000 + 10001;
    m_ui->ArtLE->setText(QString::number(article));
    m_ui->NameLE->setText(QStringLiteral("Товар %1").arg(article));
    // drawNumber stops at 32767, so the remainder changes nothing and the price runs from 5.01 to
    // 332.68. That stays above the largest generated discount, 5.00.
    m_ui->PriceLE->setText(QString::number(float(drawNumber() % 100000 + 501) / 100, 'f', 2));
    // The added 1 keeps the quantity between 0.001 and 1.000, since checkCorrectData refuses zero.
    m_ui->QuantityLE->setText(QString::number(float(drawNumber() % 1000 + 1) / 1000, 'f', 3));
    m_ui->DiscountLE->setText(QString::number(float(drawNumber() % 500 + 1) / 100, 'f', 2));
    m_ui->TaxCB->setCurrentIndex(drawNumber() % 6);
    m_itemText = QStringLiteral("**Описание товара**");
}

void AddItemWidget::checkCorrectData()
{
    // The order of this table decides which empty field is reported, as the check stops at the
    // first one.
    const struct
    {
        QLineEdit *edit;
        const char *message;
    } requiredFields[] = {
        {m_ui->ArtLE, "Поле 'Артикул' не должно быть пустым"},
        {m_ui->NameLE, "Поле 'Название' не должно быть пустым"},
        {m_ui->PriceLE, "Поле 'Цена' не должно быть пустым"},
        {m_ui->QuantityLE, "Поле 'Количество' не должно быть пустым"},
        {m_ui->DiscountLE, "Поле 'Скидка' не должно быть пустым"},
    };
    for (const auto &field : requiredFields) {
        if (field.edit->text().isEmpty()) {
            warningFunction()(this, QString::fromUtf8(field.message));
            return;
        }
    }

    // The fields as their validators read them; a text set around a validator is refused.
    const std::optional<CMoney> price = readSumText(m_ui->PriceLE->text(), amountRule());
    const std::optional<CQuantity> quantity
        = readQuantityText(m_ui->QuantityLE->text(), quantityRule());
    const std::optional<CMoney> discount = readSumText(m_ui->DiscountLE->text(), amountRule());
    const bool computePrice = m_ui->PriceWithDiscountC->isChecked();
    const char *refused = nullptr;
    // A zero quantity is refused like an unreadable one, while a zero price or discount passes.
    if (!price)
        refused = "Цена";
    else if (!quantity || quantity->value() == 0)
        refused = "Количество";
    else if (!discount)
        refused = "Скидка";
    if (refused) {
        warningFunction()(this, refusedFieldText(refused));
        return;
    }

    GoodsItemEntry entry;
    entry.article = m_ui->ArtLE->text();
    entry.name = m_ui->NameLE->text();
    // The values count ten-thousandths: 125000 becomes 12.5.
    entry.price = price->value() / 10000.0;
    entry.quantity = quantity->value() / 10000.0;
    entry.discount = discount->value() / 10000.0;
    // The sign carries the choice of radio button: 5.00 is stored as -5.0 with this one checked
    // and as 5.0 otherwise.
    if (m_ui->DiscountIRB->isChecked())
        entry.discount = -entry.discount;
    // Stored from 1 while the list counts from 0: the first row gives 1.
    entry.tax = quint8(m_ui->TaxCB->currentIndex() + 1);
    entry.description = m_itemText;

    QList<GoodsItemEntry> positions;
    if (computePrice) {
        // No price per unit exists for a quantity that is 0 to thousandths.
        positions = GoodsItemMath::calculatePrice(entry);
        if (positions.isEmpty()) {
            warningFunction()(this, refusedFieldText("Количество"));
            return;
        }
    } else {
        // Gives -1.0, marking that no discounted price was computed for this entry.
        entry.priceWithDiscount = -10000 / 10000.0;
        positions.append(entry);
    }

    // Runs after the last check that can refuse the item, and after the entry has taken its own
    // copy of the description that is cleared here.
    resetForm();
    m_entries.append(positions);
    accept();
}

void AddItemWidget::pressCancel()
{
    resetForm();
    reject();
}

void AddItemWidget::editItemText()
{
    CEditAdditionalTextDialog dialog(QStringLiteral("Редактирование описания товара"), m_itemText,
                                     this);
    // The result of exec is not looked at: the text the editor holds afterwards is taken however
    // it was closed.
    dialog.exec();
    m_itemText = dialog.text();
}

void AddItemWidget::calculatePrice()
{
    // The entry just appended; within one run it is the only one.
    if (m_entries.isEmpty())
        return;
    const QList<GoodsItemEntry> positions = GoodsItemMath::calculatePrice(m_entries.last());
    if (positions.isEmpty())
        return;
    // The entry is removed only once there is a result to replace it, so a failed calculation
    // leaves the list unchanged.
    m_entries.removeLast();
    m_entries.append(positions);
}

void AddItemWidget::resetForm()
{
    m_ui->ArtLE->clear();
    m_ui->NameLE->clear();
    m_ui->PriceLE->clear();
    m_ui->QuantityLE->clear();
    m_ui->DiscountLE->clear();
    // Returns to the choice that checkCorrectData stores as a negative discount.
    m_ui->DiscountIRB->setChecked(true);
    m_ui->TaxCB->setCurrentIndex(0);
    m_itemText.clear();
}
