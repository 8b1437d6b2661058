// Status and counters pages of the "Базовые" tab.
#include "quorvanwindow.h"
#include "ui_baseoptab.h"
#include "ui_quorvanwindow.h"

#include "answerlines_status.h"
#include "cgetstatus.h"
#include "ckktcounters.h"
#include "commandcodes.h"

#include <QScrollBar>

using namespace ofdfnarm;

void QuorvanWindow::setupStatusPages()
{
    connect(baseForm()->kktRequestGetStatusPushButton, &QPushButton::clicked, this,
            &QuorvanWindow::slot_kktRequestGetStatus);
    connect(baseForm()->KKTCountersRunB, &QPushButton::clicked, this,
            &QuorvanWindow::get_kkt_counters);
}

void QuorvanWindow::slot_kktRequestGetStatus()
{
    m_log.info(QStringLiteral("-- QuorvanWindow::slot_kktRequestGetStatus() begin"));
    QPlainTextEdit *out = baseForm()->kktGetStatusProtocol_PlainTextEdit;
    startPageRequest(out, tr("POS=>KKT - запрос статуса ..."));
    QString error;
    if (!kktRequestGetStatus(error, out))
        appendLine(out, tr("POS=>KKT - ошибка отправки запроса статуса: %1").arg(error));
    m_log.info(QStringLiteral("-- QuorvanWindow::slot_kktRequestGetStatus() end"));
}

void QuorvanWindow::processKKTResponseGetStatus(quint8 result, const QString &resultText,
                                                const QString &body)
{
    QPlainTextEdit *out = baseForm()->kktGetStatusProtocol_PlainTextEdit;
    PageResponse page {out,
                       statusErrorHeader(),
                       QStringLiteral("processKKTResponseGetStatus"),
                       QStringLiteral("Status"),
                       QString(),
                       false};
    page.showsTop = true;
    const bool shown
        = showPageResponse(page, result, resultText, body, [this](const QString &text) {
              return statusAnswerLines(statusOf(text));
          });
    if (!shown)
        return;
    out->verticalScrollBar()->setValue(0);
    m_log.info(QStringLiteral("--- QuorvanWindow::processKKTResponseGetStatus() end"));
}

void QuorvanWindow::get_kkt_counters()
{
    runPageRequest({baseForm()->KKTCountersResultLE, tr("Получение счетчиков ККТ..."),
                    QStringLiteral("getKktCounters"), EXTCMD_POS_GET_KKT_COUNTERS, QByteArray()});
}

void QuorvanWindow::getKktCountersResp(quint8 result, const QString &resultText,
                                       const QString &body)
{
    const PageResponse page {baseForm()->KKTCountersResultLE,
                             countersErrorHeader(),
                             QStringLiteral("getKktCountersResp"),
                             QStringLiteral("Counters"),
                             QString(),
                             false};
    showPageResponse(page, result, resultText, body,
                     [this](const QString &text) { return countersAnswerLines(countersOf(text)); });
}
