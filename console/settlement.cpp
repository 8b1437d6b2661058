// Late answers and fiscal requests whose outcome is not known, settled from the FN.
#include "quorvanwindow.h"
#include "ui_quorvanwindow.h"

#include "additemwidget.h"
#include "answerlines.h"
#include "answerlines_status.h"
#include "ceditadditionaltextdialog.h"
#include "cgetstatus.h"
#include "ckktcounters.h"
#include "commandcodes.h"
#include "csettings.h"
#include "exchangestatus.h"
#include "fiscalledger.h"
#include "kktmodel.h"
#include "logtext.h"
#include "numbervalidator.h"
#include "passwordmask.h"
#include "processsecrets.h"
#include "protocolerror.h"
#include "quorvanversion.h"
#include "rs232flowcontrol.h"
#include "settingschecks.h"
#include "waitscale.h"
#include "zebarmrequest.h"
#include "zebarmresponse.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QRegExpValidator>
#include <QRegularExpression>
#include <QScrollBar>

#include <exception>

using namespace ofdfnarm;

void QuorvanWindow::handleLateAnswer(const ZebArmResponse &response, const QString &resultText)
{
    const quint32 code = response.commandCode();
    const bool noId = response.m_requestId.trimmed().isEmpty();
    // By its identifier; without one, the newest request given up that this code answers.
    int index = -1;
    for (int i = m_earlier.size() - 1; i >= 0 && index < 0; --i) {
        const OutstandingRequest &earlier = m_earlier[i];
        if (noId ? earlier.command + 1 == code
                 : sameRequestId(response.m_requestId, earlier.requestId))
            index = i;
    }
    if (index < 0 && noId && !m_outstanding.active) {
        // A register that writes no identifier, and nothing awaited: handled by its code alone.
        m_log.warning(QStringLiteral("Answer %1 without a RequestId while nothing is awaited")
                          .arg(commandName(code)));
        m_exchangeStatus->answered(code, response.m_result, response.m_errorCode);
        if (response.m_result != 0)
            showMessageBox(QMessageBox::Warning, QString(), resultText);
        try {
            if (m_connected)
                kktProcessResponseConnected(response, resultText);
            else
                kktProcessResponseDisconnected(response, resultText);
        } catch (const std::exception &error) {
            const QString formatError = tr("Ошибка формата данных");
            m_log.info(QStringLiteral("[slot_kktAnswerReady] Error: %1 (%2)")
                           .arg(formatError, errorText(error)));
            showMessageBox(QMessageBox::Warning, QString(), formatError);
            return;
        }
        m_kktResponseProcessed = true;
        return;
    }
    if (index < 0) {
        m_log.warning(QStringLiteral("Answer %1 (RequestId \"%2\") answers no request awaited, "
                                     "dropped")
                          .arg(commandName(code), response.m_requestId));
        return;
    }
    const OutstandingRequest earlier = m_earlier.takeAt(index);
    const qint64 seconds = earlier.sent.elapsed() / 1000;
    m_log.warning(QStringLiteral("Late answer %1 to %2: %3 ms after the request")
                      .arg(commandName(code), commandName(earlier.command))
                      .arg(earlier.sent.elapsed()));
    if (code != earlier.command + 1) {
        if (earlier.area)
            appendLine(earlier.area, tr("Поздний ответ на %1 с кодом команды %2 не принят")
                                         .arg(commandName(earlier.command), commandName(code)));
        return;
    }
    if (earlier.area)
        appendLine(earlier.area, tr("\nПоздний ответ на %1 (через %2 с после запроса):")
                                     .arg(commandName(earlier.command))
                                     .arg(seconds));

    // The late answer of a fiscal request settles it, unless it does not agree with it.
    const bool uncertain = m_ledger.hasUncertain()
        && sameRequestId(m_ledger.uncertain().requestId, earlier.requestId);
    if (uncertain) {
        const QStringList mismatches = response.m_result == 0
            ? fiscalAnswerMismatches(earlier.command, earlier.body, response.m_responseData)
            : QStringList();
        if (!mismatches.isEmpty()) {
            for (const QString &line : mismatches)
                if (earlier.area)
                    appendLine(earlier.area, tr("Ответ ККТ не совпадает с запросом: %1").arg(line));
            return;
        }
        m_uncertainArea = earlier.area;
        showSettlement(m_ledger.settleByAnswer(earlier.requestId, response.m_result == 0,
                                               answerDocumentNumber(response.m_responseData)),
                       SettledBy::LateAnswer);
    }

    // Its own lines, on its page; answers that drive a chain or a transfer only say how they
    // ended, and none of them stops the timer of the request awaited now.
    switch (earlier.command) {
    case EXTCMD_POS_GET_SETTINGS:
    case EXTCMD_POS_SET_SETTINGS:
    case EXTCMD_POS_NONFISCAL_PRINT:
    case EXTCMD_POS_FIRMWARE_UPLOAD:
    case EXTCMD_POS_FIRMWARE_DOWNLOAD:
        if (earlier.area)
            appendLine(earlier.area, response.m_result == 0 ? tr("ответ без ошибки")
                                                            : resultText);
        return;
    default:
        break;
    }
    try {
        // A late connect-time answer goes on with the connect sequence, as it did before.
        if (m_connected)
            kktProcessResponseConnected(response, resultText);
        else
            kktProcessResponseDisconnected(response, resultText);
    } catch (const std::exception &error) {
        if (earlier.area)
            appendLine(earlier.area, tr("Ответ не разобран: %1").arg(errorText(error)));
    }
}

