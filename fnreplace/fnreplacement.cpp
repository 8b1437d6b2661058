// The FN replacement's run: the pre-checks, the snapshot, and its fiscal requests sent and settled.
#include "fnreplacement.h"
#include "fnreplacesupport.h"

#include "cfnclose.h"
#include "cgetstatus.h"
#include "commandcodes.h"
#include "cregistration.h"
#include "csettings.h"
#include "csettlementreport.h"
#include "cshiftclose.h"
#include "fiscaljournal.h"
#include "fiscalledger.h"
#include "kktlink.h"
#include "ownerfiles.h"
#include "protocolerror.h"
#include "settingsbackup.h"
#include "wholefile.h"
#include "zebarmrequest.h"
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <exception>

using namespace ofdfnarm;
using namespace fnreplacesupport;

void FnReplacement::progress(const QString &line)
{
    if (m_progress)
        m_progress(line);
}

FnReplacement::Stop FnReplacement::stopWith(Stop stop, const QString &line)
{
    m_stopText = line;
    return stop;
}

// Walks the steps in the order of allSteps and resumes from what m_state already holds, so the
// same call serves a first run and a continued one. The state is saved after each step that ran,
// and the first step that ends neither Done nor Skipped ends the run with its own stop and text.
FnReplacement::Stop FnReplacement::run()
{
    m_stopText.clear();
    QString error;
    // Asks whether the request to close the FN may have reached the register. A record in
    // "sending" counts, as its outcome is open; "refused" and "not-made" do not, so after those
    // the pre-checks are read again.
    const auto closeSent = [this] {
        const QString sent
            = fiscalRecord(StepId::FnClose).value(QStringLiteral("state")).toString();
        return step(StepId::FnClose).state == StepState::Done || sent == QLatin1String("sending")
            || sent == QLatin1String("made");
    };
    if (!m_state.isEmpty() && !closeSent() && !oldFn().isEmpty()) {
        // A replacement left before its FN close, with another FN registered since: not this one.
        CGetStatus status;
        QString why;
        if (!readStatus(&status, &why))
            return stopWith(Stop::NoAnswer, why);
        const CFNStatus &fn = *status.m_fnStatus;
        // Both conditions must hold: with the same FN, or with another one that is not in the
        // fiscal phase, the saved replacement goes on.
        if (fn.m_factoryNum != oldFn() && fn.m_lifePhase == kLifePhaseFiscal) {
            const QString left = oldFn();
            if (!startNew(&error))
                return stopWith(Stop::CannotSave, error);
            progress(QStringLiteral("Замена ФН %1 не дошла до закрытия ФН, а в ККТ теперь ФН %2 "
                                    "в фискальном режиме: её состояние отложено, замена ФН "
                                    "начинается заново")
                         .arg(left, fn.m_factoryNum));
        }
    }
    // The start time also makes the state non-empty, which is how a later run knows that a
    // replacement is under way.
    if (m_state.isEmpty()) {
        m_state[QStringLiteral("startedAt")] = now();
        if (!save(&error))
            return stopWith(Stop::CannotSave, error);
    }
    // Until the FN close is sent the pre-checks are read again: the shift may have been opened
    // since an earlier run. Once it may have been made, its own report is in the OFD queue.
    const bool closed = closeSent();
    for (const StepId id : allSteps()) {
        const StepState state = step(id).state;
        const bool preCheck = id == StepId::ShiftClosed || id == StepId::NoOpenDocument
            || id == StepId::OfdQueue || id == StepId::FnState;
        // A run that stopped at the snapshot goes through the four pre-checks again and then on to
        // the snapshot. One that stopped after the FN close passes over the finished pre-checks
        // and the other finished steps.
        if ((state == StepState::Done || state == StepState::Skipped) && (closed || !preCheck))
            continue;
        // Cancelling takes effect between steps here; a step already started is left to reach its
        // own end, so no fiscal request is abandoned halfway.
        if (m_cancelled && m_cancelled())
            return stopWith(
                Stop::Declined,
                QStringLiteral("Замена ФН прервана перед шагом «%1»").arg(stepTitle(id)));
        const Outcome outcome = runStep(id);
        // Saved before the outcome is looked at, so that a blocked or failed step and its fiscal
        // record are on disk as well. A failed save replaces the step's own outcome.
        if (!save(&error))
            return stopWith(Stop::CannotSave, error);
        if (outcome.state != StepState::Done && outcome.state != StepState::Skipped)
            return stopWith(outcome.stop, outcome.line);
    }
    const bool differs = !m_state.value(QStringLiteral("differences")).toArray().isEmpty();
    return stopWith(differs ? Stop::Differences : Stop::Finished,
                    differs ? QStringLiteral("Замена ФН завершена; новая регистрация отличается "
                                             "от снимка")
                            : QStringLiteral("Замена ФН завершена"));
}

