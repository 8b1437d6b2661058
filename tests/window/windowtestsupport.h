#pragma once

#include "quorvanwindow.h"

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPlainTextEdit;

// Answers the window's message boxes at once and remembers them.
class MessageBoxRecorder
{
public:
    struct Box
    {
        QMessageBox::Icon icon;
        QString title;
        QString text;
    };

    MessageBoxRecorder();
    ~MessageBoxRecorder();

    QList<Box> boxes() const { return m_boxes; }
    QStringList texts() const;
    void clear() { m_boxes.clear(); }
    // The button every box is answered with (Ok unless set).
    void setReply(QMessageBox::StandardButton reply) { m_reply = reply; }

private:
    QList<Box> m_boxes;
    QMessageBox::StandardButton m_reply = QMessageBox::Ok;
};

// The log file of the run, read from a mark on.
class LogReader
{
public:
    // Sends the Logger to its own file below directory.
    static void configure(const QString &directory);

    void mark();
    QString sinceMark() const;

private:
    qint64 m_offset = 0;
};

// The lines of a result area as the operator sees them.
QStringList plainLines(const QPlainTextEdit *edit);

// A widget of the window's form; fails the test when it is missing.
template <class T> T *formWidget(const QWidget &window, const char *name)
{
    T *child = window.findChild<T *>(QString::fromLatin1(name));
    if (!child)
        qFatal("form widget %s is missing", name);
    return child;
}
