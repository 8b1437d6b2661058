#include "additemwidget.h"
#include "ceditadditionaltextdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QValidator>
#include <QtTest>

#include <cstdlib>

class AddItemWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void validators_data();
    void validators();
    void emptyField_data();
    void emptyField();
    void unreadableField_data();
    void unreadableField();
    void warningIsAMessageBox();
    void addBuildsEntry_data();
    void addBuildsEntry();
    void addSplitsWithPriceWithDiscount();
    void computedPriceKeepsTypedQuantity_data();
    void computedPriceKeepsTypedQuantity();
    void execStartsWithEmptyList();
    void description_data();
    void description();
    void generatedDataPasses();

private:
    // Texts the dialog would have shown, in the order given. Tests of a successful add need it
    // empty, tests of a refusal need exactly one text in it.
    QStringList m_warnings;
};

namespace {

// Finds a widget by type and object name, so renaming a widget in the form breaks the tests here
// and not at compile time. A missing one ends the whole program through qFatal, which spares the
// callers a null check; a QVERIFY would only leave this helper, and it cannot be used in a
// function that returns a value.
template <typename T> T *child(AddItemWidget &dialog, const char *name)
{
    auto *widget = dialog.findChild<T *>(name);
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

// Returns only after the button's handler is done. If the handler opens a modal window, that means
// after the window is closed, so its answer has to be queued beforehand.
void click(AddItemWidget &dialog, const char *name)
{
    QTest::mouseClick(child<QPushButton>(dialog, name), Qt::LeftButton);
}

// Sets the five text fields only; the tax, the sign of the discount and the PriceWithDiscountC box
// stay as they are. setText() is not held back by a validator, which is how unreadableField() gets
// its texts into the form.
void fill(AddItemWidget &dialog, const QString &price, const QString &quantity,
          const QString &discount)
{
    child<QLineEdit>(dialog, "ArtLE")->setText(QStringLiteral("10500"));
    child<QLineEdit>(dialog, "NameLE")->setText(QStringLiteral("Товар 10500"));
    child<QLineEdit>(dialog, "PriceLE")->setText(price);
    child<QLineEdit>(dialog, "QuantityLE")->setText(quantity);
    child<QLineEdit>(dialog, "DiscountLE")->setText(discount);
}

} // namespace

void AddItemWidgetTest::init()
{
    m_warnings.clear();
    // With a recorder in place a refusal does not open a message box, which would hold up click()
    // until somebody closed it.
    AddItemWidget::setWarningFunction(
        [this](QWidget *, const QString &text) { m_warnings.append(text); });
}

void AddItemWidgetTest::cleanup()
{
    // An empty function brings back the message box. The recorder captures this object, so it must
    // not stay set after the test.
    AddItemWidget::setWarningFunction({});
}

// Each row gives the keys typed and the text left in the field. A refused key is dropped and the
// following ones are still tried: "1e3" loses the "e" and becomes "13".
void AddItemWidgetTest::validators_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");

    QTest::newRow("price takes a point") << "PriceLE"
                                         << "12.34"
                                         << "12.34";
    QTest::newRow("price refuses a third decimal") << "PriceLE"
                                                   << "12.345"
                                                   << "12.34";
    QTest::newRow("price refuses letters") << "PriceLE"
                                           << "1a2"
                                           << "12";
    QTest::newRow("discount refuses a minus") << "DiscountLE"
                                              << "-5"
                                              << "5";
    QTest::newRow("discount refuses an exponent") << "DiscountLE"
                                                  << "1e3"
                                                  << "13";
    QTest::newRow("quantity takes thousandths") << "QuantityLE"
                                                << "0.001"
                                                << "0.001";
    QTest::newRow("quantity stops at thousandths") << "QuantityLE"
                                                   << "1.23456"
                                                   << "1.234";
    // The comma is kept as typed and not turned into a point.
    QTest::newRow("quantity takes a comma") << "QuantityLE"
                                            << "1,5"
                                            << "1,5";
    QTest::newRow("quantity stops at its limit") << "QuantityLE"
                                                 << "999"
                                                 << "99";
    // The comma counts as the decimal sign, so "8" and "4" fill the two decimals and the remaining
    // "0.00" is refused key by key.
    QTest::newRow("price refuses a group separator") << "PriceLE"
                                                     << "1,840.00"
                                                     << "1,84";
}

