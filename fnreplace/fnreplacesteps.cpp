// The FN replacement's steps from the FN close to the summary.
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

// Works from two sources, the register's status now and the saved fiscal record, and sends the
// close only after both leave it open. A "sending" record is settled first, then an old FN in
// phase 7 ends the step. Another FN, a record already "made" or a phase other than 3 stops it.
// After a successful send the method calls itself, so the step is completed from a fresh status in
// the same place as a close found on a later run.
FnReplacement::Outcome FnReplacement::fnClose()
{
    const StepId id = StepId::FnClose;
    CGetStatus status;
    QString why;
    if (!readStatus(&status, &why))
        return {StepState::Failed, Stop::NoAnswer, why};
    // The reference points into status, so it describes this one reading. Nothing below reads the
    // status again; the call after a successful send has its own.
    const CFNStatus &fn = *status.m_fnStatus;
    const QString state = fiscalRecord(id).value(QStringLiteral("state")).toString();
    // A "sending" record means an earlier request went out and its outcome was not written down.
    // It is settled only while the old FN is in the register, because the document numbers of
    // another FN say nothing about it.
    if (state == QLatin1String("sending") && fn.m_factoryNum == oldFn()) {
        const Fiscal settled = settleFiscal(id, status, &why);
        if (settled == Fiscal::Unknown) {
            // While the FN is not in phase 7 an unknown outcome stays unknown. The step fails
            // here, before the send further down, so a close that may have been made is not
            // requested a second time.
            if (fn.m_lifePhase != kLifePhasePostFiscal) {
                setStep(id, StepState::Failed, {why});
                return {StepState::Failed, Stop::NoAnswer, why};
            }
            // The FN is closed: its last document is its closing report, whatever came between.
            takeUndetermined(id, why);
            // An empty record has no "made" state, so the block below rebuilds it from the status,
            // with the FN's last document number as the closing report's.
            setFiscalRecord(id, QJsonObject());
        }
    }
    // The one way to Done. It serves a close just sent, one settled after a lost answer and one
    // made before this run, so all three leave the same record for summary().
    if (fn.m_factoryNum == oldFn() && fn.m_lifePhase == kLifePhasePostFiscal) {
        QJsonObject record = fiscalRecord(id);
        if (record.value(QStringLiteral("state")).toString() != QLatin1String("made")) {
            // Closed before this run asked: the FN's last document is its closing report.
            record = QJsonObject {{"state", "made"},
                                  {"fiscalDocNumber", qint64(fn.m_lastDocNumber)},
                                  {"settledBy", "status"}};
        }
        // The status gives the time of the last document only, so it is borrowed just when the
        // numbers agree. With the record at 120 and the last document at 120 the time fits; with
        // the last document at 121 it would be another document's time, and the field is left out.
        if (!record.contains(QStringLiteral("dateTime"))
            && quint32(record.value(QStringLiteral("fiscalDocNumber")).toDouble())
                == fn.m_lastDocNumber)
            record[QStringLiteral("dateTime")] = fn.m_lastDocDateTime.toString(Qt::ISODate);
        setFiscalRecord(id, record);
        // The status branch above cannot supply a fiscal sign. An empty one therefore means the
        // register's answer was not received, and the line says so instead of printing a blank.
        const QString sign = record.value(QStringLiteral("fiscalSign")).toString();
        const QStringList lines {
            QStringLiteral("ФН %1 закрыт").arg(oldFn()),
            QStringLiteral("Отчёт о закрытии ФН: ФД %1, ФП %2")
                .arg(record.value(QStringLiteral("fiscalDocNumber")).toInt())
                .arg(sign.isEmpty() ? QStringLiteral("не получен (ответ потерян)") : sign)};
        setStep(id, StepState::Done, lines);
        progress(QStringLiteral("%1: %2").arg(stepTitle(id), lines.join(QStringLiteral("; "))));
        return {};
    }
    if (fn.m_factoryNum != oldFn()) {
        // Never taken for closed: only the old FN tells whether its close was made.
        const QString line = QStringLiteral("В ККТ ФН %1, закрытие ФН %2 не подтверждено")
                                 .arg(fn.m_factoryNum, oldFn());
        setStep(id, StepState::Blocked, {line},
                QStringLiteral("Установите ФН %1 обратно и продолжите").arg(oldFn()));
        return {StepState::Blocked, Stop::Blocked, line};
    }
    if (fiscalRecord(id).value(QStringLiteral("state")).toString() == QLatin1String("made")) {
        // Its report is in the FN: the close is never sent again.
        const QString line = QStringLiteral("Отчёт о закрытии ФН сформирован, но ФН %1 в фазе %2")
                                 .arg(oldFn())
                                 .arg(fn.m_lifePhase);
        setStep(id, StepState::Failed, {line});
        return {StepState::Failed, Stop::Refused, line};
    }
    // By now the old FN is in place, is not in phase 7 and has no close on record. Phase 3 is the
    // one from which the close may be sent; phase 1, for example, ends here as Blocked.
    if (fn.m_lifePhase != kLifePhaseFiscal) {
        const QString line = QStringLiteral("ФН %1 в фазе %2: закрыть его нельзя")
                                 .arg(oldFn())
                                 .arg(fn.m_lifePhase);
        setStep(id, StepState::Blocked, {line});
        return {StepState::Blocked, Stop::Blocked, line};
    }
    // Other programs' requests of unknown outcome on this FN: settled now, as after the close
    // its documents can no longer tell.
    QString journalNote;
    {
        // The ledger is filled from the journal's entries for this register, then compared with
        // the FN number and last document number just read. This has to come before the send,
        // since the close adds a document of its own and changes the phase.
        FiscalJournal journal(m_options.dataDirectory, kJournalPart);
        QString warning;
        QList<FiscalLedger::Request> elsewhere;
        FiscalLedger ledger;
        ledger.restore(journal.load(m_kktFactoryNumber, &warning, &elsewhere));
        QStringList unknown;
        for (const FiscalLedger::Settlement &settled :
             ledger.settleByStatus(FiscalBaseline::ofStatus(m_kktFactoryNumber, fn.m_factoryNum,
                                                            fn.m_lastDocNumber))) {
            QString error;
            // An unsettled request keeps its journal entry and is picked up by uncertainOf()
            // below. Requests found made or not made leave the journal and are reported as
            // progress.
            if (settled.outcome == FiscalLedger::Outcome::Unsettled)
                continue;
            journal.remove(m_kktFactoryNumber, {settled.request.requestId}, &error);
            progress(
                QStringLiteral("Журнал: «%1» (отправлена %2): %3")
                    .arg(settled.request.operation, settled.request.sentAt,
                         settled.outcome == FiscalLedger::Outcome::Made
                             ? QStringLiteral("документ сформирован, ФД %1").arg(settled.document)
                             : QStringLiteral("документ не сформирован")));
        }
        // Gathers what the operator should know before agreeing: requests the status could not
        // settle, those load() returned in elsewhere, and the load warning if there is one. None
        // of them prevents the close; they only lengthen the question.
        for (const FiscalLedger::Request &request :
             ledger.uncertainOf(m_kktFactoryNumber) + elsewhere)
            unknown
                << QStringLiteral("«%1» (отправлена %2)").arg(request.operation, request.sentAt);
        if (!warning.isEmpty())
            unknown << warning;
        // The note starts with a space because it is attached straight after the full stop of the
        // question. With nothing unknown it stays empty and the question ends as usual.
        if (!unknown.isEmpty())
            journalNote = QStringLiteral(" Исход операций %1 не известен: после закрытия ФН его "
                                         "уже не выяснить.")
                              .arg(unknown.join(QStringLiteral(", ")));
    }
    QString answer;
    // The lambda runs while the arguments are being prepared, so the request's time is taken
    // before sendFiscal() starts. The four texts of the question go into a single arg call, which
    // keeps a percent sign inside the journal note from being read as a placeholder.
    const Fiscal done = sendFiscal(
        id, EXTCMD_POS_FNCLOSE,
        [this] {
            CFNClose request;
            request.m_userLoginName = m_options.cashier;
            request.m_dateTime = QDateTime::currentDateTime();
            return request.toByteArray();
        }(),
        QStringLiteral("Шаг «%1»: закрыть ФН %2 ККТ %3? Закрытие ФН отменить нельзя.%4")
            .arg(stepTitle(id), oldFn(), m_kktFactoryNumber, journalNote),
        &answer, &why);
    switch (done) {
    // The answer alone does not finish the step: the second pass must find the old FN in phase 7.
    // If it does not, a record marked "made" ends in the refusal above and not in another send.
    case Fiscal::Made:
        return fnClose();
    // A refusal by the operator leaves the step Pending, so it can be offered again. The later
    // steps depend on the close, so it is not skipped as the report in reports() is.
    case Fiscal::Declined:
        setStep(id, StepState::Pending, {why});
        return {StepState::Pending, Stop::Declined, why};
    case Fiscal::Refused:
        setStep(id, StepState::Failed, {why});
        return {StepState::Failed, Stop::Refused, why};
    // This outcome is returned without setStep(), unlike the others, so the step keeps the state
    // it had.
    case Fiscal::NotSaved:
        return {StepState::Failed, Stop::CannotSave, why};
    case Fiscal::Unknown:
        break;
    }
    setStep(id, StepState::Failed, {why});
    return {StepState::Failed, Stop::NoAnswer, why};
}

