// The standard dialogs speak Russian with Qt's own translations loaded.
#include "qttranslations.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

// Checks that installing Qt's own translations makes the standard dialogs Russian. The
// installation is done once in initTestCase, before any dialog is created, because the widgets
// take their texts when they are built; if it fails, the other tests do not run. The tests then
// build dialogs without showing them and compare the texts of their buttons and labels.
class TestQtTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void messageBoxButtons_data();
    void messageBoxButtons();
    void fileDialog();
};

void TestQtTranslations::initTestCase()
{
    QString error;
    QVERIFY2(installQtTranslations(*qApp, error), qPrintable(error));
}

void TestQtTranslations::messageBoxButtons_data()
{
    // The button travels as a plain int and is cast back in the test.
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");

    QTest::newRow("Yes") << int(QMessageBox::Yes) << QStringLiteral("&Да");
    QTest::newRow("No") << int(QMessageBox::No) << QStringLiteral("&Нет");
    QTest::newRow("Cancel") << int(QMessageBox::Cancel) << QStringLiteral("Отмена");
    // "OK" reads the same without a translation, so the other rows are the ones that prove it.
    QTest::newRow("Ok") << int(QMessageBox::Ok) << QStringLiteral("OK");
}

void TestQtTranslations::messageBoxButtons()
{
    QFETCH(int, button);
    QFETCH(QString, text);

    QMessageBox box(QMessageBox::Question, QStringLiteral("Запрос"), QStringLiteral("Текст"),
                    QMessageBox::StandardButton(button));
    // The lookup finds the button because the box was created with just that one.
    QCOMPARE(box.button(QMessageBox::StandardButton(button))->text(), text);
}

void TestQtTranslations::fileDialog()
{
    QFileDialog dialog(nullptr, QStringLiteral("Выбор файла прошивки"));
    // The labels looked up below belong to Qt's own dialog; a native one has no such child
    // widgets.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Found by the object names Qt uses inside its dialog, so the pointers are checked before use
    // in case a name is not there.
    const auto *lookIn = dialog.findChild<QLabel *>(QStringLiteral("lookInLabel"));
    const auto *fileName = dialog.findChild<QLabel *>(QStringLiteral("fileNameLabel"));
    QVERIFY(lookIn);
    QVERIFY(fileName);
    QCOMPARE(lookIn->text(), QStringLiteral("Перейти к:"));
    // The ampersand marks the shortcut letter and is part of the text.
    QCOMPARE(fileName->text(), QStringLiteral("&Имя файла:"));
    const auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QVERIFY(buttons);
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
}

QTEST_MAIN(TestQtTranslations)
#include "tst_qttranslations.moc"
