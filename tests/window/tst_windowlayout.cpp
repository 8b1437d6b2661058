// Every page whole at the window's 1024x720: nothing clipped, nothing below the fold, the result
// area tall enough to read, and no page that scrolls inside its tool box.
#include "quorvanwindow.h"
#include "windowtestsupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBox>
#include <QtTest>

namespace {

// Lines a result area shows at least.
constexpr int ResultLines = 10;

} // namespace

class TestWindowLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pageWhole_data();
    void pageWhole();
    void firmwareFileLooksReadOnly();

private:
    QTemporaryDir m_logDir;
};

void TestWindowLayout::initTestCase()
{
    Q_INIT_RESOURCE(quorvan);
    LogReader::configure(m_logDir.path());
}

void TestWindowLayout::pageWhole_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("page");

    QuorvanWindow window;
    auto *tabs = formWidget<QTabWidget>(window, "BaseOPWidget");
    for (int t = 0; t < tabs->count(); ++t) {
        // Its form is built when it is first shown.
        tabs->setCurrentIndex(t);
        const QToolBox *box = tabs->widget(t)->findChild<QToolBox *>();
        if (!box) {
            QTest::newRow(qPrintable(tabs->widget(t)->objectName())) << t << -1;
            continue;
        }
        for (int p = 0; p < box->count(); ++p)
            QTest::newRow(qPrintable(box->widget(p)->objectName())) << t << p;
    }
}

void TestWindowLayout::pageWhole()
{
    QFETCH(int, tab);
    QFETCH(int, page);

    QuorvanWindow window;
    QCOMPARE(window.size(), QSize(1024, 720));
    auto *tabs = formWidget<QTabWidget>(window, "BaseOPWidget");
    // Layout does not depend on being connected; every tab is shown as it will be.
    tabs->setTabEnabled(tab, true);
    tabs->setCurrentIndex(tab);
    QWidget *shown = tabs->widget(tab);
    // The area the page is seen through: its tool box item, or the tab itself.
    QWidget *frame = shown;
    if (page >= 0) {
        auto *box = shown->findChild<QToolBox *>();
        box->setCurrentIndex(page);
        shown = box->widget(page);
        auto *scroll = qobject_cast<QScrollArea *>(shown->parentWidget()->parentWidget());
        QVERIFY(scroll);
        frame = scroll->viewport();
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();

    if (page >= 0) {
        // Whole in its tool box item: the item never scrolls, so the wheel belongs to the
        // table or text under the pointer alone.
        auto *scroll = qobject_cast<QScrollArea *>(frame->parentWidget());
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    }
    const QRect seen = frame->rect();
    auto visibleWhole = [&](const QWidget *w) {
        const QRect r(w->mapTo(frame, QPoint(0, 0)), w->size());
        return seen.contains(r);
    };

    for (const QWidget *w : shown->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(&window))
            continue;
        const QString name = w->objectName();
        if (const auto *label = qobject_cast<const QLabel *>(w)) {
            if (label->text().isEmpty())
                continue;
            QVERIFY2(visibleWhole(w), qPrintable(name));
            if (label->wordWrap()) {
                QVERIFY2(w->height() >= label->heightForWidth(w->width()), qPrintable(name));
            } else {
                QVERIFY2(w->width() >= w->sizeHint().width(), qPrintable(name));
                QVERIFY2(w->height() >= w->sizeHint().height(), qPrintable(name));
            }
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(w)) {
            if (button->text().isEmpty())
                continue;
            QVERIFY2(visibleWhole(w), qPrintable(name));
            QVERIFY2(w->width() >= w->sizeHint().width(), qPrintable(name));
            QVERIFY2(w->height() >= w->sizeHint().height(), qPrintable(name));
        } else if (qobject_cast<const QComboBox *>(w) || qobject_cast<const QLineEdit *>(w)) {
            // Wide enough for the longest item, and a field for a typical value.
            if (!w->parentWidget()->inherits("QComboBox"))
                QVERIFY2(w->width() >= w->sizeHint().width(), qPrintable(name));
        } else if (const auto *group = qobject_cast<const QGroupBox *>(w)) {
            QVERIFY2(visibleWhole(w), qPrintable(name));
            QVERIFY2(w->width() >= group->minimumSizeHint().width(), qPrintable(name));
        } else if (const auto *table = qobject_cast<const QTableWidget *>(w)) {
            QVERIFY2(visibleWhole(w), qPrintable(name));
            const QHeaderView *header = table->horizontalHeader();
            int length = 0;
            for (int i = 0; i < header->count(); ++i) {
                const QString text = table->horizontalHeaderItem(i)->text();
                QVERIFY2(header->sectionSize(i) >= header->sectionSizeHint(i),
                         qPrintable(name + ": " + text));
                length += header->sectionSize(i);
            }
            // Every column in sight without scrolling sideways.
            QVERIFY2(length <= table->viewport()->width(), qPrintable(name));
        } else if (const auto *edit = qobject_cast<const QPlainTextEdit *>(w)) {
            if (!edit->isReadOnly())
                continue;
            QVERIFY2(visibleWhole(w), qPrintable(name));
            const int lines = edit->viewport()->height() / edit->fontMetrics().lineSpacing();
            QVERIFY2(lines >= ResultLines,
                     qPrintable(QStringLiteral("%1 shows %2 lines").arg(name).arg(lines)));
        }
    }
}

void TestWindowLayout::firmwareFileLooksReadOnly()
{
    QuorvanWindow window;
    auto *tabs = formWidget<QTabWidget>(window, "BaseOPWidget");
    auto *tab = formWidget<QWidget>(window, "FirmwareOPTab");
    tabs->setTabEnabled(tabs->indexOf(tab), true);
    tabs->setCurrentWidget(tab);
    auto *file = formWidget<QLineEdit>(window, "FWFileLE");
    QVERIFY(file->isReadOnly());
    file->setPlaceholderText(QString());
    // An editable field beside it, empty as the file field is at start.
    QLineEdit editable(file->parentWidget());
    editable.setGeometry(file->geometry().translated(0, file->height()));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The background in the middle of each field, clear of frame and text.
    auto background = [](QLineEdit *edit) {
        const QImage image = edit->grab().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    };
    QVERIFY(background(file) != background(&editable));
    // In the window's font, as its neighbours.
    QCOMPARE(QFontInfo(file->font()).pointSize(), QFontInfo(editable.font()).pointSize());
    QCOMPARE(background(file), window.palette().color(QPalette::Window));
    // Not a stop of the Tab key either.
    QCOMPARE(file->focusPolicy() & Qt::TabFocus, 0);
}

QTEST_MAIN(TestWindowLayout)
#include "tst_windowlayout.moc"