// Must run while the old FN is still in the register, because the queue that shows whether the
// closing report was delivered is read from the register's status. In autonomous mode there is no
// queue to wait for and the step is skipped before any request to the register.
FnReplacement::Outcome FnReplacement::ofdConfirmation()
{
    const StepId id = StepId::OfdConfirmation;
    if (autonomous()) {
        setStep(id, StepState::Skipped,
                {QStringLiteral("Автономный режим: подтверждение ОФД не ожидается")});
        return {StepState::Skipped};
    }
    CGetStatus status;
    QString why;
    if (!readStatus(&status, &why))
        return {StepState::Failed, Stop::NoAnswer, why};
    // With another FN in place the queue would no longer speak for the old FN's report. The step
    // is let through as Done, and the flag makes summary() print that the delivery was not checked
    // and what to do about it.
    if (status.m_fnStatus->m_factoryNum != oldFn()) {
        m_state[QStringLiteral("ofdUnverified")] = true;
        setStep(id, StepState::Done,
                {QStringLiteral("ФН заменён до проверки: подтверждение ОФД не проверено")});
        return {};
    }
    if (!waitForQueue(stepTitle(id), &status, &why))
        return {StepState::Failed, Stop::NoAnswer, why};
    // waitForQueue() can return true with documents still queued, so the length is tested again on
    // the status it was given. Zero is taken as the confirmation; with even one document left the
    // step stays Waiting and can be continued later.
    if (status.m_ofdStatus->m_queueLength != 0) {
        const QString line = queueText(*status.m_ofdStatus);
        setStep(id, StepState::Waiting, {line},
                QStringLiteral("Не выключайте ККТ: дождитесь подтверждения ОФД и продолжите"));
        return {StepState::Waiting, Stop::WaitingForOfd, line};
    }
    setStep(id, StepState::Done, {QStringLiteral("ОФД подтвердил отчёт о закрытии ФН")});
    progress(QStringLiteral("%1: ОФД подтвердил отчёт о закрытии ФН").arg(stepTitle(id)));
    return {};
}

