/*
 * Checks that CEditAdditionalTextDialog gives back an edited text only when the run ended with OK.
 * Each run is modal, so runEditing() queues the typing and the closing action first and then
 * blocks in exec() until that action ends it. runEnd() takes the closing action from its table and
 * runs the same dialog a second time to see which text a cancel returns to.
 */
#include "ceditadditionaltextdialog.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

class CEditAdditionalTextDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void showsTitleAndText();
    void runEnd_data();
    void runEnd();
};

namespace {

// Several lines and a trailing line break, so a dialog that trimmed or joined lines would fail.
const QString defaultText = QStringLiteral("****\nЗдравствуйте!\n****\n");

// Runs the dialog modally; while it runs, types text into the editor and ends the run.
int runEditing(CEditAdditionalTextDialog &dialog, const QString &text,
               const std::function<void(CEditAdditionalTextDialog &)> &finish)
{
    // Queued before exec(), whose event loop is what fires it. The text and the closing action are
    // copied into the lambda, the dialog is used by reference.
    QTimer::singleShot(0, &dialog, [&dialog, text, finish] {
        auto *editor = dialog.findChild<QPlainTextEdit *>("AdditionalTextTE");
        editor->setPlainText(text);
        finish(dialog);
    });
    return dialog.exec();
}

// Looks the button up by its standard role, so the label and its language do not matter.
QPushButton *button(CEditAdditionalTextDialog &dialog, QDialogButtonBox::StandardButton which)
{
    return dialog.findChild<QDialogButtonBox *>("AdditionalTextBB")->button(which);
}

} // namespace

void CEditAdditionalTextDialogTest::showsTitleAndText()
{
    CEditAdditionalTextDialog dialog(QStringLiteral("Редактирование текста заголовка"),
                                     defaultText);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Редактирование текста заголовка"));
    QCOMPARE(dialog.findChild<QPlainTextEdit *>("AdditionalTextTE")->toPlainText(), defaultText);
    QCOMPARE(dialog.text(), defaultText);
}

using Finish = std::function<void(CEditAdditionalTextDialog &)>;
// Lets the test table store a Finish in a QVariant. It has to stand outside any namespace and
// before the first addColumn<Finish>().
Q_DECLARE_METATYPE(Finish)

void CEditAdditionalTextDialogTest::runEnd_data()
{
    QTest::addColumn<Finish>("finish");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("kept");

    QTest::newRow("OK keeps the edit") << Finish([](CEditAdditionalTextDialog &d) {
        QTest::mouseClick(button(d, QDialogButtonBox::Ok), Qt::LeftButton);
    }) << int(QDialog::Accepted) << true;
    QTest::newRow("Cancel discards the edit") << Finish([](CEditAdditionalTextDialog &d) {
        QTest::mouseClick(button(d, QDialogButtonBox::Cancel), Qt::LeftButton);
    }) << int(QDialog::Rejected) << false;
    QTest::newRow("Escape discards the edit")
        << Finish([](CEditAdditionalTextDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); })
        << int(QDialog::Rejected) << false;
    // Closing a visible QDialog counts as a reject, so exec() returns as it does for Cancel.
    QTest::newRow("closing the window discards the edit")
        << Finish([](CEditAdditionalTextDialog &d) { d.close(); }) << int(QDialog::Rejected)
        << false;
}

void CEditAdditionalTextDialogTest::runEnd()
{
    QFETCH(Finish, finish);
    QFETCH(bool, kept);

    CEditAdditionalTextDialog dialog(QStringLiteral("Текст"), defaultText);
    const QString edited = QStringLiteral("Строка 1\nСтрока 2");
    // The run happens inside the macro, which compares what exec() returned with the row's
    // "result" column.
    QTEST(runEditing(dialog, edited, finish), "result");
    const QString expected = kept ? edited : defaultText;
    QCOMPARE(dialog.text(), expected);

    // A later cancelled run falls back to the last accepted text, not to the default.
    runEditing(dialog, QStringLiteral("discarded"), [](CEditAdditionalTextDialog &d) {
        QTest::mouseClick(button(d, QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    // After OK this is the edited text of the first run; in the other rows nothing was ever
    // accepted, so it is still the text given to the constructor.
    QCOMPARE(dialog.text(), expected);
}

QTEST_MAIN(CEditAdditionalTextDialogTest)
#include "tst_ceditadditionaltextdialog.moc"