const CGetStatus &QuorvanWindow::statusOf(const QString &body)
{
    if (!m_status || body != m_statusBody) {
        auto status = std::make_shared<CGetStatus>();
        status->fromString(body);
        m_status = std::move(status);
        m_statusBody = body;
    }
    return *m_status;
}

const CKktCounters &QuorvanWindow::countersOf(const QString &body)
{
    if (!m_counters || body != m_countersBody) {
        auto counters = std::make_shared<CKktCounters>(10, 7);
        counters->parseAnswer(body);
        m_counters = std::move(counters);
        m_countersBody = body;
    }
    return *m_counters;
}

void QuorvanWindow::settleFromStatus(const QString &body)
{
    QSharedPointer<CFNStatus> fn;
    try {
        fn = statusOf(body).m_fnStatus;
    } catch (const std::exception &) {
        return;
    }
    if (!fn)
        return;
    const bool couldSettle = m_ledger.canSettle() && !m_ledger.needsCounters();
    const FiscalLedger::Outcome outcome
        = m_ledger.settleByStatus(fn->m_factoryNum, fn->m_lastDocNumber);
    if (outcome != FiscalLedger::Outcome::Unsettled) {
        showSettlement(outcome, SettledBy::Status);
    } else if (m_ledger.hasUncertain() && !m_ledger.needsCounters()) {
        if (couldSettle) {
            if (m_uncertainArea)
                appendLine(m_uncertainArea,
                           tr("По статусу ФН исход операции \"%1\" не определён: последний ФД "
                              "№ %2, до операции № %3")
                               .arg(m_ledger.uncertain().operation)
                               .arg(fn->m_lastDocNumber)
                               .arg(m_ledger.uncertain().documentBefore));
        } else if (m_connected) {
            // Nothing known to compare with: the operator reads the last FD number on the
            // status page, as before.
            m_log.info(QStringLiteral("Outcome of \"%1\" left to the operator: last FD %2")
                           .arg(m_ledger.uncertain().operation)
                           .arg(fn->m_lastDocNumber));
            m_ledger.dropUncertain();
        }
    }
}

void QuorvanWindow::settleFromCounters(const QString &body)
{
    CashCounters counters;
    try {
        counters = cashCountersOf(countersOf(body));
    } catch (const std::exception &) {
    }
    const FiscalLedger::Outcome outcome = m_ledger.settleByCounters(counters);
    if (outcome != FiscalLedger::Outcome::Unsettled)
        showSettlement(outcome, SettledBy::Counters);
}

void QuorvanWindow::showSettlement(FiscalLedger::Outcome outcome, SettledBy settledBy)
{
    const FiscalLedger::Request &request = m_ledger.settled();
    const bool cash = isCashOperation(request.command);
    QString line;
    if (outcome == FiscalLedger::Outcome::Made)
        line = cash ? tr("Операция \"%1\" выполнена").arg(request.operation)
                    : tr("Документ сформирован: ФД № %1").arg(m_ledger.settledDocument());
    else if (outcome == FiscalLedger::Outcome::NotMade)
        line = cash ? tr("Операция \"%1\" не выполнена").arg(request.operation)
                    : tr("Документ не сформирован");
    else
        return;
    const QString source = settledBy == SettledBy::Counters ? tr("по счетчикам ККТ")
        : settledBy == SettledBy::Status                    ? tr("по ФН")
                                                            : tr("по позднему ответу");
    m_log.warning(QStringLiteral("Outcome of \"%1\" settled %2: %3")
                      .arg(request.operation, source, line));
    if (m_uncertainArea)
        appendLine(m_uncertainArea, tr("Проверено %1: %2").arg(source, line));
    m_uncertainArea.clear();
}

void QuorvanWindow::settleUncertainSoon()
{
    if (m_ledger.canSettle() && !m_settlementAsked)
        QTimer::singleShot(0, this, &QuorvanWindow::settleUncertain);
}

void QuorvanWindow::settleUncertain()
{
    if (!m_ledger.canSettle() || m_settlementAsked || !m_connected || m_outstanding.active)
        return;
    m_settlementAsked = true;
    QString error;
    if (m_ledger.needsCounters()) {
        m_log.info(QStringLiteral("Counters asked for the outcome of \"%1\"")
                       .arg(m_ledger.uncertain().operation));
        ZebArmRequest request;
        request.setCommandCode(EXTCMD_POS_GET_KKT_COUNTERS);
        const QByteArray bytes = request.toByteArray();
        m_log.info(QStringLiteral("[settleUncertain] >> Send data: %1").arg(QString::fromUtf8(bytes)));
        if (m_uncertainArea)
            appendLine(m_uncertainArea, tr("Проверка по счетчикам ККТ: запрос счетчиков..."));
        noteRequest(m_uncertainArea, tr("Счетчики ККТ не получены: %1"),
                    EXTCMD_POS_GET_KKT_COUNTERS);
        kktSendRequest(bytes, error, true);
        m_log.info(QStringLiteral("[settleUncertain] >> Send result: %1").arg(error));
    } else {
        m_log.info(QStringLiteral("Status asked for the outcome of \"%1\"")
                       .arg(m_ledger.uncertain().operation));
        if (m_uncertainArea)
            appendLine(m_uncertainArea, tr("Проверка по ФН: запрос статуса..."));
        kktRequestGetStatus(error, m_uncertainArea);
    }
}
