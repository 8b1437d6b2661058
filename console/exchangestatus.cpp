/*
 * Keeps one status bar line current while a request waits for its answer, then says how the wait
 * ended. started() opens a wait, and the ways it can end meet in finish(), which stops the
 * one-second tick and composes the outcome. Texts pass through m_pendingText, so a newer one
 * replaces one not yet painted, and showPending() alone writes to the bar.
 */
#include "exchangestatus.h"

#include "commandcodes.h"
#include "localclock.h"

#include <QStatusBar>

using namespace ofdfnarm;

ExchangeStatus::ExchangeStatus(QStatusBar *bar, QObject *parent)
    : QObject(parent)
    , m_bar(bar)
{
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &ExchangeStatus::showWaiting);
    m_pending.setSingleShot(true);
    connect(&m_pending, &QTimer::timeout, this, &ExchangeStatus::showPending);
}

void ExchangeStatus::show(const QString &text)
{
    m_pendingText = text;
    // Before the first message the clock is not valid, which counts as a full interval. A text 30
    // ms after the last one waits 70 ms; another at 60 ms only replaces it, as the running
    // countdown is left alone.
    const qint64 since = m_sinceShown.isValid() ? m_sinceShown.elapsed() : kShowEveryMs;
    if (since >= kShowEveryMs) {
        m_pending.stop();
        showPending();
    } else if (!m_pending.isActive()) {
        m_pending.start(int(kShowEveryMs - since));
    }
}

void ExchangeStatus::showPending()
{
    m_bar->showMessage(m_pendingText);
    m_sinceShown.start();
}

void ExchangeStatus::started(quint32 command)
{
    m_command = command;
    m_waiting = true;
    m_elapsed.start();
    m_tick.start();
    // Shown once the answer is a few ms late: a quick answer changes the line once.
    m_pendingText = tr("Ожидание ответа на %1: %2 с").arg(commandName(m_command)).arg(0);
    // A countdown already running keeps its deadline and then shows this text instead of the one
    // it was started for.
    if (!m_pending.isActive())
        m_pending.start(kWaitingShownAfterMs);
}

void ExchangeStatus::showWaiting()
{
    show(tr("Ожидание ответа на %1: %2 с")
             .arg(commandName(m_command))
             .arg(m_elapsed.elapsed() / 1000));
}

void ExchangeStatus::answered(quint32 answerCommand, int result, int errorCode)
{
    // An answer to another request than the one waited for (a late one) is named by its own
    // request code.
    if ((!m_waiting || answerCommand != m_command + 1) && answerCommand > 0)
        m_command = answerCommand - 1;
    if (result == 0)
        finish(tr("ответ получен"));
    else
        finish(tr("ответ с ошибкой: Result %1, код ошибки %2").arg(result).arg(errorCode));
}

// 1500 ms is shown as 1.5, where the elapsed count would give 1.
void ExchangeStatus::timedOut(int timeoutMs)
{
    // The wait as the page names it, not the whole seconds counted on the way.
    finish(tr("нет ответа, превышено время ожидания"), QString::number(timeoutMs / 1000.0));
}

void ExchangeStatus::connectionClosed()
{
    finish(tr("соединение закрыто до ответа"));
}

void ExchangeStatus::sendFailed(const QString &reason)
{
    finish(tr("запрос не отправлен: %1").arg(reason));
}

void ExchangeStatus::unreadableAnswer()
{
    finish(tr("ответ не разобран (ошибка формата данных)"));
}

void ExchangeStatus::disconnected()
{
    if (m_waiting)
        finish(tr("ожидание прервано отключением"));
}

void ExchangeStatus::finish(const QString &outcome, const QString &secondsText)
{
    const QString seconds = !secondsText.isEmpty() ? secondsText
        : m_waiting                                ? QString::number(m_elapsed.elapsed() / 1000)
                                                   : QStringLiteral("0");
    // Cleared only after the seconds are worked out: they are counted while a wait is on, and are
    // 0 without one.
    m_waiting = false;
    m_tick.stop();
    show(tr("%1 %2: %3 (%4 с)")
             .arg(localDateTimeNow().toString(QStringLiteral("hh:mm:ss")), commandName(m_command),
                  outcome)
             .arg(seconds));
}
