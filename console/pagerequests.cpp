// How a page sends its request and shows its answer, and the lines of the result areas.
#include "quorvanwindow.h"
#include "ui_quorvanwindow.h"

#include "answerlines.h"
#include "commandcodes.h"
#include "passwordmask.h"
#include "zebarmrequest.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

using namespace ofdfnarm;

// A text layout forgets its shaped glyphs once laid out and shapes its lines again to paint
// them.
void QuorvanWindow::keepShapedLines(QPlainTextEdit *area)
{
    QTextDocument *document = area->document();
    // Before the document's layout hears of the change, so the new blocks are laid out keeping.
    QObject::connect(document, &QTextDocument::contentsChange, area,
                     [document](int from, int, int added) {
                         const QTextBlock end = document->findBlock(from + added).next();
                         for (QTextBlock block = document->findBlock(from);
                              block.isValid() && block != end; block = block.next())
                             block.layout()->setCacheEnabled(true);
                     });
}

void QuorvanWindow::appendLine(QPlainTextEdit *area, const QString &text)
{
    if (area == m_ui->FWResultLE)
        flushFirmwareLines();
    area->appendPlainText(text);
}

void QuorvanWindow::appendLines(QPlainTextEdit *area, const QStringList &lines, bool follow)
{
    if (area == m_ui->FWResultLE)
        flushFirmwareLines();
    insertLines(area, lines, follow);
}

void QuorvanWindow::insertLines(QPlainTextEdit *area, const QStringList &lines, bool follow)
{
    if (lines.isEmpty())
        return;
    // One change, so one layout and one repaint of what it changed.
    const QString text = lines.join(QLatin1Char('\n'));
    if (follow) {
        area->appendPlainText(text);
    } else {
        // As appendPlainText, but the view stays: no scroll to the end and back.
        QTextCursor end(area->document());
        end.movePosition(QTextCursor::End);
        end.beginEditBlock();
        if (!area->document()->isEmpty())
            end.insertBlock();
        end.insertText(text);
        end.endEditBlock();
    }
}

void QuorvanWindow::startPageRequest(QPlainTextEdit *resultArea, const QString &progressText)
{
    resultArea->clear();
    appendLine(resultArea, progressText);
}

bool QuorvanWindow::sendPageRequest(const PageRequest &request)
{
    QString error;
    return sendPageRequest(request, error);
}

bool QuorvanWindow::sendPageRequest(const PageRequest &request, QString &error)
{
    // One request at a time: the page says what is awaited and nothing is asked or sent.
    if (m_outstanding.active) {
        QString busy;
        refuseWhileAwaited(request.command, busy);
        appendLine(request.resultArea, (request.failureText.isEmpty()
                                            ? request.progressText + QStringLiteral(" %1")
                                            : request.failureText)
                                           .arg(busy));
        error = busy;
        return false;
    }
    // A cash operation is settled against the counters before it: read them first.
    if (isCashOperation(request.command) && !m_ledger.counters().known && m_connected
        && !m_cashCountersAsked) {
        m_deferredCashOperation = {request};
        m_cashCountersAsked = true;
        ZebArmRequest counters;
        counters.setCommandCode(EXTCMD_POS_GET_KKT_COUNTERS);
        const QByteArray countersBytes = counters.toByteArray();
        m_log.info(QStringLiteral("[%1] >> Counters first: %2")
                       .arg(request.logTag, QString::fromUtf8(countersBytes)));
        noteRequest(request.resultArea, request.progressText + QStringLiteral(" %1"),
                    EXTCMD_POS_GET_KKT_COUNTERS);
        if (kktSendRequest(countersBytes, error, request.checkPosLink))
            return true;
        m_deferredCashOperation.clear();
        m_cashCountersAsked = false;
        appendLine(request.resultArea, request.progressText + QStringLiteral(" ") + error);
        return false;
    }
    m_cashCountersAsked = false;
    // A fiscal request without an answer may still have made its document: ask before another.
    if (!request.fiscalOperation.isEmpty() && m_ledger.hasUncertain()) {
        const QString unanswered = m_ledger.uncertain().operation;
        const QMessageBox::StandardButton answer
            = showMessageBox(QMessageBox::Question, tr("Повторная операция"),
                             tr("Ответ ККТ на операцию \"%1\" не получен: документ мог быть "
                                "сформирован.\nНомер последнего ФД показан на странице "
                                "\"Статус\".\n\nВыполнить операцию \"%2\"?")
                                 .arg(unanswered, request.fiscalOperation),
                             QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            appendLine(request.resultArea, tr("%1 отменено").arg(request.progressText));
            m_log.info(QStringLiteral("[%1] >> Not sent: no answer to \"%2\" yet")
                           .arg(request.logTag, unanswered));
            return false;
        }
        m_log.warning(QStringLiteral("[%1] >> Sent although the outcome of \"%2\" is not known")
                          .arg(request.logTag, unanswered));
    }

    ZebArmRequest envelope;
    envelope.setCommandCode(request.command);
    envelope.setBody(request.body);
    const QByteArray bytes = envelope.toByteArray();
    m_log.info(
        QStringLiteral("[%1] >> %2: %3")
            .arg(request.logTag, request.sendDataLabel, maskPasswords(QString::fromUtf8(bytes))));

    const QString failure = request.failureText.isEmpty()
        ? request.progressText + QStringLiteral(" %1")
        : request.failureText;
    if (request.lostArea)
        noteRequest(request.lostArea, request.lostText, request.command);
    else
        noteRequest(request.resultArea, failure, request.command);
    if (!request.fiscalOperation.isEmpty() || isFiscalRequest(request.command)) {
        m_noted.operation = request.fiscalOperation.isEmpty() ? request.progressText
                                                              : request.fiscalOperation;
        m_noted.body = QString::fromUtf8(request.body);
        // The numbers before it are kept with it, to settle it when its answer does not come.
        m_ledger.sent(request.command, envelope.m_requestId, m_noted.operation, m_noted.body);
    }
    const bool sent = kktSendRequest(bytes, error, request.checkPosLink);
    if (!sent)
        appendLine(request.resultArea, failure.arg(error));
    m_log.info(
        QStringLiteral("[%1] >> %2: %3").arg(request.logTag, request.sendResultLabel, error));
    return sent;
}

bool QuorvanWindow::runPageRequest(const PageRequest &request)
{
    startPageRequest(request.resultArea, request.progressText);
    return sendPageRequest(request);
}

bool QuorvanWindow::showPageResponse(const PageResponse &page, quint8 result,
                                     const QString &resultText, const QString &body,
                                     const BodyLines &lines)
{
    if (result != 0) {
        appendLines(page.resultArea, {page.errorHeader, resultText});
        return false;
    }
    const auto logData = [&] {
        m_log.info(QStringLiteral("[%1] >> %2 data: %3")
                       .arg(page.logTag, page.dataLabel, maskPasswords(body)));
    };
    if (page.dataLog == PageResponse::DataLog::BeforeParse)
        logData();
    const QStringList shown = lines(body);
    if (page.dataLog == PageResponse::DataLog::AfterParse)
        logData();
    QStringList block;
    if (!page.successHeader.isEmpty())
        block.append(page.successHeader);
    block.append(shown);
    if (page.endLine)
        block.append(answerEndLine());
    appendLines(page.resultArea, block, !page.showsTop);
    if (page.dataLog == PageResponse::DataLog::AfterLines)
        logData();
    return true;
}