FnReplacement::Outcome FnReplacement::runStep(StepId id)
{
    switch (id) {
    case StepId::ShiftClosed:
        return shiftClosed();
    case StepId::NoOpenDocument:
        return noOpenDocument();
    case StepId::OfdQueue:
        return ofdQueue();
    case StepId::FnState:
        return fnState();
    case StepId::Snapshot:
        return snapshot();
    case StepId::FnClose:
        return fnClose();
    case StepId::OfdConfirmation:
        return ofdConfirmation();
    case StepId::Swap:
        return swap();
    case StepId::ReRegistration:
        return reRegistration();
    case StepId::Reports:
        return reports();
    case StepId::Summary:
        return summary();
    }
    return Outcome();
}

// Returns true once the reply was accepted, parsed and found to hold both the FN and the OFD part.
// The steps dereference m_fnStatus and m_ofdStatus without a test of their own and rely on this,
// so status may be used after a true result alone.
bool FnReplacement::readStatus(CGetStatus *status, QString *why)
{
    const KktReply reply = m_link->exchange(EXTCMD_POS_GETSTATUS);
    if (!reply.ok()) {
        *why = QStringLiteral("Состояние ККТ не прочитано: %1").arg(replyText(reply));
        return false;
    }
    try {
        status->fromString(reply.response.m_responseData);
    } catch (const std::exception &error) {
        *why = QStringLiteral("Состояние ККТ не прочитано: %1").arg(errorText(error));
        return false;
    }
    if (!status->m_fnStatus || !status->m_ofdStatus) {
        *why = QStringLiteral("Состояние ККТ не содержит состояния ФН и обмена с ОФД");
        return false;
    }
    return true;
}

bool FnReplacement::readRegistration(CRegistration *parameters, QString *why)
{
    const KktReply reply
        = m_link->exchange(EXTCMD_POS_GET_REGISTRATION_PARAM, CRegistration().toByteArray());
    if (!reply.ok()) {
        *why = QStringLiteral("Параметры регистрации не прочитаны: %1").arg(replyText(reply));
        return false;
    }
    try {
        parameters->fromString(reply.response.m_responseData);
    } catch (const std::exception &error) {
        *why = QStringLiteral("Параметры регистрации не прочитаны: %1").arg(errorText(error));
        return false;
    }
    return true;
}

// Pre-checks ------------------------------------------------------------------------------

