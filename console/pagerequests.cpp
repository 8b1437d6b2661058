// How a page sends its request and shows its answer, and the lines of the result areas.
#include "quorvanwindow.h"
#include "ui_firmwareoptab.h"
#include "ui_quorvanwindow.h"

#include "answerlines.h"
#include "commandcodes.h"
#include "fiscalledger.h"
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
                         // A change can begin and end inside blocks, so the loop runs from the
                         // block with its first character through the block where it ends. If that
                         // position lies past the text, end is invalid and the loop stops at the
                         // document's last block.
                         const QTextBlock end = document->findBlock(from + added).next();
                         for (QTextBlock block = document->findBlock(from);
                              block.isValid() && block != end; block = block.next())
                             block.layout()->setCacheEnabled(true);
                     });
}

// Adds one line below what the area shows. If the area is held, this line ends the hold: the
// gathered lines and this one go in together, and a later call then appends under them.
void QuorvanWindow::appendLine(QPlainTextEdit *area, const QString &text)
{
    // The firmware form's pointer may be null, so it is tested before its result area is compared.
    if (m_firmwareForm && area == m_firmwareForm->FWResultLE)
        flushFirmwareLines();
    if (showHeldArea(area, {text}))
        return;
    area->appendPlainText(text);
}

void QuorvanWindow::appendLines(QPlainTextEdit *area, const QStringList &lines, bool follow)
{
    // No lines (a page's notes when there are none): a held area stays held for its answer.
    if (lines.isEmpty())
        return;
    if (m_firmwareForm && area == m_firmwareForm->FWResultLE)
        flushFirmwareLines();
    if (showHeldArea(area, lines, follow))
        return;
    insertLines(area, lines, follow);
}

// Writes straight to the document, without the firmware and held area steps of appendLines(), so a
// caller must have dealt with a hold before coming here.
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
        // An empty document already has one block. Opening another would leave a blank line above
        // the first text.
        if (!area->document()->isEmpty())
            end.insertBlock();
        end.insertText(text);
        end.endEditBlock();
    }
}

// Only starts the hold with its progress line and sends nothing. A page can still add notes or a
// refusal before it calls sendPageRequest().
void QuorvanWindow::startPageRequest(QPlainTextEdit *resultArea, const QString &progressText)
{
    holdArea(resultArea, progressText);
}

// For callers that need no reason: a failed or declined send has already been written to the
// request's result area.
bool QuorvanWindow::sendPageRequest(const PageRequest &request)
{
    QString error;
    return sendPageRequest(request, error);
}