// Recognises the new FN simply by its number differing from the old one. It is also called from
// reRegistration() when the FN changes again, so it must be repeatable: each success overwrites
// the stored number and expiry date.
FnReplacement::Outcome FnReplacement::swap()
{
    const StepId id = StepId::Swap;
    CGetStatus status;
    QString why;
    if (!readStatus(&status, &why))
        return {StepState::Failed, Stop::NoAnswer, why};
    const CFNStatus &fn = *status.m_fnStatus;
    if (fn.m_factoryNum == oldFn()) {
        const QString line = QStringLiteral("В ККТ всё ещё ФН %1").arg(oldFn());
        setStep(id, StepState::Waiting, {line},
                QStringLiteral("Выключите ККТ, замените ФН %1 новым, включите ККТ и продолжите")
                    .arg(oldFn()));
        return {StepState::Waiting, Stop::WaitingForEngineer, line};
    }
    // Phase 1 is an FN still to be registered. Phase 3 is accepted too, since the register may
    // have been re-registered by other means, and reRegistration() then sends nothing. An FN in
    // phase 7, for instance, is already closed and is blocked.
    if (fn.m_lifePhase != kLifePhaseReady && fn.m_lifePhase != kLifePhaseFiscal) {
        const QString line = QStringLiteral("Новый ФН %1 в фазе %2: он не готов к фискализации")
                                 .arg(fn.m_factoryNum)
                                 .arg(fn.m_lifePhase);
        setStep(id, StepState::Blocked, {line}, QStringLiteral("Установите новый ФН"));
        return {StepState::Blocked, Stop::Blocked, line};
    }
    m_state[QStringLiteral("newFn")] = fn.m_factoryNum;
    m_state[QStringLiteral("newFnExpiration")] = fn.m_expirationDate.toString(Qt::ISODate);
    const QStringList lines {QStringLiteral("Установлен ФН %1, срок действия до %2")
                                 .arg(fn.m_factoryNum, shown(fn.m_expirationDate))};
    setStep(id, StepState::Done, lines);
    progress(QStringLiteral("%1: %2").arg(stepTitle(id), lines.first()));
    return {};
}