FnReplacement::Outcome FnReplacement::shiftClosed()
{
    // The step goes by the shift state in the FN, not by the record of an earlier request. It
    // first settles a Z report left in "sending", then reads the status, and asks to send a Z
    // report if the shift is still open. Where a status read fails it returns without setStep, so
    // the stored step state stays as it was.
    const StepId id = StepId::ShiftClosed;
    CGetStatus status;
    QString why;
    // A Z report sent by an earlier run: settled first.
    if (fiscalRecord(id).value(QStringLiteral("state")).toString() == QLatin1String("sending")) {
        if (!readStatus(&status, &why))
            return {StepState::Failed, Stop::NoAnswer, why};
        // Made and Refused both fall through: the status read below decides whether the shift is
        // closed or the question has to be asked again.
        if (settleFiscal(id, status, &why) == Fiscal::Unknown) {
            // Other documents since: the closed shift is the register's word that it is done.
            if (status.m_fnStatus->m_shiftState != 0) {
                setStep(id, StepState::Failed, {why});
                return {StepState::Failed, Stop::NoAnswer, why};
            }
            takeUndetermined(id, why);
        }
    }
    if (!readStatus(&status, &why))
        return {StepState::Failed, Stop::NoAnswer, why};
    if (status.m_fnStatus->m_shiftState == 0) {
        QStringList lines {QStringLiteral("Смена закрыта")};
        const QJsonObject z = fiscalRecord(id);
        // Tested before "made", because takeUndetermined stores that state too but no document
        // number; the other branch would print it as 0.
        if (z.value(QStringLiteral("undetermined")).toBool())
            lines << QStringLiteral("Z-отчёт: номер ФД не установить (после запроса в ФН есть "
                                    "другие документы)");
        else if (z.value(QStringLiteral("state")).toString() == QLatin1String("made"))
            lines << QStringLiteral("Закрыта с Z-отчётом: ФД %1")
                         .arg(z.value(QStringLiteral("fiscalDocNumber")).toInt());
        setStep(id, StepState::Done, lines);
        progress(QStringLiteral("%1: %2").arg(stepTitle(id), lines.join(QStringLiteral("; "))));
        return {};
    }
    CShiftClose request(true);
    request.m_userLoginName = m_options.cashier;
    request.m_dateTime = QDateTime::currentDateTime();
    QString answer;
    const Fiscal done = sendFiscal(
        id, EXTCMD_POS_SHIFTCLOSE_Z_REPORT, request.toByteArray(),
        QStringLiteral("Шаг «%1»: смена открыта. Закрыть смену с Z-отчётом?").arg(stepTitle(id)),
        &answer, &why);
    switch (done) {
    case Fiscal::Made: {
        // Asked of the register again, never sent again in this run.
        if (!readStatus(&status, &why))
            return {StepState::Failed, Stop::NoAnswer, why};
        if (status.m_fnStatus->m_shiftState != 0) {
            const QString line = QStringLiteral("Z-отчёт сформирован, но смена открыта");
            setStep(id, StepState::Failed, {line});
            return {StepState::Failed, Stop::Refused, line};
        }
        const QStringList lines {
            QStringLiteral("Смена закрыта"),
            QStringLiteral("Закрыта с Z-отчётом: ФД %1")
                .arg(fiscalRecord(id).value(QStringLiteral("fiscalDocNumber")).toInt())};
        setStep(id, StepState::Done, lines);
        progress(QStringLiteral("%1: %2").arg(stepTitle(id), lines.join(QStringLiteral("; "))));
        return {};
    }
    case Fiscal::Declined: {
        const QString line = QStringLiteral("Смена открыта");
        setStep(id, StepState::Blocked, {line}, QStringLiteral("Закройте смену с Z-отчётом"));
        return {StepState::Blocked, Stop::Blocked, line};
    }
    case Fiscal::Refused:
        setStep(id, StepState::Failed, {why}, QStringLiteral("Закройте смену с Z-отчётом"));
        return {StepState::Failed, Stop::Refused, why};
    case Fiscal::NotSaved:
        return {StepState::Failed, Stop::CannotSave, why};
    // Leaves the switch for the shared ending below. If the request may have gone out, its record
    // is still "sending", and the next run begins by settling it.
    case Fiscal::Unknown:
        break;
    }
    setStep(id, StepState::Failed, {why});
    return {StepState::Failed, Stop::NoAnswer, why};
}

FnReplacement::Outcome FnReplacement::noOpenDocument()
{
    const StepId id = StepId::NoOpenDocument;
    CGetStatus status;
    QString why;
    if (!readStatus(&status, &why))
        return {StepState::Failed, Stop::NoAnswer, why};
    if (status.m_fnStatus->m_currentDocType != 0) {
        const QString line = QStringLiteral("В ФН открыт документ (тип %1)")
                                 .arg(status.m_fnStatus->m_currentDocType);
        setStep(id, StepState::Blocked, {line},
                QStringLiteral("Завершите или отмените открытый документ на кассе"));
        return {StepState::Blocked, Stop::Blocked, line};
    }
    setStep(id, StepState::Done, {QStringLiteral("Открытого документа нет")});
    progress(QStringLiteral("%1: открытого документа нет").arg(stepTitle(id)));
    return {};
}

