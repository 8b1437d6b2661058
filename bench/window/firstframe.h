#pragma once

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace bench {

// Ends a start-up run: once the first frame of the shown widget is painted and flushed (the
// expose of its window, or an update request once exposed, handled), prints "painted" and quits.
class FirstFrame : public QObject
{
public:
    explicit FirstFrame(QWidget *widget)
        : m_widget(widget)
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_done || m_delivering)
            return false;
        if (watched == m_widget && event->type() == QEvent::Show && m_widget->windowHandle()
            && !m_watchingWindow) {
            m_widget->windowHandle()->installEventFilter(this);
            m_watchingWindow = true;
        }
        const bool frame = (watched == m_widget && event->type() == QEvent::UpdateRequest)
            || (watched == m_widget->windowHandle() && event->type() == QEvent::Expose);
        if (!frame)
            return false;
        m_delivering = true;
        QCoreApplication::sendEvent(watched, event);
        m_delivering = false;
        if (m_widget->windowHandle() && m_widget->windowHandle()->isExposed()) {
            m_done = true;
            std::printf("painted\n");
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return true;
    }

private:
    QWidget *m_widget;
    bool m_done = false;
    bool m_delivering = false;
    bool m_watchingWindow = false;
};

} // namespace bench