// Compares the saved snapshot with a registration received from the register and returns one line
// for each mismatch; an empty list means they agree. Time, cashier, document number and sign are
// not compared, because reRegistration() replaces them in the request.
QStringList FnReplacement::differences(const CRegistration &answer) const
{
    CRegistration saved;
    try {
        saved.fromString(m_state.value(QStringLiteral("registration")).toString());
    } catch (const std::exception &error) {
        // An unreadable snapshot comes back as a difference. An empty list here would be shown to
        // the engineer as a full match.
        return {QStringLiteral("снимок не прочитан: %1").arg(errorText(error))};
    }
    QStringList lines;
    const auto compare = [&lines](const QString &name, const QString &was, const QString &is) {
        // Spaces at the ends do not count as a difference, but the line shows both values
        // untrimmed. Numbers and flags are turned into text first so that they pass through the
        // same comparison.
        if (was.trimmed() != is.trimmed())
            lines << QStringLiteral("%1: в снимке «%2», в ответе «%3»").arg(name, was, is);
    };
    const auto flag
        = [](bool value) { return value ? QStringLiteral("да") : QStringLiteral("нет"); };
    compare(QStringLiteral("Название Юр. лица"), saved.m_enterpriseName, answer.m_enterpriseName);
    compare(QStringLiteral("Физ. адрес"), saved.m_address, answer.m_address);
    compare(QStringLiteral("ИНН"), saved.m_inn, answer.m_inn);
    compare(QStringLiteral("Регистрационный номер ККТ"), saved.m_kktRegistrationNumber,
            answer.m_kktRegistrationNumber);
    compare(QStringLiteral("Схема налогообложения"), QString::number(saved.m_taxingScheme),
            QString::number(answer.m_taxingScheme));
    compare(QStringLiteral("Автономный режим"), flag(saved.m_autonomousMode),
            flag(answer.m_autonomousMode));
    compare(QStringLiteral("Признак услуги"), flag(saved.m_service), flag(answer.m_service));
    compare(QStringLiteral("Шифрование"), flag(saved.m_encription), flag(answer.m_encription));
    compare(QStringLiteral("Признак расчётов в интернете"), flag(saved.m_internetMode),
            flag(answer.m_internetMode));
    compare(QStringLiteral("ИНН ОФД"), saved.m_ofdInn, answer.m_ofdInn);
    compare(QStringLiteral("URL для проверки чека 1"), saved.m_checkUrl1, answer.m_checkUrl1);
    compare(QStringLiteral("URL для проверки чека 2"), saved.m_checkUrl2, answer.m_checkUrl2);
    compare(QStringLiteral("Хост или IP адрес ОФД"), saved.m_ofdHost, answer.m_ofdHost);
    compare(QStringLiteral("TCP порт сервера ОФД"), QString::number(saved.m_ofdPort),
            QString::number(answer.m_ofdPort));
    // The reason is checked against 1, the value put into the request, and not against the
    // snapshot, whose reason belongs to an earlier registration.
    compare(QStringLiteral("Причина перерегистрации"), QStringLiteral("1"),
            QString::number(answer.m_reason));
    return lines;
}