void AddItemWidgetTest::validators()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);

    AddItemWidget dialog;
    auto *edit = child<QLineEdit>(dialog, field.toLatin1().constData());
    // Keys are sent one at a time because the validator acts on typed input; setText() would put
    // the whole text in unfiltered.
    QTest::keyClicks(edit, typed);
    QTEST(edit->text(), "shown");
}

void AddItemWidgetTest::emptyField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");

    QTest::newRow("article") << "ArtLE"
                             << "Поле 'Артикул' не должно быть пустым";
    QTest::newRow("name") << "NameLE"
                          << "Поле 'Название' не должно быть пустым";
    QTest::newRow("price") << "PriceLE"
                           << "Поле 'Цена' не должно быть пустым";
    QTest::newRow("quantity") << "QuantityLE"
                              << "Поле 'Количество' не должно быть пустым";
    QTest::newRow("discount") << "DiscountLE"
                              << "Поле 'Скидка' не должно быть пустым";
}

void AddItemWidgetTest::emptyField()
{
    QFETCH(QString, field);
    QFETCH(QString, message);

    AddItemWidget dialog;
    dialog.show();
    // Every field is filled with a good value before one is cleared, so the warning can only be
    // about that one.
    fill(dialog, "10.00", "3", "1.00");
    child<QLineEdit>(dialog, field.toLatin1().constData())->clear();
    click(dialog, "AddB");

    // Comparing the whole list also proves that a single press gives a single warning.
    QCOMPARE(m_warnings, QStringList {message});
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.entries().isEmpty());
    // The form is left as typed for the operator to complete.
    QCOMPARE(child<QLineEdit>(dialog, "PriceLE")->text(),
             field == "PriceLE" ? QString() : QStringLiteral("10.00"));
}

// Texts put past the validators (pasted, set by code) are refused, never read as 0.
void AddItemWidgetTest::unreadableField_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("computePrice");

    QTest::newRow("group separator in the price") << "1,840.00"
                                                  << "1"
                                                  << "0"
                                                  << "Некорректно заполнено поле 'Цена'" << false;
    QTest::newRow("quantity beyond 100") << "10"
                                         << "999"
                                         << "0"
                                         << "Некорректно заполнено поле 'Количество'" << false;
    QTest::newRow("quantity past thousandths")
        << "10"
        << "0.0004"
        << "0"
        << "Некорректно заполнено поле 'Количество'" << false;
    QTest::newRow("quantity of nothing") << "10"
                                         << "0"
                                         << "0"
                                         << "Некорректно заполнено поле 'Количество'" << false;
    QTest::newRow("quantity of nothing with the price computed")
        << "10"
        << "0.000"
        << "0"
        << "Некорректно заполнено поле 'Количество'" << true;
    QTest::newRow("exponent in the discount") << "10"
                                              << "1"
                                              << "1e2"
                                              << "Некорректно заполнено поле 'Скидка'" << false;
}

void AddItemWidgetTest::unreadableField()
{
    QFETCH(QString, price);
    QFETCH(QString, quantity);
    QFETCH(QString, discount);
    QFETCH(QString, message);
    QFETCH(bool, computePrice);

    AddItemWidget dialog;
    dialog.show();
    fill(dialog, price, quantity, discount);
    child<QCheckBox>(dialog, "PriceWithDiscountC")->setChecked(computePrice);
    click(dialog, "AddB");
    QCOMPARE(m_warnings, QStringList {message});
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.entries().isEmpty());
}

