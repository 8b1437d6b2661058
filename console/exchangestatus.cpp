/*
 * Shows in the status bar how long an answer has been awaited and how the wait ended. started()
 * sets the command and the clock, a timer refreshes the text every second, and each way of ending
 * goes through finish(), which stops the timer and leaves a last message.
 */
#include "exchangestatus.h"

#include "commandcodes.h"

#include <QStatusBar>
#include <QTime>

using namespace ofdfnarm;

ExchangeStatus::ExchangeStatus(QStatusBar *bar, QObject *parent)
    : QObject(parent)
    , m_bar(bar)
{
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &ExchangeStatus::showWaiting);
}

void ExchangeStatus::started(quint32 command)
{
    m_command = command;
    m_waiting = true;
    m_elapsed.start();
    m_tick.start();
    // Shown at once, as the first tick comes only after a second.
    showWaiting();
}

void ExchangeStatus::showWaiting()
{
    m_bar->showMessage(tr("Ожидание ответа на %1: %2 с")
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

void ExchangeStatus::timedOut()
{
    finish(tr("нет ответа, превышено время ожидания"));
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
    // With nothing awaited, the last outcome stays on the bar.
    if (m_waiting)
        finish(tr("ожидание прервано отключением"));
}

void ExchangeStatus::finish(const QString &outcome)
{
    // Outside a wait the clock does not belong to this answer, so 0 seconds is shown.
    const qint64 seconds = m_waiting ? m_elapsed.elapsed() / 1000 : 0;
    m_waiting = false;
    m_tick.stop();
    m_bar->showMessage(tr("%1 %2: %3 (%4 с)")
                           .arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")),
                                commandName(m_command), outcome)
                           .arg(seconds));
}
