#pragma once

#include "kktsimprocess.h"
#include "quorvanwindow.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <utility>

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
        QMessageBox::StandardButtons buttons;
    };

    MessageBoxRecorder();
    ~MessageBoxRecorder();

    QList<Box> boxes() const { return m_boxes; }
    QStringList texts() const;
    void clear() { m_boxes.clear(); }
    // The boxes shown since the last call.
    QList<Box> take() { return std::exchange(m_boxes, {}); }
    // The button every box is answered with (Ok unless set).
    void setReply(QMessageBox::StandardButton reply) { m_reply = reply; }
    // The button the boxes with this icon are answered with, in place of the one above.
    void setReply(QMessageBox::Icon icon, QMessageBox::StandardButton reply)
    {
        m_iconReplies[icon] = reply;
    }

private:
    QList<Box> m_boxes;
    QMessageBox::StandardButton m_reply = QMessageBox::Ok;
    QMap<QMessageBox::Icon, QMessageBox::StandardButton> m_iconReplies;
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

// A widget of the window's form, its tab's form built as if the tab had been shown; fails the
// test when it is missing.
template <class T> T *formWidget(const QWidget &window, const char *name)
{
    T *child = window.findChild<T *>(QString::fromLatin1(name));
    auto *quorvan = qobject_cast<QuorvanWindow *>(const_cast<QWidget *>(&window));
    if (!child && quorvan) {
        quorvan->buildTabForms();
        child = window.findChild<T *>(QString::fromLatin1(name));
    }
    if (!child)
        qFatal("form widget %s is missing", name);
    return child;
}

// The error fields of a refused request's answer.
struct KktError
{
    int code = 0;
    QString source;
    QString description;
};

// An answer as the register sends it: the command code, the body, the result and its error.
QByteArray answerEnvelope(quint32 code, const QByteArray &body, int result = 0,
                          const KktError &error = KktError());

// What a window test talks to: kktsim with its state file in the test's folder, a window
// connected to it over TCP and the recorder of the window's message boxes.
//
//     class TestShiftPages : public QObject, private WindowFixture
//     ...
//     void TestShiftPages::cleanup() { closeWindow(); }
//     ...
//     QVERIFY(connectWindow({"--state", statePath(), "--registered"}));
//     run("SORunB");
//     QVERIFY(lines("SOResultTE").contains("* Открытие смены успешно *"));
//     QCOMPARE(m_boxes->texts(), QStringList());
class WindowFixture
{
protected:
    ~WindowFixture() { closeWindow(); }

    // kktsim's state file.
    QString statePath() const;
    // Puts a copy of data/fiscal_state.json in the state file: a registered KKT in fiscal mode,
    // shift 4 open, document 2 not confirmed by the OFD.
    bool copyFiscalState();
    // The state kktsim saved last.
    QJsonObject simState() const;

    // Starts kktsim with the arguments and a window set to it over TCP, and presses Connect.
    // False, with the reason as a warning, when either could not be started.
    bool startConnect(const QStringList &simArguments);
    // The same, then waits until the window is connected.
    bool connectWindow(const QStringList &simArguments);
    // A new window (and a box recorder when there is none) set to the connection, Connect
    // pressed; with wait, until it is connected. False, with the reason as a warning, when not.
    bool openWindow(const QString &connection, bool wait = true);
    // Waits until the window is connected; false, with its connection page as a warning, when not.
    bool waitConnected();
    // Ends the window, the box recorder and kktsim; the registers' journals go too unless kept.
    void closeWindow(bool keepJournal = false);
    // The data folder the window keeps its journals in (QUORVAN_DATA_DIR).
    QString dataPath() const;

    void press(const char *button);
    // Presses the button and waits until the window has handled the answer or has given up
    // waiting for it.
    void run(const char *button);
    // Waits until the window has handled the answer to its last request.
    void waitForAnswer();
    // The lines of the window's result area.
    QStringList lines(const char *area) const;
    // How many of kktsim's output lines contain the text.
    int simLines(const QString &text);

    QTemporaryDir m_dir;
    KktSimProcess *m_sim = nullptr;
    QuorvanWindow *m_window = nullptr;
    MessageBoxRecorder *m_boxes = nullptr;
};