void AddItemWidgetTest::warningIsAMessageBox()
{
    // Undoes what init() set, so that the dialog's own way of warning is tested.
    AddItemWidget::setWarningFunction({});
    AddItemWidget dialog;
    dialog.show();

    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Starts as a text the box cannot have, so the later comparison with an empty title also shows
    // that the timer's code ran.
    QString title = QStringLiteral("unset");
    QString text;
    // Must be queued before the click: click() sits in the box's event loop until accept() closes
    // it.
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        icon = box->icon();
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    // All fields are empty here, and the article is the one reported.
    click(dialog, "AddB");

    QCOMPARE(icon, QMessageBox::Warning);
    QCOMPARE(title, QString());
    QCOMPARE(text, QStringLiteral("Поле 'Артикул' не должно быть пустым"));
    QVERIFY(dialog.entries().isEmpty());
}

void AddItemWidgetTest::addBuildsEntry_data()
{
    QTest::addColumn<bool>("markup");
    QTest::addColumn<int>("taxIndex");
    QTest::addColumn<double>("discount");

    // The typed discount is "1.50" in both rows. DiscountIRB turns it into -1.5 and DiscountDRB
    // leaves it at 1.5, so the sign in the entry tells a discount from a markup.
    QTest::newRow("discount is negated") << false << 0 << -1.5;
    QTest::newRow("markup stays positive") << true << 5 << 1.5;
}

void AddItemWidgetTest::addBuildsEntry()
{
    QFETCH(bool, markup);
    QFETCH(int, taxIndex);

    AddItemWidget dialog;
    dialog.show();
    fill(dialog, "10.50", "2.125", "1.50");
    child<QRadioButton>(dialog, markup ? "DiscountDRB" : "DiscountIRB")->setChecked(true);
    child<QComboBox>(dialog, "TaxCB")->setCurrentIndex(taxIndex);
    click(dialog, "AddB");

    QVERIFY(m_warnings.isEmpty());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    const QList<GoodsItemEntry> entries = dialog.entries();
    QCOMPARE(entries.size(), 1);
    const GoodsItemEntry &entry = entries.first();
    QCOMPARE(entry.article, QStringLiteral("10500"));
    QCOMPARE(entry.name, QStringLiteral("Товар 10500"));
    QCOMPARE(entry.price, 10.5);
    QCOMPARE(entry.quantity, 2.125);
    QTEST(entry.discount, "discount");
    // -1.0 stands for "no price with discount", the value an entry has while PriceWithDiscountC is
    // off.
    QCOMPARE(entry.priceWithDiscount, -1.0);
    // The entry's tax counts from 1 and the combo box from 0: index 0 gives 1, index 5 gives 6.
    QCOMPARE(int(entry.tax), taxIndex + 1);
    QCOMPARE(entry.description, QString());

    // The form is reset for the next item.
    for (const char *name : {"ArtLE", "NameLE", "PriceLE", "QuantityLE", "DiscountLE"})
        QVERIFY2(child<QLineEdit>(dialog, name)->text().isEmpty(), name);
    // In the markup row DiscountDRB was chosen, so this shows that the reset goes back to
    // DiscountIRB.
    QVERIFY(child<QRadioButton>(dialog, "DiscountIRB")->isChecked());
    QCOMPARE(child<QComboBox>(dialog, "TaxCB")->currentIndex(), 0);
}