// Sends the registration only to a new FN in phase 1. One already in phase 3 goes straight to the
// record and the comparison, which is how a run resumes after a lost answer or a registration made
// elsewhere. Differences from the snapshot do not fail the step: they are stored, shown with a
// hint and repeated in the summary.
FnReplacement::Outcome FnReplacement::reRegistration()
{
    const StepId id = StepId::ReRegistration;
    CGetStatus status;
    QString why;
    if (!readStatus(&status, &why))
        return {StepState::Failed, Stop::NoAnswer, why};
    const CFNStatus &fn = *status.m_fnStatus;
    QString answerBody;
    const QString state = fiscalRecord(id).value(QStringLiteral("state")).toString();
    if (state == QLatin1String("sending")) {
        if (settleFiscal(id, status, &why) == Fiscal::Unknown) {
            // Other documents since: the new FN fiscal under a registration for its
            // replacement is the register's word that it is done.
            CRegistration current;
            QString unread;
            // The order matters: the registration is requested only once the FN is known to be the
            // new one and in phase 3. A read error goes into a separate string, so the message
            // shown remains the one from settling the request.
            if (fn.m_factoryNum != newFn() || fn.m_lifePhase != kLifePhaseFiscal
                || !readRegistration(&current, &unread) || current.m_reason != 1) {
                setStep(id, StepState::Failed, {why});
                return {StepState::Failed, Stop::NoAnswer, why};
            }
            takeUndetermined(id, why);
        }
    }
    // A record marked "made" rules this out, because the re-registration then belongs to the FN
    // already stored and a different one must be reported as a mismatch below.
    if (fn.m_factoryNum != newFn()
        && fiscalRecord(id).value(QStringLiteral("state")).toString() != QLatin1String("made")) {
        // Another FN put in since the swap, before the re-registration: the swap is read again.
        const Outcome swapped = swap();
        // swap() returns an empty Outcome on success, so this test relies on Done being the
        // default state. If the old FN has been put back, its Waiting outcome is passed on
        // unchanged.
        if (swapped.state != StepState::Done)
            return swapped;
    }
    // swap() took its own reading, while fn is still the one from the start of this method. If the
    // FN was changed between the two, the numbers disagree here and nothing is sent.
    if (fn.m_factoryNum != newFn()) {
        const QString line
            = QStringLiteral("В ККТ ФН %1, ожидался новый ФН %2").arg(fn.m_factoryNum, newFn());
        setStep(id, StepState::Blocked, {line});
        return {StepState::Blocked, Stop::Blocked, line};
    }
    if (fn.m_lifePhase == kLifePhaseReady) {
        CRegistration request;
        try {
            request.fromString(m_state.value(QStringLiteral("registration")).toString());
        } catch (const std::exception &error) {
            why = QStringLiteral("Снимок параметров регистрации не прочитан: %1")
                      .arg(errorText(error));
            setStep(id, StepState::Failed, {why});
            return {StepState::Failed, Stop::Refused, why};
        }
        // The snapshot supplies the registration parameters, while whatever belongs to the act of
        // registering is set afresh. Its old document number and sign are zeroed so that they do
        // not travel in the new request.
        request.m_userLoginName = m_options.cashier;
        request.m_reason = 1;
        request.m_dateTime = QDateTime::currentDateTime();
        request.m_fiscalDocNumber = 0;
        request.m_fiscalSign = 0;
        const Fiscal done = sendFiscal(
            id, EXTCMD_POS_REGISTRATION, request.toByteArray(),
            QStringLiteral(
                "Шаг «%1»: перерегистрировать ККТ %2 с новым ФН %3 по причине "
                "«Замена ФН» с параметрами из снимка (ИНН %4, регистрационный номер %5)?")
                .arg(stepTitle(id), m_kktFactoryNumber, newFn(), request.m_inn,
                     request.m_kktRegistrationNumber),
            &answerBody, &why);
        switch (done) {
        case Fiscal::Made:
            break;
        case Fiscal::Declined:
            setStep(id, StepState::Pending, {why});
            return {StepState::Pending, Stop::Declined, why};
        case Fiscal::Refused:
            setStep(id, StepState::Failed, {why});
            return {StepState::Failed, Stop::Refused, why};
        case Fiscal::NotSaved:
            return {StepState::Failed, Stop::CannotSave, why};
        case Fiscal::Unknown:
            setStep(id, StepState::Failed, {why});
            return {StepState::Failed, Stop::NoAnswer, why};
        }
        // The first reading still says phase 1. The phase and last document number used below have
        // to be those after the registration.
        if (!readStatus(&status, &why))
            return {StepState::Failed, Stop::NoAnswer, why};
    }
    // Read through status again and not through fn, which was bound before the status could be
    // read a second time.
    if (status.m_fnStatus->m_lifePhase != kLifePhaseFiscal) {
        const QString line
            = QStringLiteral("Новый ФН в фазе %1").arg(status.m_fnStatus->m_lifePhase);
        setStep(id, StepState::Blocked, {line});
        return {StepState::Blocked, Stop::Blocked, line};
    }
    QJsonObject record = fiscalRecord(id);
    // Kept in a variable because the record may be replaced just below, while the flag still
    // decides whether a date is stored and which line is printed.
    const bool undetermined = record.value(QStringLiteral("undetermined")).toBool();
    if (record.value(QStringLiteral("state")).toString() != QLatin1String("made")) {
        // Re-registered before this run asked: the new FN's first document.
        record = QJsonObject {{"state", "made"},
                              {"fiscalDocNumber", qint64(status.m_fnStatus->m_lastDocNumber)},
                              {"settledBy", "status"}};
    }
    // What the register holds now, when its answer to the request did not come.
    CRegistration answer;
    try {
        // The body is filled when this run sent the request and received the reply. Otherwise the
        // register is asked for its current registration. A failure here does not lead to a second
        // registration: with the FN in phase 3 the next run skips the request and reads the
        // registration.
        if (!answerBody.isEmpty()) {
            answer.fromString(answerBody);
        } else if (!readRegistration(&answer, &why)) {
            return {StepState::Failed, Stop::NoAnswer, why};
        }
    } catch (const std::exception &error) {
        why = QStringLiteral("Ответ на перерегистрацию не прочитан: %1").arg(errorText(error));
        setStep(id, StepState::Failed, {why});
        return {StepState::Failed, Stop::NoAnswer, why};
    }
    // The registration's own time is preferred, and the last document's time serves when it is not
    // valid. For an undetermined report neither is stored, as later documents may have moved the
    // status on.
    if (!undetermined && !record.contains(QStringLiteral("dateTime")))
        record[QStringLiteral("dateTime")] = answer.m_dateTime.isValid()
            ? answer.m_dateTime.toString(Qt::ISODate)
            : status.m_fnStatus->m_lastDocDateTime.toString(Qt::ISODate);
    setFiscalRecord(id, record);
    const QStringList differ = differences(answer);
    m_state[QStringLiteral("differences")] = toArray(differ);
    const QString sign = record.value(QStringLiteral("fiscalSign")).toString();
    QStringList lines {
        QStringLiteral("ФН %1 в фискальном режиме").arg(newFn()),
        undetermined
            ? QStringLiteral("Отчёт о перерегистрации: номер ФД и ФП не установить "
                             "(после запроса в ФН есть другие документы)")
            : QStringLiteral("Отчёт о перерегистрации: ФД %1, ФП %2")
                  .arg(record.value(QStringLiteral("fiscalDocNumber")).toInt())
                  .arg(sign.isEmpty() ? QStringLiteral("не получен (ответ потерян)") : sign)};
    if (differ.isEmpty()) {
        lines << QStringLiteral("Параметры совпадают со снимком");
    } else {
        lines << QStringLiteral("Отличия от снимка:") << differ;
    }
    setStep(id, StepState::Done, lines,
            differ.isEmpty() ? QString()
                             : QStringLiteral("Проверьте параметры регистрации: ответ ККТ "
                                              "отличается от снимка"));
    progress(QStringLiteral("%1: %2").arg(stepTitle(id), lines.join(QStringLiteral("; "))));
    return {};
}

