#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QStatusBar;

// The status bar line of the current exchange: what the window waits for and for how long,
// then how the last exchange ended and when. The line changes at most once in kShowEveryMs
// and then shows the latest: a chain of quick exchanges (firmware parts) repaints it a few
// times a second, not for every exchange.
class ExchangeStatus : public QObject
{
    Q_OBJECT

public:
    explicit ExchangeStatus(QStatusBar *bar, QObject *parent = nullptr);

    // A request with this command code was sent.
    void started(quint32 command);
    // Its answer arrived; result and errorCode as the answer carries them.
    void answered(quint32 answerCommand, int result, int errorCode);
    // timeoutMs: the answer timeout that passed.
    void timedOut(int timeoutMs);
    void connectionClosed();
    // The request could not be sent, or its answer could not be read.
    void sendFailed(const QString &reason);
    void unreadableAnswer();
    // The operator disconnected while an answer was awaited.
    void disconnected();

    bool isWaiting() const { return m_waiting; }

    static constexpr int kShowEveryMs = 100;
    static constexpr int kWaitingShownAfterMs = 10;

private:
    // secondsText: the seconds shown; empty: those since the request.
    void finish(const QString &outcome, const QString &secondsText = QString());
    void showWaiting();
    void show(const QString &text);
    void showPending();

    QStatusBar *m_bar;
    QTimer m_tick;
    QElapsedTimer m_elapsed;
    quint32 m_command = 0;
    bool m_waiting = false;
    QElapsedTimer m_sinceShown;
    QTimer m_pending;
    QString m_pendingText;
};