// Three pieces at 10.00 less 1.00 make 29.00, and 29.00 / 3 is no whole number of hundredths. The
// position is therefore split: 2 x 9.67 = 19.34 and 1 x 9.66 together give exactly 29.00.
void AddItemWidgetTest::addSplitsWithPriceWithDiscount()
{
    AddItemWidget dialog;
    dialog.show();
    fill(dialog, "10.00", "3", "1.00");
    child<QComboBox>(dialog, "TaxCB")->setCurrentIndex(3);
    child<QCheckBox>(dialog, "PriceWithDiscountC")->setChecked(true);
    click(dialog, "AddB");

    const QList<GoodsItemEntry> entries = dialog.entries();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).priceWithDiscount, 9.67);
    QCOMPARE(entries.at(0).quantity, 2.0);
    QCOMPARE(entries.at(1).priceWithDiscount, 9.66);
    QCOMPARE(entries.at(1).quantity, 1.0);
    for (const GoodsItemEntry &entry : entries) {
        QCOMPARE(entry.article, QStringLiteral("10500"));
        QCOMPARE(entry.price, 10.0);
        QCOMPARE(int(entry.tax), 4);
    }
    // The two rows together make the position's total of 29.00.
    double total = 0;
    // The entry's discount is negative, so it is added. The rows come to 30.00 before discount, so
    // their two discounts must sum to -1.00.
    for (const GoodsItemEntry &entry : entries)
        total += entry.quantity * entry.price + entry.discount;
    // Compared in whole hundredths, so that binary rounding in the sum does not matter.
    QCOMPARE(qRound64(total * 100), qint64(2900));
    // The choice is kept for the next item.
    QVERIFY(child<QCheckBox>(dialog, "PriceWithDiscountC")->isChecked());
}

void AddItemWidgetTest::computedPriceKeepsTypedQuantity_data()
{
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<double>("priceWithDiscount");
    QTest::addColumn<double>("sentQuantity");

    // 10.00 x 0.004 = 0.04, less 0.01: 0.03 over 0.004 is 7.50
    QTest::newRow("four thousandths") << "0.004"
                                      << "0.01" << 7.5 << 0.004;
    // 10.00 x 0.125 = 1.25, less 0.01: 1.24 over 0.125 is 9.92
    QTest::newRow("an eighth") << "0,125"
                               << "0.01" << 9.92 << 0.125;
}

void AddItemWidgetTest::computedPriceKeepsTypedQuantity()
{
    QFETCH(QString, quantity);
    QFETCH(QString, discount);

    AddItemWidget dialog;
    dialog.show();
    fill(dialog, "10.00", quantity, discount);
    child<QCheckBox>(dialog, "PriceWithDiscountC")->setChecked(true);
    click(dialog, "AddB");

    QVERIFY(m_warnings.isEmpty());
    const QList<GoodsItemEntry> entries = dialog.entries();
    QCOMPARE(entries.size(), 1);
    QTEST(entries.first().priceWithDiscount, "priceWithDiscount");
    QTEST(entries.first().quantity, "sentQuantity");
}

// Runs the same dialog twice. The entry added in the first run must be gone after the second,
// cancelled one, unlike with show(), where the entries of earlier rounds stay in the list.
void AddItemWidgetTest::execStartsWithEmptyList()
{
    AddItemWidget dialog;
    // Fires once exec() has started its event loop; after exec() it would be too late, as the call
    // returns only when a button ends the run.
    QTimer::singleShot(0, &dialog, [&dialog] {
        fill(dialog, "1.00", "1", "0.00");
        click(dialog, "AddB");
    });
    QCOMPARE(dialog.exec(), 1);
    QCOMPARE(dialog.entries().size(), 1);

    QTimer::singleShot(0, &dialog, [&dialog] {
        fill(dialog, "2.00", "1", "0.00");
        click(dialog, "CancelB");
    });
    QCOMPARE(dialog.exec(), 0);
    QVERIFY(dialog.entries().isEmpty());
    // Cancel resets the form as well.
    QVERIFY(child<QLineEdit>(dialog, "PriceLE")->text().isEmpty());
}

void AddItemWidgetTest::description_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("description");

    QTest::newRow("accepted edit becomes the description") << true << "Красный, 42";
    QTest::newRow("cancelled edit keeps the description") << false << "**Описание товара**";
}

