#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QStatusBar;

// The status bar line of the current exchange: what the window waits for and for how long,
// then how the last exchange ended and when.
class ExchangeStatus : public QObject
{
    Q_OBJECT

public:
    explicit ExchangeStatus(QStatusBar *bar, QObject *parent = nullptr);

    // A request with this command code was sent.
    void started(quint32 command);
    // Its answer arrived; result and errorCode as the answer carries them.
    void answered(quint32 answerCommand, int result, int errorCode);
    void timedOut();
    void connectionClosed();

    bool isWaiting() const { return m_waiting; }
    QString text() const;

private:
    void finish(const QString &outcome);
    void showWaiting();

    QStatusBar *m_bar;
    QTimer m_tick;
    QElapsedTimer m_elapsed;
    quint32 m_command = 0;
    bool m_waiting = false;
};
