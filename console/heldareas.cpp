// A page's result area that changes once per request: when the answer's lines are in.
#include "quorvanwindow.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

void QuorvanWindow::holdArea(QPlainTextEdit *area, const QString &progressText)
{
    if (m_heldArea && m_heldArea != area)
        showHeldArea(m_heldArea);
    m_heldArea = area;
    m_heldText = progressText;
    // A register that is slow to answer still shows at once that something happens.
    m_heldTimer.start(kHoldAreaMs);
}

bool QuorvanWindow::showHeldArea(QPlainTextEdit *area, const QStringList &lines, bool follow)
{
    if (!area || area != m_heldArea)
        return false;
    m_heldArea.clear();
    m_heldTimer.stop();
    // One change from the old text to the new: one layout, and the scroll bar's range goes
    // from the old to the new without passing through empty.
    const bool scrollToEnd = follow && area->isVisible();
    QTextCursor all(area->document());
    all.beginEditBlock();
    all.select(QTextCursor::Document);
    all.insertText((QStringList(m_heldText) + lines).join(QLatin1Char('\n')));
    all.endEditBlock();
    QScrollBar *bar = area->verticalScrollBar();
    bar->setValue(scrollToEnd ? bar->maximum() : 0);
    return true;
}

void QuorvanWindow::clearArea(QPlainTextEdit *area)
{
    if (area == m_heldArea) {
        m_heldArea.clear();
        m_heldTimer.stop();
    }
    area->clear();
}