// The register's status is needed only to settle a request left in "sending"; otherwise the saved
// record decides. A record marked "made" is just reported again, without another printout.
FnReplacement::Outcome FnReplacement::reports()
{
    const StepId id = StepId::Reports;
    QString why;
    CGetStatus status;
    const QString state = fiscalRecord(id).value(QStringLiteral("state")).toString();
    if (state == QLatin1String("sending")) {
        if (!readStatus(&status, &why))
            return {StepState::Failed, Stop::NoAnswer, why};
        if (settleFiscal(id, status, &why) == Fiscal::Unknown) {
            // A report only: never printed twice for a doubt, the engineer checks the paper.
            takeUndetermined(id, why);
            const QStringList lines {QStringLiteral(
                "Отчёт о текущем состоянии расчётов: напечатан ли он, не установить (после "
                "запроса в ФН есть другие документы)")};
            setStep(id, StepState::Done, lines);
            return {};
        }
    }
    QJsonObject record = fiscalRecord(id);
    if (record.value(QStringLiteral("state")).toString() != QLatin1String("made")) {
        CSettlementReport request;
        request.m_userLoginName = m_options.cashier;
        request.m_dateTime = QDateTime::currentDateTime();
        QString answer;
        const Fiscal done = sendFiscal(
            id, EXTCMD_POS_SETTLEMENT_REPORT, request.toByteArray(),
            QStringLiteral("Шаг «%1»: напечатать отчёт о текущем состоянии расчётов с новым ФН?")
                .arg(stepTitle(id)),
            &answer, &why);
        switch (done) {
        case Fiscal::Made:
            break;
        // This report is optional, so declining it marks the step Skipped and the procedure can go
        // on to the summary.
        case Fiscal::Declined:
            setStep(id, StepState::Skipped,
                    {QStringLiteral("Отчёт о текущем состоянии расчётов не напечатан")});
            return {StepState::Skipped};
        case Fiscal::Refused:
            setStep(id, StepState::Failed, {why});
            return {StepState::Failed, Stop::Refused, why};
        case Fiscal::NotSaved:
            return {StepState::Failed, Stop::CannotSave, why};
        case Fiscal::Unknown:
            setStep(id, StepState::Failed, {why});
            return {StepState::Failed, Stop::NoAnswer, why};
        }
        // sendFiscal() leaves the result in the stored record, so the copy taken before the send
        // is out of date and has no document number to show.
        record = fiscalRecord(id);
    }
    const QStringList lines {QStringLiteral("Отчёт о текущем состоянии расчётов: ФД %1")
                                 .arg(record.value(QStringLiteral("fiscalDocNumber")).toInt())};
    setStep(id, StepState::Done, lines);
    progress(QStringLiteral("%1: %2").arg(stepTitle(id), lines.first()));
    return {};
}