// Sends the request, or for a fiscal one without a fresh baseline sends a reading first and keeps
// the request in m_deferredFiscal. True then means only that the reading went out, not the
// operation. When the operator answers No, the result is false and error stays as the caller
// passed it.
bool QuorvanWindow::sendPageRequest(const PageRequest &request, QString &error)
{
    // One request at a time: the page says what is awaited and nothing is asked or sent.
    if (m_outstanding.active) {
        QString busy;
        // The reason goes into the %1 of failureText. Without a failureText the progress text gets
        // a %1 added, so the line reads as the progress text followed by the reason.
        refuseWhileAwaited(request.command, busy);
        appendLine(request.resultArea,
                   (request.failureText.isEmpty() ? request.progressText + QStringLiteral(" %1")
                                                  : request.failureText)
                       .arg(busy));
        error = busy;
        return false;
    }
    // Either mark is enough: an operation name given by the page, or a command that
    // isFiscalRequest() knows. In the second case the progress text serves as the operation's name
    // in questions and in the ledger.
    const bool fiscal = !request.fiscalOperation.isEmpty() || isFiscalRequest(request.command);
    const QString operation
        = request.fiscalOperation.isEmpty() ? request.progressText : request.fiscalOperation;
    if (fiscal && !m_baselineReady) {
        // Settled against what the register says right before it, never a number remembered:
        // its status, or for cash in and out its counters.
        const bool cash = isCashOperation(request.command);
        const quint32 reading = cash ? EXTCMD_POS_GET_KKT_COUNTERS : EXTCMD_POS_GETSTATUS;
        // Stored before the reading goes out, so the operation is already in place when that
        // answer arrives.
        m_deferredFiscal = {request};
        ZebArmRequest baseline;
        baseline.setCommandCode(reading);
        const QByteArray baselineBytes = baseline.toByteArray();
        m_log.info(QStringLiteral("[%1] >> %2 first: %3")
                       .arg(request.logTag,
                            cash ? QStringLiteral("Counters") : QStringLiteral("Status"),
                            QString::fromUtf8(baselineBytes)));
        // The text is filled in two steps. The last argument is itself "%1", put in by the same
        // single pass of arg(), so the noted text still has one free place for the reason the
        // reading was lost: "... не получен (%1)".
        noteRequest(
            request.resultArea,
            tr("%1 не отправлено: %2 перед операцией не получен (%3)")
                .arg(request.progressText,
                     cash ? tr("ответ на запрос счетчиков ККТ") : tr("ответ на запрос статуса"),
                     QStringLiteral("%1")),
            reading);
        m_noted.baseline = true;
        if (kktSendRequest(baselineBytes, error, request.checkPosLink))
            return true;
        // The reading did not go out, so the operation waiting for it is dropped and not left for
        // a later reading to find.
        m_deferredFiscal.clear();
        appendLine(request.resultArea,
                   tr("%1 не отправлено: %2 перед операцией не отправлен: %3")
                       .arg(request.progressText,
                            cash ? tr("запрос счетчиков ККТ") : tr("запрос статуса"), error));
        return false;
    }
    // Copied before the member is reset, because the ledger needs it further down. The reset is
    // done for any request that gets this far, fiscal or not, so a baseline serves only the one
    // request that follows it.
    const FiscalBaseline baseline = m_baseline;
    m_baselineReady = false;
    m_baseline = FiscalBaseline();
    // A fiscal request of this register without an answer may still have made its document:
    // ask before another.
    const QList<FiscalLedger::Request> unknown = m_ledger.uncertainOf(m_kktFactoryNumber);
    if (fiscal && !m_journalWarning.isEmpty()) {
        const QString warning = m_journalWarning;
        // Taken before the question is asked, so one warning leads to one question. A No uses it
        // up as well, and the next attempt is not stopped by it unless it is set again.
        m_journalWarning.clear();
        const QMessageBox::StandardButton answer
            = showMessageBox(QMessageBox::Question, tr("Повторная операция"),
                             tr("Журнал операций не прочитан (%1): документ предыдущей операции "
                                "мог быть сформирован.\nНомер последнего ФД показан на странице "
                                "\"Статус\".\n\nВыполнить операцию \"%2\"?")
                                 .arg(warning, operation),
                             QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            appendLine(request.resultArea, tr("%1 отменено").arg(request.progressText));
            m_log.info(QStringLiteral("[%1] >> Not sent: the journal was not read: %2")
                           .arg(request.logTag, warning));
            return false;
        }
        m_log.warning(QStringLiteral("[%1] >> Sent although the journal was not read: %2")
                          .arg(request.logTag, warning));
    }
    if (fiscal && !unknown.isEmpty()) {
        QStringList names;
        for (const FiscalLedger::Request &earlier : unknown)
            names << earlier.operation;
        // Two unanswered operations of the same name are named once. The separator closes and
        // reopens the quotes that the message puts around the whole list, so A and B come out as
        // "A", "B".
        names.removeDuplicates();
        const QString unanswered = names.join(QStringLiteral("\", \""));
        const QMessageBox::StandardButton answer
            = showMessageBox(QMessageBox::Question, tr("Повторная операция"),
                             tr("Ответ ККТ на операцию \"%1\" не получен: документ мог быть "
                                "сформирован.\nНомер последнего ФД показан на странице "
                                "\"Статус\".\n\nВыполнить операцию \"%2\"?")
                                 .arg(unanswered, operation),
                             QMessageBox::Yes | QMessageBox::No);
        // Anything but Yes, closing the box included, counts as a refusal. The ledger and the
        // journal have not been touched yet, so there is nothing to undo.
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
    // Masked only for the log; the bytes themselves go out as built.
    m_log.info(
        QStringLiteral("[%1] >> %2: %3")
            .arg(request.logTag, request.sendDataLabel, maskPasswords(QString::fromUtf8(bytes))));

    // Used twice: noted for an answer that never comes, unless the page names another area for
    // that, and written at once when the send itself fails.
    const QString failure = request.failureText.isEmpty()
        ? request.progressText + QStringLiteral(" %1")
        : request.failureText;
    if (request.lostArea)
        noteRequest(request.lostArea, request.lostText, request.command);
    else
        noteRequest(request.resultArea, failure, request.command);
    // The request id made with the envelope ties these records together: the ledger entry, the
    // journal and the fiscalAnswered() call below all go by it.
    if (fiscal) {
        m_noted.operation = operation;
        m_noted.body = QString::fromUtf8(request.body);
        // The baseline is kept with it, to settle it when its answer does not come; it is in the
        // journal before its bytes go out.
        journalBeforeSend(
            m_ledger.sent(request.command, envelope.m_requestId, operation, m_noted.body, baseline),
            request.resultArea);
    }
    const bool sent = kktSendRequest(bytes, error, request.checkPosLink);
    if (!sent)
        appendLine(request.resultArea, failure.arg(error));
    if (fiscal) {
        if (!sent) {
            // Nothing went out: what was uncertain stays so, and this one is not.
            fiscalAnswered(envelope.m_requestId);
        } else {
            // The operator went on knowing that these could not be told.
            for (const FiscalLedger::Request &left :
                 m_ledger.takeUndetermined(m_kktFactoryNumber)) {
                // The two maps are keyed by the normalized id, while the journal is given the id
                // as the ledger holds it.
                const QString id = normalizedRequestId(left.requestId);
                // Looked up before the entry is removed below. A null area means the outcome goes
                // to the log only.
                QPlainTextEdit *area = uncertainArea(left.requestId);
                m_log.warning(QStringLiteral("Outcome of \"%1\" (RequestId %2) left unknown: the "
                                             "operator went on")
                                  .arg(left.operation, left.requestId));
                if (area)
                    appendLine(area,
                               tr("Исход операции \"%1\" не определён; оператор продолжил "
                                  "работу (\"%2\")")
                                   .arg(left.operation, operation));
                m_uncertainAreas.remove(id);
                m_journaled.remove(id);
                QString journalError;
                // A journal that cannot be changed is only logged. The new request is already on
                // its way, and the remaining entries must still be handled.
                if (!journal().remove(left.baseline.kktFactoryNumber, {left.requestId},
                                      &journalError))
                    m_log.warning(journalError);
            }
        }
    }
    m_log.info(
        QStringLiteral("[%1] >> %2: %3").arg(request.logTag, request.sendResultLabel, error));
    return sent;
}

// For pages with nothing to check between the progress line and the send. Pages that may refuse a
// field call the two steps themselves.
bool QuorvanWindow::runPageRequest(const PageRequest &request)
{
    startPageRequest(request.resultArea, request.progressText);
    return sendPageRequest(request);
}

// Shows an answer in the page's area and returns whether it was a success. With a result other
// than 0 the header and the text are shown and lines is not called, so a page's parser sees only
// the body of a successful answer.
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
    // The page picks one moment for logging the body: before its parser runs, after it, or after
    // the lines are on screen.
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
    // The block goes in as one call, since the first call ends the hold. With showsTop a held area
    // is left at its first line; otherwise a visible one is scrolled to its last.
    appendLines(page.resultArea, block, !page.showsTop);
    if (page.dataLog == PageResponse::DataLog::AfterLines)
        logData();
    return true;
}
