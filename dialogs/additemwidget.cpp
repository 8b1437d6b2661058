#include "additemwidget.h"

#include "ceditadditionaltextdialog.h"
#include "goodsitemmath.h"
#include "ui_additemwidget.h"

#include <QDoubleValidator>
#include <QLocale>
#include <QMessageBox>

#include <cstdlib>
#include <ctime>

namespace {

void showWarningBox(QWidget *parent, const QString &text)
{
    QMessageBox::warning(parent, QString(), text);
}

AddItemWidget::WarningFunction &warningFunction()
{
    static AddItemWidget::WarningFunction function = showWarningBox;
    return function;
}

QDoubleValidator *createValidator(double top, int decimals, QObject *parent)
{
    auto *validator = new QDoubleValidator(0, top, decimals, parent);
    validator->setNotation(QDoubleValidator::StandardNotation);
    validator->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    return validator;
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
    std::srand(unsigned(std::time(nullptr)));

    QDoubleValidator *amountValidator = createValidator(9999999, 2, this);
    m_ui->PriceLE->setValidator(amountValidator);
    m_ui->DiscountLE->setValidator(amountValidator);
    m_ui->QuantityLE->setValidator(createValidator(100, 9999999, this));

    connect(m_ui->GenerateB, &QPushButton::clicked, this, &AddItemWidget::generateData);
    connect(m_ui->CancelB, &QPushButton::clicked, this, &AddItemWidget::pressCancel);
    connect(m_ui->AddB, &QPushButton::clicked, this, &AddItemWidget::checkCorrectData);
    connect(m_ui->ItemTextB, &QPushButton::clicked, this, &AddItemWidget::editItemText);
}

AddItemWidget::~AddItemWidget() = default;

QList<GoodsItemEntry> AddItemWidget::entries() const
{
    return m_entries;
}

void AddItemWidget::setWarningFunction(WarningFunction function)
{
    warningFunction() = function ? std::move(function) : WarningFunction(showWarningBox);
}

int AddItemWidget::exec()
{
    m_entries.clear();
    return QDialog::exec();
}

void AddItemWidget::generateData()
{
    const int article = drawNumber() % 1000 + 10001;
    m_ui->ArtLE->setText(QString::number(article));
    m_ui->NameLE->setText(QStringLiteral("Товар %1").arg(article));
    m_ui->PriceLE->setText(QString::number(float(drawNumber() % 100000 + 501) / 100, 'f', 2));
    m_ui->QuantityLE->setText(QString::number(float(drawNumber() % 1000 + 1) / 1000, 'f', 3));
    m_ui->DiscountLE->setText(QString::number(float(drawNumber() % 500 + 1) / 100, 'f', 2));
    m_ui->TaxCB->setCurrentIndex(drawNumber() % 6);
    m_itemText = QStringLiteral("**Описание товара**");
}

void AddItemWidget::checkCorrectData()
{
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

    GoodsItemEntry entry;
    entry.article = m_ui->ArtLE->text();
    entry.name = m_ui->NameLE->text();
    entry.price = m_ui->PriceLE->text().toDouble();
    entry.quantity = m_ui->QuantityLE->text().toDouble();
    entry.discount = m_ui->DiscountLE->text().toDouble();
    if (m_ui->DiscountIRB->isChecked())
        entry.discount = -entry.discount;
    entry.tax = quint8(m_ui->TaxCB->currentIndex() + 1);
    entry.description = m_itemText;

    resetForm();

    const bool computePrice = m_ui->PriceWithDiscountC->isChecked();
    if (!computePrice)
        entry.priceWithDiscount = -10000 / 10000.0;
    m_entries.append(entry);
    if (computePrice)
        calculatePrice();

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
    dialog.exec();
    m_itemText = dialog.text();
}

void AddItemWidget::calculatePrice()
{
    // The entry just appended; within one run it is the only one.
    if (m_entries.isEmpty())
        return;
    const GoodsItemEntry entry = m_entries.takeLast();
    m_entries.append(GoodsItemMath::calculatePrice(entry));
}

void AddItemWidget::resetForm()
{
    m_ui->ArtLE->clear();
    m_ui->NameLE->clear();
    m_ui->PriceLE->clear();
    m_ui->QuantityLE->clear();
    m_ui->DiscountLE->clear();
    m_ui->DiscountIRB->setChecked(true);
    m_ui->TaxCB->setCurrentIndex(0);
    m_itemText.clear();
}