void AddItemWidgetTest::description()
{
    QFETCH(bool, accept);

    AddItemWidget dialog;
    dialog.show();
    // Fills the description along with the fields; it is the text the editor is expected to open
    // with.
    dialog.generateData();

    QString title;
    QString shownText;
    QTimer::singleShot(0, this, [&] {
        auto *editor = qobject_cast<CEditAdditionalTextDialog *>(QApplication::activeModalWidget());
        QVERIFY(editor);
        title = editor->windowTitle();
        shownText = editor->text();
        // The text is replaced in both rows, so the cancelled row really has an edit to throw
        // away.
        editor->findChild<QPlainTextEdit *>("AdditionalTextTE")
            ->setPlainText(QStringLiteral("Красный, 42"));
        if (accept)
            editor->accept();
        else
            editor->reject();
    });
    click(dialog, "ItemTextB");
    QCOMPARE(title, QStringLiteral("Редактирование описания товара"));
    QCOMPARE(shownText, QStringLiteral("**Описание товара**"));

    click(dialog, "AddB");
    QCOMPARE(dialog.entries().size(), 1);
    QTEST(dialog.entries().first().description, "description");

    // The description does not carry over to the next item.
    dialog.show();
    // Adding has emptied the form, so it is filled again, this time without generateData() and
    // thus without a description.
    fill(dialog, "1.00", "1", "0.00");
    click(dialog, "AddB");
    QCOMPARE(dialog.entries().last().description, QString());
}

void AddItemWidgetTest::generatedDataPasses()
{
    AddItemWidget dialog;
    auto *priceWithDiscount = child<QCheckBox>(dialog, "PriceWithDiscountC");
    const char *amountFields[] = {"PriceLE", "QuantityLE", "DiscountLE"};

    for (unsigned seed = 1; seed <= 400; ++seed) {
        const QByteArray where = "seed " + QByteArray::number(seed);
        const bool computed = seed % 2 == 0;
        std::srand(seed);
        dialog.show();
        priceWithDiscount->setChecked(computed);
        dialog.generateData();

        const double price = child<QLineEdit>(dialog, "PriceLE")->text().toDouble();
        const double quantity = child<QLineEdit>(dialog, "QuantityLE")->text().toDouble();
        const double discount = child<QLineEdit>(dialog, "DiscountLE")->text().toDouble();
        for (const char *name : amountFields) {
            auto *edit = child<QLineEdit>(dialog, name);
            QString text = edit->text();
            int position = 0;
            QVERIFY2(edit->validator()->validate(text, position) == QValidator::Acceptable,
                     where + " " + name + " " + text.toLatin1());
        }

        const int before = dialog.entries().size();
        click(dialog, "AddB");
        QVERIFY2(m_warnings.isEmpty(), where + " " + m_warnings.join(' ').toUtf8());
        QVERIFY2(!dialog.isVisible(), where);
        const QList<GoodsItemEntry> added = dialog.entries().mid(before);
        QVERIFY2(added.size() == 1 || (computed && added.size() == 2), where);

        const GoodsItemEntry &first = added.first();
        const int article = first.article.toInt();
        QVERIFY2(article >= 10001 && article <= 11000, where);
        QCOMPARE(first.name, QStringLiteral("Товар %1").arg(article));
        QVERIFY2(first.tax >= 1 && first.tax <= 6, where);
        QCOMPARE(first.description, QStringLiteral("**Описание товара**"));
        QVERIFY2(price >= 5.01 && price <= 332.68, where);
        QVERIFY2(discount >= 0.01 && discount <= 5.0, where);
        QCOMPARE(first.price, price);
        if (computed) {
            // The positions share the typed quantity, thousandths included.
            double sum = 0;
            for (const GoodsItemEntry &entry : added)
                sum += entry.quantity;
            QCOMPARE(qRound64(sum * 1000), qRound64(quantity * 1000));
        } else {
            QVERIFY2(quantity >= 0.001 && quantity <= 1.0, where);
            QCOMPARE(first.quantity, quantity);
            QCOMPARE(first.discount, -discount);
            QCOMPARE(first.priceWithDiscount, -1.0);
        }
    }
}

// Widgets need a QApplication, which this main creates.
QTEST_MAIN(AddItemWidgetTest)
#include "tst_additemwidget.moc"
