// Late answers and fiscal requests whose outcome is not known, settled from the FN.
#include "quorvanwindow.h"
#include "ui_baseoptab.h"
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
#include "fiscaljournal.h"
#include "fiscalledger.h"
#include "kktmodel.h"
#include "logtext.h"
#include "numbervalidator.h"
#include "passwordmask.h"
#include "processsecrets.h"
#include "programdir.h"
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
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QRegExpValidator>
#include <QRegularExpression>
#include <QScrollBar>

#include <exception>

using namespace ofdfnarm;

// Matches the answer to an entry of m_earlier and takes that entry out, so one answer uses up one
// request. What follows depends on the match: with no entry the answer is dropped or, when it has
// no identifier and nothing is outstanding, handled by its code. With an entry it first settles
// the uncertain fiscal request in m_ledger, if there is one, and only then goes to the usual
// response handlers.
void QuorvanWindow::handleLateAnswer(const ZebArmResponse &response, const QString &resultText)
{
    const quint32 code = response.commandCode();
    const bool noId = response.m_requestId.trimmed().isEmpty();
    // By its identifier; without one, the newest request given up that this code answers.
    int index = -1;
    // An answer's code is its request's command plus one. With commands 10, 20, 10 in the list and
    // an answer 11 without an identifier, the scan from the end stops at index 2, the newer of the
    // two.
    for (int i = m_earlier.size() - 1; i >= 0 && index < 0; --i) {
        const OutstandingRequest &earlier = m_earlier[i];
        if (noId ? earlier.command + 1 == code
                 : sameRequestId(response.m_requestId, earlier.requestId))
            index = i;
    }
    // Must come before the next branch, which takes any unnamed answer on its code alone. While a
    // request is outstanding neither branch applies, and an unmatched answer falls through to the
    // plain drop below.
    if (index < 0 && noId && !m_outstanding.active && isFiscalRequest(code - 1)) {
        // A fiscal answer that names no request and answers none given up: another's, or one
        // repeated; never shown as this page's success.
        m_log.warning(QStringLiteral("Answer %1 without a RequestId answers no request awaited, "
                                     "dropped")
                          .arg(commandName(code)));
        return;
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
    // Copied out of the list, so the entry stays usable while the handlers called below run,
    // whatever they do to m_earlier.
    const OutstandingRequest earlier = m_earlier.takeAt(index);
    const qint64 seconds = earlier.sent.elapsed() / 1000;
    m_log.warning(QStringLiteral("Late answer %1 to %2: %3 ms after the request")
                      .arg(commandName(code), commandName(earlier.command))
                      .arg(earlier.sent.elapsed()));
    // A match by identifier says nothing about the command, so the code is compared here; a match
    // without an identifier has passed this test already. Returning now leaves the ledger
    // untouched, so a fiscal request with an uncertain outcome stays uncertain.
    if (code != earlier.command + 1) {
        if (earlier.area)
            appendLine(earlier.area,
                       tr("Поздний ответ на %1 с кодом команды %2 не принят")
                           .arg(commandName(earlier.command), commandName(code)));
        return;
    }
    if (earlier.area)
        appendLine(earlier.area,
                   tr("\nПоздний ответ на %1 (через %2 с после запроса):")
                       .arg(commandName(earlier.command))
                       .arg(seconds));

    // The late answer of a fiscal request settles it, unless it does not agree with it.
    if (m_ledger.isUncertain(earlier.requestId)) {
        // The ledger's own copy is needed for its baseline, the reading taken before the request,
        // from which the expected document number is worked out.
        FiscalLedger::Request uncertain;
        for (const FiscalLedger::Request &request : m_ledger.uncertain()) {
            if (sameRequestId(request.requestId, earlier.requestId))
                uncertain = request;
        }
        // Only a successful answer is compared with what was asked. An answer with an error gives
        // an empty list and goes straight on to settleByAnswer as a failure.
        const QStringList mismatches = response.m_result == 0
            ? fiscalAnswerMismatches(earlier.command, earlier.body, response.m_responseData,
                                     expectedDocumentNumber(uncertain.baseline))
            : QStringList();
        FiscalLedger::Settlement settlement;
        // The order of the two tests matters: a mismatch short-circuits, so settleByAnswer is not
        // called and the request remains uncertain for a later reading of the FN or the counters.
        // In either case the answer goes no further, and its contents are not shown as a result.
        if (!mismatches.isEmpty()
            || !m_ledger.settleByAnswer(earlier.requestId, response.m_result == 0,
                                        answerDocumentNumber(response.m_responseData),
                                        &settlement)) {
            for (const QString &line : mismatches)
                if (earlier.area)
                    appendLine(earlier.area, tr("Ответ ККТ не совпадает с запросом: %1").arg(line));
            return;
        }
        showSettlement(settlement, SettledBy::LateAnswer);
    }

    // Its own lines, on its page; answers that drive a chain or a transfer only say how they
    // ended, and none of them stops the timer of the request awaited now.
    switch (earlier.command) {
    // These return before the response handlers, which would otherwise take the late answer as the
    // next step of an exchange that has been given up.
    case EXTCMD_POS_GET_SETTINGS:
    case EXTCMD_POS_SET_SETTINGS:
    case EXTCMD_POS_NONFISCAL_PRINT:
    case EXTCMD_POS_FIRMWARE_UPLOAD:
    case EXTCMD_POS_FIRMWARE_DOWNLOAD:
        if (earlier.area)
            appendLine(earlier.area, response.m_result == 0 ? tr("ответ без ошибки") : resultText);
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

// Keeps the last parsed status together with its text, so several callers working on one answer
// parse it once. Another body replaces the object, so do not hold the returned reference across a
// call with different text. Parse errors reach the caller as exceptions, and the callers here
// catch them.
const CGetStatus &QuorvanWindow::statusOf(const QString &body)
{
    if (!m_status || body != m_statusBody) {
        // Parsed into a local first: if fromString throws, m_status and m_statusBody still belong
        // together and the failed text is not remembered as parsed.
        auto status = std::make_shared<CGetStatus>();
        status->fromString(body);
        m_status = std::move(status);
        m_statusBody = body;
    }
    return *m_status;
}

// The same one-entry cache as statusOf, with the same limit on how long the reference is good and
// the same order of parsing before storing.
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

// Gives null for an identifier that has no page, so callers test the result before writing. The
// keys are normalized identifiers; code that inserts or removes entries has to normalize too, or
// the lookup misses them.
QPlainTextEdit *QuorvanWindow::uncertainArea(const QString &requestId) const
{
    return m_uncertainAreas.value(normalizedRequestId(requestId)).data();
}

// Builds a new journal object over the program's data directory for each use, so the window holds
// no journal object between calls.
FiscalJournal QuorvanWindow::journal() const
{
    return FiscalJournal(programDataDirectory());
}

// Writes the ledger's current copy of an uncertain request to the journal: put for a new entry,
// update for one already there. An identifier the ledger does not list as uncertain writes
// nothing. A failure is logged and shown on the page but not returned to the caller.
void QuorvanWindow::keepInJournal(const QString &requestId, bool added)
{
    for (const FiscalLedger::Request &request : m_ledger.uncertain()) {
        if (!sameRequestId(request.requestId, requestId))
            continue;
        QString error;
        const bool kept
            = added ? journal().put(request, &error) : journal().update(request, &error);
        // Recorded only after a successful put. syncJournal reads a recorded identifier that is
        // absent from the file as settled elsewhere, so recording a failed write would make it
        // forget an operation whose outcome is still unknown.
        if (kept && added)
            m_journaled.insert(normalizedRequestId(requestId));
        if (!kept) {
            m_log.warning(error);
            if (QPlainTextEdit *area = uncertainArea(requestId))
                appendLine(area, tr("Операция не записана в журнал: %1").arg(error));
        } else if (!error.isEmpty()) {
            // The entry was written, yet the journal had something to report: a non-empty error
            // after success is a warning, kept in m_journalWarning as well as shown.
            m_log.warning(error);
            m_journalWarning = error;
            if (QPlainTextEdit *area = uncertainArea(requestId))
                appendLine(area, tr("Внимание: %1").arg(error));
        }
    }
}

// Puts the request about to be sent on disk, so the ledger must already hold it as in flight. If
// the command changes the shift, the register's cash operations on file are marked first. Problems
// are collected and reported, but since nothing is returned they do not hold back the sending.
void QuorvanWindow::journalBeforeSend(const QList<FiscalLedger::Request> &changed,
                                      QPlainTextEdit *area)
{
    QStringList errors;
    const FiscalLedger::Request &sending = m_ledger.inFlight();
    if (changesShift(sending.command)) {
        // Every cash operation of the register on file, those other programs await included:
        // the ledger marked only this window's own (changed).
        QString error;
        const bool marked = journal().markShiftChanged(sending.baseline.kktFactoryNumber, &error);
        // Success can still come with a warning text, so both the result and the text are checked;
        // the same holds for putAwaited below.
        if (!marked || !error.isEmpty())
            errors << error;
        for (const FiscalLedger::Request &request : changed) {
            QPlainTextEdit *own = uncertainArea(request.requestId);
            // Pages of the other affected operations hear only of a failed marking, not of a mere
            // warning. The page given as area is skipped because the loop at the end writes the
            // same error there.
            if (!marked && own && own != area)
                appendLine(own, tr("Внимание: журнал операций: %1").arg(error));
        }
    }
    QString error;
    if (!journal().putAwaited(sending, &error) || !error.isEmpty())
        errors << error;
    for (const QString &line : errors) {
        m_log.warning(line);
        if (area)
            appendLine(area, tr("Внимание: журнал операций: %1").arg(line));
    }
}

void QuorvanWindow::fiscalAnswered(const QString &requestId)
{
    // Copied before answered() is called, because that call may change what is in flight, while
    // the identifier and the factory number are still needed for the journal afterwards.
    const FiscalLedger::Request request = m_ledger.inFlight();
    m_ledger.answered(requestId);
    // An answer to some other request must not remove anything from the journal.
    if (!sameRequestId(request.requestId, requestId))
        return;
    QString error;
    if (!journal().remove(request.baseline.kktFactoryNumber, {requestId}, &error)
        || !error.isEmpty())
        m_log.warning(error);
}

// Brings the ledger and this register's journal file into agreement, in this order: shift marks,
// requests awaited by other programs, a damaged file, own entries that have left the file, and
// last the entries new to this window. Without a factory number there is no file to look for, so
// nothing is done.
void QuorvanWindow::syncJournal()
{
    if (m_kktFactoryNumber.isEmpty())
        return;
    QPlainTextEdit *out = m_ui->ConnectResultPlainTextEdit;
    QString warning;
    QList<FiscalLedger::Request> elsewhere;
    // Writers create and remove the journal whole under its lock: when there is none, there is
    // nothing to take in, and no lock (with its write to disk) to take for every answer.
    FiscalJournal files = journal();
    // A missing file gives an empty list, so every request this window had journaled counts below
    // as having left the journal.
    const QList<FiscalLedger::Request> kept = QFileInfo::exists(files.pathOf(m_kktFactoryNumber))
        ? files.load(m_kktFactoryNumber, &warning, &elsewhere)
        : QList<FiscalLedger::Request>();
    // A shift another program changed while this window awaited its cash operation.
    m_ledger.takeShiftMarks(kept);
    for (const FiscalLedger::Request &request : elsewhere) {
        bool known = false;
        // Requests announced on an earlier pass are skipped, so repeated calls do not fill the
        // page with the same line. takeJournal empties the list to have them named again.
        for (const FiscalLedger::Request &announced : m_awaitedElsewhere)
            known = known || sameRequestId(announced.requestId, request.requestId);
        if (known)
            continue;
        m_log.warning(QStringLiteral("Journal: \"%1\" (RequestId %2, sent %3) awaits its answer "
                                     "in %4 (pid %5), left to it")
                          .arg(request.operation, request.requestId, request.sentAt,
                               request.awaitedBy.program)
                          .arg(request.awaitedBy.pid));
        appendLine(out,
                   tr("Журнал: операция \"%1\" (%2) ожидает ответа в программе %3 (pid %4); "
                      "её исход проверит эта программа")
                       .arg(request.operation, request.sentAt, request.awaitedBy.program)
                       .arg(request.awaitedBy.pid));
    }
    // Replaced rather than merged, so a request no longer awaited elsewhere drops out, and
    // takeBaseline lists only the current ones.
    m_awaitedElsewhere = elsewhere;
    if (!warning.isEmpty()) {
        // Set aside: what this window knows goes into a new one.
        m_log.warning(warning);
        appendLine(out, tr("Внимание: %1").arg(warning));
        m_journalWarning = warning;
        // All uncertain requests of this register are written anew. The return that follows is
        // essential: an entry missing from a file that was set aside does not mean it was settled,
        // which is how the code below would read it.
        for (const FiscalLedger::Request &request : m_ledger.uncertainOf(m_kktFactoryNumber))
            keepInJournal(request.requestId, true);
        return;
    }
    const auto inJournal = [&kept](const QString &requestId) {
        for (const FiscalLedger::Request &request : kept) {
            if (sameRequestId(request.requestId, requestId))
                return true;
        }
        return false;
    };
    // A journal that another program set aside as damaged after this window's request was sent
    // may have held it: gone with that file, not settled.
    const QFileInfo journalFile(files.pathOf(m_kktFactoryNumber));
    const QStringList damaged = journalFile.dir().entryList(
        {journalFile.fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
    // Tells whether a damaged journal was set aside at or after the sending, with one second of
    // slack: for a request sent at 12:00:05, a file changed at 12:00:04 counts and one changed at
    // 12:00:03 does not. The metadata time is used because a rename leaves the modification time
    // as it was. If sentAt cannot be read, any damaged file counts, so the operation is kept
    // rather than forgotten.
    const auto setAsideSince = [&](const QString &sentAt) {
        const QDateTime sent = QDateTime::fromString(sentAt, Qt::ISODate);
        for (const QString &name : damaged) {
            if (!sent.isValid()
                || QFileInfo(journalFile.dir().filePath(name)).metadataChangeTime()
                    >= sent.addSecs(-1))
                return true;
        }
        return false;
    };
    for (const FiscalLedger::Request &request : m_ledger.uncertainOf(m_kktFactoryNumber)) {
        const QString id = normalizedRequestId(request.requestId);
        // Only absence after a successful write means something. A request that never got into the
        // file, or is still there, is left as it is.
        if (!m_journaled.contains(id) || inJournal(request.requestId))
            continue;
        if (setAsideSince(request.sentAt)) {
            m_log.warning(QStringLiteral("Journal set aside as damaged by another program: \"%1\" "
                                         "(RequestId %2) written into it again")
                              .arg(request.operation, request.requestId));
            if (QPlainTextEdit *area = uncertainArea(request.requestId))
                appendLine(area,
                           tr("Журнал операций отложен другой программой как повреждённый: "
                              "операция \"%1\" записана в него снова, её исход неизвестен")
                               .arg(request.operation));
            // Removed before writing again: should the write fail, the identifier stays out of the
            // set, and the next pass does not take its absence for a settlement by another
            // program.
            m_journaled.remove(id);
            keepInJournal(request.requestId, true);
            continue;
        }
        m_log.warning(QStringLiteral("Outcome of \"%1\" (RequestId %2) settled by another "
                                     "program: it left the journal")
                          .arg(request.operation, request.requestId));
        if (QPlainTextEdit *area = uncertainArea(request.requestId))
            appendLine(area,
                       tr("Исход операции \"%1\" проверен другой программой (quorvan-cli "
                          "или другое окно): см. её вывод и журнал")
                           .arg(request.operation));
        // The ledger, the page map and the journal set are cleared together. This window does not
        // learn the outcome itself; it only stops asking about the operation.
        m_ledger.forget(request.requestId);
        m_uncertainAreas.remove(id);
        m_journaled.remove(id);
    }
    for (const FiscalLedger::Request &request : kept) {
        // This window's own request in flight is in the file too, because journalBeforeSend put it
        // there; it is still awaited and must not be announced as unknown.
        if (m_ledger.isUncertain(request.requestId) || m_ledger.isInFlight(request.requestId))
            continue;
        const QString id = normalizedRequestId(request.requestId);
        // Entries from the file have no page of their own here, so their later messages go to the
        // connection page. Adding them to m_journaled lets a later pass notice when another
        // program settles them.
        m_uncertainAreas.insert(id, out);
        m_journaled.insert(id);
        m_log.warning(
            QStringLiteral("Journal: outcome of \"%1\" (RequestId %2, sent %3) not "
                           "known: %4")
                .arg(request.operation, request.requestId, request.sentAt, request.reason));
        appendLine(out,
                   tr("Журнал: исход операции \"%1\" (%2) неизвестен: %3")
                       .arg(request.operation, request.sentAt, request.reason));
    }
    // Comes after the loop, which recognises new entries by their absence from the ledger.
    m_ledger.restore(kept);
}

// Uses a status answer to settle uncertain documents. A body that cannot be parsed or has no FN
// part leaves everything uncertain without a message.
void QuorvanWindow::settleFromStatus(const QString &body)
{
    QSharedPointer<CFNStatus> fn;
    try {
        fn = statusOf(body).m_fnStatus;
    } catch (const std::exception &) {
        return;
    }
    if (!fn || m_kktFactoryNumber.isEmpty())
        return;
    const FiscalBaseline reading
        = FiscalBaseline::ofStatus(m_kktFactoryNumber, fn->m_factoryNum, fn->m_lastDocNumber);
    // Done before settling, so operations another program has already settled are dropped and
    // those newly found in the file are judged by this reading too.
    if (m_connected)
        syncJournal();
    if (!reading.documentKnown) {
        // Statuses are also read for other reasons; the lack of FN data is worth reporting only
        // while some operation waits for it.
        if (!m_ledger.needsStatus(m_kktFactoryNumber))
            return;
        m_log.warning(QStringLiteral("A status without the FN's factory number settles nothing"));
        for (const FiscalLedger::Request &request : m_ledger.uncertainOf(m_kktFactoryNumber)) {
            if (QPlainTextEdit *area = uncertainArea(request.requestId))
                appendLine(area,
                           tr("Статус ККТ без данных ФН: исход операции \"%1\" не проверен")
                               .arg(request.operation));
        }
        return;
    }
    showSettlements(m_ledger.settleByStatus(reading), SettledBy::Status);
}

// The counterpart of settleFromStatus for cash operations, which are judged by the register's
// counters instead of the last document number. The journal is again taken in first.
void QuorvanWindow::settleFromCounters(const QString &body)
{
    CashCounters counters;
    try {
        counters = cashCountersOf(countersOf(body));
    } catch (const std::exception &) {
        return;
    }
    syncJournal();
    showSettlements(m_ledger.settleByCounters(FiscalBaseline::ofCounters(
                        m_kktFactoryNumber, m_fnFactoryNumber, counters)),
                    SettledBy::Counters);
}

void QuorvanWindow::showSettlements(const QList<FiscalLedger::Settlement> &settlements,
                                    SettledBy settledBy)
{
    for (const FiscalLedger::Settlement &settlement : settlements)
        showSettlement(settlement, settledBy);
}

// Reports one settlement and brings the records into line with it. An unsettled request keeps its
// page and its journal entry, which is updated; a settled one, made or not, is removed from both.
void QuorvanWindow::showSettlement(const FiscalLedger::Settlement &settlement, SettledBy settledBy)
{
    const FiscalLedger::Request &request = settlement.request;
    const bool cash = isCashOperation(request.command);
    // Looked up now because the map entry is removed at the end for a settled request. It may be
    // null, in which case the outcome goes to the log alone.
    QPlainTextEdit *area = uncertainArea(request.requestId);
    const QString source = settledBy == SettledBy::Counters ? tr("по счетчикам ККТ")
        : settledBy == SettledBy::Status                    ? tr("по ФН")
                                         : tr("по позднему ответу");
    // The connection page shows operations of earlier runs: each is named.
    const QString named = area == m_ui->ConnectResultPlainTextEdit
        ? tr("Операция \"%1\" (%2): ").arg(request.operation, request.sentAt)
        : QString();
    if (settlement.outcome == FiscalLedger::Outcome::Unsettled) {
        const QString line = settledBy == SettledBy::Counters
            ? tr("По счетчикам ККТ исход операции \"%1\" не определён: %2")
            : tr("По статусу ФН исход операции \"%1\" не определён: %2");
        m_log.warning(QStringLiteral("Outcome of \"%1\" (RequestId %2) not settled %3: %4")
                          .arg(request.operation, request.requestId, source, settlement.detail));
        if (area)
            appendLine(area, named + line.arg(request.operation, settlement.detail));
        // An update, not a put: the request stays uncertain, and the journal entry is refreshed
        // from the ledger's copy.
        keepInJournal(request.requestId, false);
        return;
    }
    QString line;
    if (settlement.outcome == FiscalLedger::Outcome::Made)
        line = cash ? tr("Операция \"%1\" выполнена").arg(request.operation)
                    : tr("Документ сформирован: ФД № %1").arg(settlement.document);
    else
        line = cash ? tr("Операция \"%1\" не выполнена").arg(request.operation)
                    : tr("Документ не сформирован");
    m_log.warning(QStringLiteral("Outcome of \"%1\" (RequestId %2) settled %3: %4")
                      .arg(request.operation, request.requestId, source, line));
    if (area)
        appendLine(area, named + tr("Проверено %1: %2").arg(source, line));
    m_uncertainAreas.remove(normalizedRequestId(request.requestId));
    m_journaled.remove(normalizedRequestId(request.requestId));
    QString error;
    if (!journal().remove(request.baseline.kktFactoryNumber, {request.requestId}, &error))
        m_log.warning(error);
}

// Run for a new connection: takes in the register's journal, names uncertain operations that
// belong to other registers, settles what the connect-time status allows, and schedules a fresh
// reading for the rest. The sync comes first so that requests from earlier runs take part in the
// settling.
void QuorvanWindow::takeJournal()
{
    QPlainTextEdit *out = m_ui->ConnectResultPlainTextEdit;
    // Each connection names what other programs await.
    m_awaitedElsewhere.clear();
    syncJournal();
    for (const FiscalLedger::Request &request : m_ledger.uncertain()) {
        if (request.baseline.kktFactoryNumber == m_kktFactoryNumber)
            continue;
        const QString line = tr("Исход операции \"%1\" на ККТ № %2 неизвестен; он будет проверен "
                                "при подключении к этой ККТ")
                                 .arg(request.operation, request.baseline.kktFactoryNumber);
        appendLine(out, line);
        QPlainTextEdit *area = uncertainArea(request.requestId);
        // An operation restored from a journal has the connection page as its own page; the test
        // keeps the line from appearing there twice.
        if (area && area != out)
            appendLine(area, line);
    }
    // Cleared for each connection, so one automatic status and one automatic counters request are
    // allowed again.
    m_settleStatusAsked = false;
    m_settleCountersAsked = false;
    // The connect-time status settles what it can.
    const FiscalBaseline reading = FiscalBaseline::ofStatus(
        m_kktFactoryNumber, m_connectStatus.fnFactoryNumber, m_connectStatus.lastDocument);
    if (reading.documentKnown)
        showSettlements(m_ledger.settleByStatus(reading), SettledBy::Status);
    settleUncertainSoon();
}

// Defers the work to the event loop, so the request is sent after the current handler has
// returned. By then the state may have changed, which is why settleUncertain checks everything
// again; it also makes extra queued calls harmless.
void QuorvanWindow::settleUncertainSoon()
{
    if (!m_connected)
        return;
    if ((m_ledger.needsStatus(m_kktFactoryNumber) && !m_settleStatusAsked)
        || (m_ledger.needsCounters(m_kktFactoryNumber) && !m_settleCountersAsked))
        QTimer::singleShot(0, this, &QuorvanWindow::settleUncertain);
}

// Sends at most one reading per call, status before counters. With both a document and a cash
// operation uncertain, the first call asks for the status and a later one, finding that flag set,
// asks for the counters. It stands back while a request is outstanding or a fiscal one is
// deferred, as takeBaseline settles from its own reading.
void QuorvanWindow::settleUncertain()
{
    if (!m_connected || m_outstanding.active || !m_deferredFiscal.isEmpty())
        return;
    const bool status = m_ledger.needsStatus(m_kktFactoryNumber) && !m_settleStatusAsked;
    const bool counters
        = !status && m_ledger.needsCounters(m_kktFactoryNumber) && !m_settleCountersAsked;
    if (!status && !counters)
        return;
    // The pages of the operations the reading is for.
    QList<QPlainTextEdit *> areas;
    QString operations;
    for (const FiscalLedger::Request &request : m_ledger.uncertainOf(m_kktFactoryNumber)) {
        // With counters true only cash operations pass, with counters false only the others. Those
        // already marked undetermined are not listed as waiting for this reading.
        if (request.undetermined || isCashOperation(request.command) != counters)
            continue;
        QPlainTextEdit *area = uncertainArea(request.requestId);
        // Several operations can share a page, which then gets one progress line rather than one
        // for each.
        if (area && !areas.contains(area))
            areas.append(area);
        operations += (operations.isEmpty() ? QString() : QStringLiteral(", ")) + request.operation;
    }
    QString error;
    if (counters) {
        // Set before sending, so a failed or unanswered request is not repeated automatically over
        // and over; the status branch does the same.
        m_settleCountersAsked = true;
        m_log.info(QStringLiteral("Counters asked for the outcome of \"%1\"").arg(operations));
        ZebArmRequest request;
        request.setCommandCode(EXTCMD_POS_GET_KKT_COUNTERS);
        const QByteArray bytes = request.toByteArray();
        m_log.info(
            QStringLiteral("[settleUncertain] >> Send data: %1").arg(QString::fromUtf8(bytes)));
        for (QPlainTextEdit *area : areas)
            appendLine(area, tr("Проверка по счетчикам ККТ: запрос счетчиков..."));
        // The counters page shows the fresh answer alone.
        clearArea(baseForm()->KKTCountersResultLE);
        // value(0) yields null when no operation has a page, where indexing an empty list would be
        // out of range.
        noteRequest(areas.value(0), tr("Счетчики ККТ не получены: %1"),
                    EXTCMD_POS_GET_KKT_COUNTERS);
        const bool sent = kktSendRequest(bytes, error, true);
        m_log.info(QStringLiteral("[settleUncertain] >> Send result: %1").arg(error));
        // The outcome stays unknown, and the pages that wait for the reading say why.
        if (!sent) {
            for (QPlainTextEdit *area : areas)
                appendLine(area, tr("Счетчики ККТ не получены: %1").arg(error));
        }
    } else {
        m_settleStatusAsked = true;
        m_log.info(QStringLiteral("Status asked for the outcome of \"%1\"").arg(operations));
        for (QPlainTextEdit *area : areas)
            appendLine(area, tr("Проверка по ФН: запрос статуса..."));
        clearArea(baseForm()->kktGetStatusProtocol_PlainTextEdit);
        if (!kktRequestGetStatus(error, areas.value(0))) {
            for (QPlainTextEdit *area : areas)
                appendLine(area, tr("POS=>KKT - ошибка отправки запроса статуса: %1").arg(error));
        }
    }
}

// Takes the reading made ahead of a deferred operation: counters for cash, status for the others.
// The operation is sent only if the reading is usable, because its baseline is what a lost answer
// would later be judged against. Any failure puts its reason in why, and an empty why means the
// baseline is good.
void QuorvanWindow::takeBaseline(const PageRequest &deferred, const ZebArmResponse &response,
                                 const QString &resultText)
{
    const bool cash = isCashOperation(deferred.command);
    FiscalBaseline baseline;
    QString why;
    if (response.m_result != 0) {
        why = resultText;
    } else {
        try {
            if (cash) {
                baseline = FiscalBaseline::ofCounters(
                    m_kktFactoryNumber, m_fnFactoryNumber,
                    cashCountersOf(countersOf(response.m_responseData)));
                if (!baseline.cash.known)
                    why = tr("заводской номер ККТ или ФН неизвестен");
            } else {
                const QSharedPointer<CFNStatus> fn = statusOf(response.m_responseData).m_fnStatus;
                baseline = FiscalBaseline::ofStatus(m_kktFactoryNumber, fn->m_factoryNum,
                                                    fn->m_lastDocNumber);
                if (!baseline.documentKnown)
                    why = m_kktFactoryNumber.isEmpty()
                        ? tr("заводской номер ККТ неизвестен")
                        : tr("в статусе нет данных ФН (заводского номера ФН)");
            }
        } catch (const std::exception &error) {
            why = tr("ответ не разобран: %1").arg(errorText(error));
        }
    }
    m_log.info(QStringLiteral("[%1] >> %2 before the operation: %3")
                   .arg(deferred.logTag,
                        cash ? QStringLiteral("Counters") : QStringLiteral("Status"),
                        why.isEmpty() ? resultText : why));
    if (!why.isEmpty()) {
        appendLine(
            deferred.resultArea,
            tr("%1 не отправлено: %2 перед операцией не прочитан: %3")
                .arg(deferred.progressText, cash ? tr("счетчики ККТ") : tr("статус ККТ"), why));
        // The operation ends here without being sent, so whoever waits for an answer is released.
        m_kktResponseProcessed = true;
        return;
    }
    // The reading settles what it can before the operation is asked about.
    syncJournal();
    // For information only: requests awaited by other programs are shown on the page but do not
    // stop the operation.
    for (const FiscalLedger::Request &request : m_awaitedElsewhere)
        appendLine(deferred.resultArea,
                   tr("Операция \"%1\" (%2) ожидает ответа в программе %3 (pid %4)")
                       .arg(request.operation, request.sentAt, request.awaitedBy.program)
                       .arg(request.awaitedBy.pid));
    // Has to happen before sending. If the last document was 100 before a lost request, a reading
    // of 101 points to that request; once another document is made, the number alone no longer
    // tells which of the two produced it.
    if (cash)
        showSettlements(m_ledger.settleByCounters(baseline), SettledBy::Counters);
    else
        showSettlements(m_ledger.settleByStatus(baseline), SettledBy::Status);
    m_baseline = baseline;
    // Raised only while sendPageRequest runs and lowered right after, so this reading serves this
    // one operation and is not on offer to the next.
    m_baselineReady = true;
    // Those who wait for an answer wait for the operation's.
    if (!sendPageRequest(deferred))
        m_kktResponseProcessed = true;
    m_baselineReady = false;
}
