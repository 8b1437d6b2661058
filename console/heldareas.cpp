// A page's result area that changes once per request: when the answer's lines are in.
#include "quorvanwindow.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

void QuorvanWindow::holdArea(QPlainTextEdit *area, const QString &progressText)
{
    if (m_heldArea && m_heldArea != area)
        showHeldArea(m_heldArea);
    m_heldArea = area;
    m_heldLines = QStringList(progressText);
    // A register that is slow to answer still shows at once that something happens.
    m_heldTimer.start(kHoldAreaMs);
}

namespace {

// Replaces the block's text by line, changing only the characters between what both start and
// end with.
void replaceDiffering(const QTextBlock &block, const QString &line)
{
    const QString old = block.text();
    if (old == line)
        return;
    int prefix = 0;
    while (prefix < old.size() && prefix < line.size() && old.at(prefix) == line.at(prefix))
        ++prefix;
    int suffix = 0;
    while (suffix < old.size() - prefix && suffix < line.size() - prefix
           && old.at(old.size() - 1 - suffix) == line.at(line.size() - 1 - suffix))
        ++suffix;
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + prefix);
    cursor.setPosition(block.position() + old.size() - suffix, QTextCursor::KeepAnchor);
    cursor.insertText(line.mid(prefix, line.size() - prefix - suffix));
}

} // namespace

bool QuorvanWindow::showHeldArea(QPlainTextEdit *area, const QStringList &lines, bool follow)
{
    if (!area || area != m_heldArea)
        return false;
    m_heldArea.clear();
    m_heldTimer.stop();
    releaseHeldWidgets();
    const bool scrollToEnd = follow && area->isVisible();
    const QString text = (m_heldLines + lines).join(QLatin1Char('\n'));
    m_heldLines.clear();
    QTextDocument *document = area->document();
    const QStringList shown = text.split(QLatin1Char('\n'));
    if (document->blockCount() == shown.size() && !document->isEmpty()) {
        // As many lines as before (the same page asked again): only what differs is replaced,
        // each within its line, so the lines that stay keep their layout and are not painted
        // again, and the scroll bar keeps its range.
        QTextBlock block = document->firstBlock();
        for (const QString &line : shown) {
            replaceDiffering(block, line);
            block = block.next();
        }
    } else {
        // One change from the old text to the new: one layout, and the scroll bar's range goes
        // from the old to the new without passing through empty.
        QTextCursor all(document);
        all.beginEditBlock();
        all.select(QTextCursor::Document);
        all.insertText(text);
        all.endEditBlock();
    }
    // As after emptying it: no selection is left.
    QTextCursor cursor = area->textCursor();
    if (cursor.hasSelection()) {
        cursor.clearSelection();
        area->setTextCursor(cursor);
    }
    QScrollBar *bar = area->verticalScrollBar();
    bar->setValue(scrollToEnd ? bar->maximum() : 0);
    return true;
}

void QuorvanWindow::holdAreaEmptied(QPlainTextEdit *area)
{
    holdArea(area, QString());
    m_heldLines.clear();
}

namespace {

// A widget held with the area: what it showed when held, and whether it moved or changed size
// since (its parent then painted over its place).
class HeldWidget : public QObject
{
public:
    explicit HeldWidget(QWidget *widget)
        : QObject(widget)
        , m_widget(widget)
    {
        if (auto *label = qobject_cast<QLabel *>(widget))
            m_text = label->text();
        widget->installEventFilter(this);
        widget->setUpdatesEnabled(false);
    }

    void release()
    {
        m_widget->removeEventFilter(this);
        auto *label = qobject_cast<QLabel *>(m_widget);
        if (label && !m_moved && label->text() == m_text) {
            // It shows what it showed: nothing of it to paint again.
            m_widget->setAttribute(Qt::WA_ForceUpdatesDisabled, false);
            m_widget->setAttribute(Qt::WA_UpdatesDisabled, false);
        } else {
            m_widget->setUpdatesEnabled(true);
        }
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            m_moved = true;
        return false;
    }

private:
    QWidget *m_widget;
    QString m_text;
    bool m_moved = false;
};

} // namespace

void QuorvanWindow::holdWithArea(QWidget *widget)
{
    if (!m_heldArea || !widget->updatesEnabled())
        return;
    m_heldWidgets.append(new HeldWidget(widget));
}

void QuorvanWindow::releaseHeldWidgets()
{
    for (const QPointer<QObject> &held : qAsConst(m_heldWidgets)) {
        if (held) {
            static_cast<HeldWidget *>(held.data())->release();
            delete held.data();
        }
    }
    m_heldWidgets.clear();
}

bool QuorvanWindow::gatherHeldLines(QPlainTextEdit *area, const QStringList &lines)
{
    if (!area || area != m_heldArea)
        return false;
    m_heldLines += lines;
    return true;
}

void QuorvanWindow::clearArea(QPlainTextEdit *area)
{
    if (area == m_heldArea) {
        m_heldArea.clear();
        m_heldTimer.stop();
        releaseHeldWidgets();
    }
    area->clear();
}