// Polls the register until the OFD queue is empty, the time is up or the run is cancelled, and
// returns true in all three cases. False means that the status could not be read. The caller must
// therefore look at m_queueLength in the last status to learn whether the queue really emptied.
bool FnReplacement::waitForQueue(const QString &what, CGetStatus *status, QString *why)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (!readStatus(status, why))
            return false;
        const COFDStatus &ofd = *status->m_ofdStatus;
        if (ofd.m_queueLength == 0)
            return true;
        progress(QStringLiteral("%1: %2, ожидание %3 с из %4")
                     .arg(what, queueText(ofd))
                     .arg(waited.elapsed() / 1000)
                     .arg(m_options.ofdWaitSeconds));
        // Checked after a reading, so even a wait of 0 seconds reads the register once. With 60
        // seconds and a poll of 5000 ms, the last reading is the first one at or past the 60th
        // second. The product is formed in 64 bits.
        if (waited.elapsed() >= qint64(m_options.ofdWaitSeconds) * 1000
            || (m_cancelled && m_cancelled()))
            return true;
        // A local event loop instead of a sleep: the window keeps handling events during the
        // pause, and one of them may be what makes m_cancelled return true.
        QEventLoop loop;
        QTimer::singleShot(m_options.pollMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

bool FnReplacement::autonomous() const
{
    // Reads as false until the OFD queue step or the snapshot has stored the mode.
    return m_state.value(QStringLiteral("autonomous")).toBool();
}

FnReplacement::Outcome FnReplacement::ofdQueue()
{
    const StepId id = StepId::OfdQueue;
    QString why;
    CRegistration parameters;
    if (!readRegistration(&parameters, &why))
        return {StepState::Failed, Stop::NoAnswer, why};
    m_state[QStringLiteral("autonomous")] = parameters.m_autonomousMode;
    CGetStatus status;
    if (parameters.m_autonomousMode) {
        setStep(id, StepState::Done,
                {QStringLiteral("Автономный режим: документы в ОФД не передаются")});
        return {};
    }
    if (!waitForQueue(stepTitle(id), &status, &why))
        return {StepState::Failed, Stop::NoAnswer, why};
    const COFDStatus &ofd = *status.m_ofdStatus;
    if (ofd.m_queueLength != 0) {
        const QString line = queueText(ofd);
        setStep(id, StepState::Blocked, {line},
                QStringLiteral("Дождитесь передачи документов в ОФД (проверьте связь ККТ с ОФД) "
                               "и продолжите"));
        return {StepState::Blocked, Stop::Blocked, line};
    }
    setStep(id, StepState::Done, {QStringLiteral("Все документы переданы в ОФД")});
    progress(QStringLiteral("%1: все документы переданы в ОФД").arg(stepTitle(id)));
    return {};
}

FnReplacement::Outcome FnReplacement::fnState()
{
    const StepId id = StepId::FnState;
    CGetStatus status;
    QString why;
    if (!readStatus(&status, &why))
        return {StepState::Failed, Stop::NoAnswer, why};
    const CFNStatus &fn = *status.m_fnStatus;
    const QStringList lines {
        QStringLiteral("ФН %1, фаза жизни %2").arg(fn.m_factoryNum).arg(fn.m_lifePhase),
        QStringLiteral("Срок действия ФН: %1").arg(shown(fn.m_expirationDate)),
        QStringLiteral("Последний документ: ФД %1 от %2")
            .arg(fn.m_lastDocNumber)
            .arg(shown(fn.m_lastDocDateTime)),
        QStringLiteral("Предупреждения: %1").arg(fnWarnings(fn))};
    // This record is rewritten on each run of the step, even when the FN turns out to be a
    // different one; the "oldFn" entry is not.
    m_state[QStringLiteral("fnAtStart")]
        = QJsonObject {{"factoryNumber", fn.m_factoryNum},
                       {"lifePhase", fn.m_lifePhase},
                       {"expiration", fn.m_expirationDate.toString(Qt::ISODate)},
                       {"lastDocument", qint64(fn.m_lastDocNumber)},
                       {"warnings", fnWarnings(fn)}};
    // Another FN in the register than an earlier run found: the FN close step tells.
    if (!oldFn().isEmpty() && fn.m_factoryNum != oldFn()) {
        setStep(id, StepState::Done,
                lines + QStringList {QStringLiteral("ФН %1 уже извлечён").arg(oldFn())});
        return {};
    }
    // Two phases pass: an FN in fiscal use and one already past it. With any other phase the step
    // is blocked before "oldFn" is written.
    if (fn.m_lifePhase != kLifePhaseFiscal && fn.m_lifePhase != kLifePhasePostFiscal) {
        setStep(id, StepState::Blocked, lines,
                QStringLiteral("ФН не в фискальном режиме: замена ФН этой процедурой невозможна"));
        return {StepState::Blocked, Stop::Blocked,
                QStringLiteral("ФН не в фискальном режиме (фаза %1)").arg(fn.m_lifePhase)};
    }
    m_state[QStringLiteral("oldFn")] = fn.m_factoryNum;
    setStep(id, StepState::Done, lines);
    progress(QStringLiteral("%1: %2").arg(stepTitle(id), lines.join(QStringLiteral("; "))));
    return {};
}

// Snapshot --------------------------------------------------------------------------------

FnReplacement::Outcome FnReplacement::snapshot()
{
    // Everything is read first and written to m_state at the end, so a failure on the way leaves
    // no half-filled snapshot in the state.
    const StepId id = StepId::Snapshot;
    QString why;
    CRegistration parameters;
    if (!readRegistration(&parameters, &why))
        return {StepState::Failed, Stop::NoAnswer, why};
    if (parameters.m_kktRegistrationNumber.trimmed().isEmpty()) {
        const QString line = QStringLiteral("На данном ККТ не выполнялась процедура регистрации.");
        setStep(id, StepState::Blocked, {line});
        return {StepState::Blocked, Stop::Blocked, line};
    }
    settingsbackup::Backup backup;
    backup.kktFactoryNumber = m_kktFactoryNumber;
    backup.time = now();
    try {
        // Kinds run from 0 to kSettingsKindCount - 1, and a single one that cannot be read fails
        // the whole step, so a stored snapshot covers them all.
        for (int kind = 0; kind < kSettingsKindCount; ++kind) {
            settingsbackup::KindRecord record;
            KktReply reply;
            if (!settingsbackup::readKind(*m_link, kind, &record, &reply)) {
                why = QStringLiteral("Настройки ККТ не прочитаны: %1").arg(replyText(reply));
                return {StepState::Failed, Stop::NoAnswer, why};
            }
            backup.kinds << record;
        }
    } catch (const std::exception &error) {
        why = QStringLiteral("Настройки ККТ не прочитаны: %1").arg(errorText(error));
        return {StepState::Failed, Stop::NoAnswer, why};
    }
    m_state[QStringLiteral("registration")] = QString::fromUtf8(parameters.toByteArray());
    m_state[QStringLiteral("settings")] = settingsbackup::toJson(backup);
    m_state[QStringLiteral("autonomous")] = parameters.m_autonomousMode;
    const QStringList lines {
        QStringLiteral("ИНН %1, регистрационный номер ККТ %2")
            .arg(parameters.m_inn, parameters.m_kktRegistrationNumber),
        QStringLiteral("Название Юр. лица: %1").arg(parameters.m_enterpriseName),
        QStringLiteral("Физ. адрес: %1").arg(parameters.m_address),
        QStringLiteral("ИНН ОФД: %1, %2:%3")
            .arg(parameters.m_ofdInn, parameters.m_ofdHost)
            .arg(parameters.m_ofdPort),
        QStringLiteral("Настройки: %1 видов сохранено").arg(backup.kinds.size())};
    setStep(id, StepState::Done, lines);
    progress(QStringLiteral("%1: %2").arg(stepTitle(id), lines.first()));
    return {};
}

// Fiscal requests -------------------------------------------------------------------------

QJsonObject FnReplacement::fiscalRecord(StepId id) const
{
    // Each lookup gives an empty object when its key is missing, so a step without a request has a
    // record whose state reads as an empty string.
    return m_state.value(QStringLiteral("fiscal")).toObject().value(stepKey(id)).toObject();
}

void FnReplacement::setFiscalRecord(StepId id, const QJsonObject &record)
{
    // value() hands out a copy, so the changed inner object has to be put back into m_state. This
    // changes memory alone; save() is what makes it last.
    QJsonObject fiscal = m_state.value(QStringLiteral("fiscal")).toObject();
    fiscal[stepKey(id)] = record;
    m_state[QStringLiteral("fiscal")] = fiscal;
}

// Called when the register shows the step as done but the request cannot be matched to a document.
// The request leaves the shared journal, and the record becomes "made" with an "undetermined" mark
// and without a document number, so that later runs do not try to settle it again.
void FnReplacement::takeUndetermined(StepId id, const QString &why)
{
    const QJsonObject record = fiscalRecord(id);
    QString error;
    FiscalJournal(m_options.dataDirectory, kJournalPart)
        .remove(m_kktFactoryNumber, {record.value(QStringLiteral("requestId")).toString()}, &error);
    setFiscalRecord(id,
                    QJsonObject {{"state", "made"},
                                 {"undetermined", true},
                                 {"command", record.value(QStringLiteral("command"))},
                                 {"sentAt", record.value(QStringLiteral("sentAt"))}});
    progress(QStringLiteral("%1: %2; по состоянию ККТ шаг выполнен").arg(stepTitle(id), why));
}

// Sends one fiscal request and finds out what became of it. The order matters: question, status as
// baseline, record saved with "sending", journal entry, and then the request itself. If the
// process ends at some point after the save, the record still holds what settleFiscal needs for
// its comparison. answerBody is filled just when the answer itself proves the document; a document
// found through the status leaves it untouched.
FnReplacement::Fiscal FnReplacement::sendFiscal(StepId id, quint32 command, const QByteArray &body,
                                                const QString &question, QString *answerBody,
                                                QString *why)
{
    // Without a confirm function the answer counts as No, so no request can go out unasked.
    if (!m_confirm || !m_confirm(question)) {
        *why = QStringLiteral("Шаг «%1»: операция отменена").arg(stepTitle(id));
        return Fiscal::Declined;
    }
    // A fresh baseline right before the request, after the answer: the FN and its last
    // document, whatever was made while the question waited.
    CGetStatus status;
    if (!readStatus(&status, why))
        return Fiscal::Unknown;
    const QString requestId = newRequestId();
    // These are the fields settleFiscal reads back: the command, the request's id, and the FN with
    // its last document from before the request.
    QJsonObject record {{"state", "sending"},
                        {"command", qint64(command)},
                        {"requestId", requestId},
                        {"fnFactoryNumber", status.m_fnStatus->m_factoryNum},
                        {"lastDocument", qint64(status.m_fnStatus->m_lastDocNumber)},
                        {"sentAt", now()}};
    setFiscalRecord(id, record);
    // Saved before it goes: a run that ends now settles it from the register next time.
    if (!save(why))
        return Fiscal::NotSaved;
    // In the shared journal before its bytes go out, awaited by this process: another program
    // connecting meanwhile sees it, and settles it once this process is gone.
    FiscalLedger::Request journaled;
    journaled.command = command;
    journaled.requestId = requestId;
    journaled.operation = stepTitle(id);
    journaled.baseline = FiscalBaseline::ofStatus(
        m_kktFactoryNumber, status.m_fnStatus->m_factoryNum, status.m_fnStatus->m_lastDocNumber);
    journaled.sentAt = record.value(QStringLiteral("sentAt")).toString();
    FiscalJournal journal(m_options.dataDirectory, kJournalPart);
    // Journal errors are reported and do not stop the request, since the record saved above is
    // enough for this procedure to settle it.
    const auto noted = [this](bool done, const QString &error) {
        if (!done || !error.isEmpty())
            progress(QStringLiteral("Журнал: %1").arg(error));
    };
    QString journalError;
    if (changesShift(command))
        noted(journal.markShiftChanged(m_kktFactoryNumber, &journalError), journalError);
    noted(journal.putAwaited(journaled, &journalError), journalError);
    // The same id goes to the record, the journal and the exchange with the register, which ties
    // the three together.
    const KktReply reply = m_link->exchange(command, body, requestId);
    // Both flags have to be false. A request that was sent but not answered may have made a
    // document, so it goes on to the settling below.
    if (!reply.answered && !reply.sent) {
        // It never went out: nothing to settle, the step may send it next time.
        noted(journal.remove(m_kktFactoryNumber, {requestId}, &journalError), journalError);
        setFiscalRecord(id, QJsonObject {{"state", "not-made"}});
        *why = QStringLiteral("Шаг «%1»: запрос не отправлен: %2")
                   .arg(stepTitle(id), reply.errorText);
        return Fiscal::Unknown;
    }
    if (reply.refused()) {
        noted(journal.remove(m_kktFactoryNumber, {requestId}, &journalError), journalError);
        record[QStringLiteral("state")] = QStringLiteral("refused");
        setFiscalRecord(id, record);
        *why = QStringLiteral("ККТ отказала: %1").arg(reply.resultText());
        return Fiscal::Refused;
    }
    // The next document in the same FN has the next number: after document 120 the answer must
    // name 121. An accepted reply with another number is not taken as proof and is settled from
    // the status.
    const quint32 expected = status.m_fnStatus->m_lastDocNumber + 1;
    if (reply.ok() && answerDocumentNumber(reply.response.m_responseData) == expected) {
        noted(journal.remove(m_kktFactoryNumber, {requestId}, &journalError), journalError);
        record[QStringLiteral("state")] = QStringLiteral("made");
        record[QStringLiteral("fiscalDocNumber")] = qint64(expected);
        const QString sign
            = bodyElementText(reply.response.m_responseData, QStringLiteral("FiscalSign"));
        record[QStringLiteral("fiscalSign")] = sign;
        record[QStringLiteral("settledBy")] = QStringLiteral("answer");
        setFiscalRecord(id, record);
        *answerBody = reply.response.m_responseData;
        return Fiscal::Made;
    }
    // The outcome is not known: the journal keeps it for every program until it is settled.
    journaled.reason = reply.ok() ? QStringLiteral("the answer does not carry the next document")
                                  : reply.errorText;
    noted(journal.put(journaled, &journalError), journalError);
    CGetStatus after;
    if (!readStatus(&after, why))
        return Fiscal::Unknown;
    return settleFiscal(id, after, why);
}

// Judges a request from the register's state alone, for an answer lost a moment ago as well as for
// a record left by an earlier run. The baseline saved before the request is compared with the
// current FN and its last document. Unknown leaves the record untouched, Refused means that the
// document was not made, and Made records the number that was found.
FnReplacement::Fiscal FnReplacement::settleFiscal(StepId id, const CGetStatus &status, QString *why)
{
    QJsonObject record = fiscalRecord(id);
    FiscalLedger::Request request;
    request.command = quint32(record.value(QStringLiteral("command")).toInt());
    request.requestId = record.value(QStringLiteral("requestId")).toString();
    // A record without an id gets a fixed one from the step's key, so the ledger and the journal
    // still have an id to go by.
    if (request.requestId.isEmpty())
        request.requestId = QStringLiteral("fn-replacement-%1").arg(stepKey(id));
    request.operation = stepTitle(id);
    request.baseline = FiscalBaseline::ofStatus(
        m_kktFactoryNumber, record.value(QStringLiteral("fnFactoryNumber")).toString(),
        quint32(record.value(QStringLiteral("lastDocument")).toDouble()));
    request.reason = QStringLiteral("no answer");
    FiscalLedger ledger;
    ledger.restore({request});
    const QList<FiscalLedger::Settlement> settlements = ledger.settleByStatus(
        FiscalBaseline::ofStatus(m_kktFactoryNumber, status.m_fnStatus->m_factoryNum,
                                 status.m_fnStatus->m_lastDocNumber));
    // No settlement at all is treated like an unsettled one, and the message then gives another FN
    // as the reason.
    const FiscalLedger::Outcome outcome
        = settlements.isEmpty() ? FiscalLedger::Outcome::Unsettled : settlements.first().outcome;
    if (outcome == FiscalLedger::Outcome::Unsettled) {
        *why = QStringLiteral("Шаг «%1»: исход запроса не известен (%2)")
                   .arg(stepTitle(id),
                        settlements.isEmpty() ? QStringLiteral("другой ФН")
                                              : settlements.first().detail);
        return Fiscal::Unknown;
    }
    QString journalError;
    // Reached with a definite outcome, whichever it is, so the shared journal no longer needs the
    // request.
    FiscalJournal(m_options.dataDirectory, kJournalPart)
        .remove(m_kktFactoryNumber, {request.requestId}, &journalError);
    if (outcome == FiscalLedger::Outcome::NotMade) {
        // Not made: the step may send it again, after the engineer's Yes.
        setFiscalRecord(id, QJsonObject {{"state", "not-made"}});
        progress(QStringLiteral("%1: по состоянию ФН документ не сформирован").arg(stepTitle(id)));
        *why = QStringLiteral("Шаг «%1»: документ не сформирован").arg(stepTitle(id));
        // The same value as for a refusal by the register, because the caller treats both alike:
        // no document was made and the step may ask again.
        return Fiscal::Refused;
    }
    record[QStringLiteral("state")] = QStringLiteral("made");
    record[QStringLiteral("fiscalDocNumber")] = qint64(settlements.first().document);
    // Marks a document proved by the status and not by the answer; on this path no "fiscalSign" is
    // added.
    record[QStringLiteral("settledBy")] = QStringLiteral("status");
    setFiscalRecord(id, record);
    progress(QStringLiteral("%1: по состоянию ФН документ сформирован, ФД %2")
                 .arg(stepTitle(id))
                 .arg(settlements.first().document));
    return Fiscal::Made;
}

// FN close --------------------------------------------------------------------------------