// Builds the text from what earlier steps saved in m_state and does not contact the register, so
// it can be repeated after a failed write. The closing and re-registration reports are laid out by
// the same lambda to keep their three lines alike.
FnReplacement::Outcome FnReplacement::summary()
{
    const StepId id = StepId::Summary;
    CRegistration saved;
    try {
        // An unreadable snapshot is tolerated here: the name, INN or registration number may come
        // out blank, but the document details, which are stored separately, still reach the
        // engineer.
        saved.fromString(m_state.value(QStringLiteral("registration")).toString());
    } catch (const std::exception &) {
    }
    const QJsonObject close = fiscalRecord(StepId::FnClose);
    const QJsonObject reg = fiscalRecord(StepId::ReRegistration);
    const auto documentLines = [](const QJsonObject &record) {
        // Both conditions are needed. An undetermined record that does carry a document number is
        // printed in the ordinary form below.
        if (record.value(QStringLiteral("undetermined")).toBool()
            && !record.contains(QStringLiteral("fiscalDocNumber")))
            return QStringList {
                QStringLiteral("    номер ФД: не установлен (после запроса в ФН сформированы "
                               "другие документы), см. напечатанный отчёт"),
                QStringLiteral("    дата и время: см. напечатанный отчёт"),
                QStringLiteral("    фискальный признак: см. напечатанный отчёт")};
        const QString sign = record.value(QStringLiteral("fiscalSign")).toString();
        return QStringList {
            QStringLiteral("    номер ФД: %1")
                .arg(record.value(QStringLiteral("fiscalDocNumber")).toInt()),
            QStringLiteral("    дата и время: %1")
                .arg(shown(QDateTime::fromString(
                    record.value(QStringLiteral("dateTime")).toString(), Qt::ISODate))),
            QStringLiteral("    фискальный признак: %1")
                .arg(sign.isEmpty()
                         ? QStringLiteral("не получен (ответ ККТ потерян), см. напечатанный отчёт")
                         : sign)};
    };
    QStringList text {
        QStringLiteral("Замена ФН: сводка для личного кабинета ФНС"),
        QStringLiteral("ККТ: заводской номер %1, регистрационный номер %2")
            .arg(m_kktFactoryNumber, saved.m_kktRegistrationNumber),
        QStringLiteral("Пользователь: %1, ИНН %2").arg(saved.m_enterpriseName, saved.m_inn),
        QString(),
        QStringLiteral("Старый ФН: %1").arg(oldFn()),
        QStringLiteral("  Отчёт о закрытии фискального накопителя:")};
    text << documentLines(close);
    if (m_state.value(QStringLiteral("ofdUnverified")).toBool())
        text << QStringLiteral("    подтверждение ОФД: не проверено (ФН заменён до проверки)")
             << QStringLiteral("    Проверьте в личном кабинете ОФД, что отчёт о закрытии ФН %1 "
                               "получен; если нет, передайте его в ОФД со старого ФН (например, "
                               "через считыватель ФН).")
                    .arg(oldFn());
    text << QString() << QStringLiteral("Новый ФН: %1").arg(newFn())
         << QStringLiteral("  Отчёт об изменении параметров регистрации (причина «Замена ФН»):")
         << documentLines(reg);
    // A missing entry gives an empty list, so the warning section appears only when
    // reRegistration() stored differences.
    const QStringList differ = toLines(m_state.value(QStringLiteral("differences")));
    if (!differ.isEmpty())
        text << QString() << QStringLiteral("ВНИМАНИЕ: новая регистрация отличается от снимка:")
             << differ;
    text << QString()
         << QStringLiteral("Старый ФН %1 храните пять лет после его замены.").arg(oldFn());
    const QString summaryText = text.join(QLatin1Char('\n')) + QLatin1Char('\n');
    // The name depends on the register and the new FN alone, so a repeated run aims at the same
    // file. Both parts go into one arg call because fileSafe() can produce percent sequences that
    // a following arg could take for placeholders.
    const QString path = QDir(m_options.dataDirectory)
                             .filePath(QStringLiteral("fn-replacement-%1-%2.txt")
                                           .arg(fileSafe(m_kktFactoryNumber), fileSafe(newFn())));
    makeOwnerOnlyPath(m_options.dataDirectory);
    WholeFile file(path);
    // The chain stops at the first failure, so commit() is reached only after the whole text was
    // written. The path and text enter m_state after that, and a failed write leaves no path to a
    // summary that was not saved.
    if (!file.open(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || !file.write(summaryText.toUtf8()) || !file.commit()) {
        const QString why
            = QStringLiteral("Сводка не записана (%1): %2").arg(path, file.errorString());
        setStep(id, StepState::Failed, {why});
        return {StepState::Failed, Stop::CannotSave, why};
    }
    m_state[QStringLiteral("summaryPath")] = path;
    m_state[QStringLiteral("summary")] = summaryText;
    setStep(id, StepState::Done, {QStringLiteral("Сводка сохранена: %1").arg(path)});
    progress(QStringLiteral("%1: %2").arg(stepTitle(id), path));
    return {};
}
