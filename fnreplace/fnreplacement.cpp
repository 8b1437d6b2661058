#include "fnreplacement.h"

#include "kktlink.h"
#include "settingsbackup.h"

#include "cfnclose.h"
#include "cgetstatus.h"
#include "commandcodes.h"
#include "cregistration.h"
#include "csettings.h"
#include "csettlementreport.h"
#include "cshiftclose.h"
#include "fiscaljournal.h"
#include "fiscalledger.h"
#include "ownerfiles.h"
#include "protocolerror.h"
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

namespace {

// What of the program awaits the procedure's requests in the journal: the window that opened
// the dialog runs in the same process and must not take them for its own.
const QString kJournalPart = QStringLiteral("Замена ФН");

constexpr int kFormat = 1;
constexpr int kLifePhaseReady = 1;
constexpr int kLifePhaseFiscal = 3;
constexpr int kLifePhasePostFiscal = 7;
constexpr qint64 kStateSizeLimit = 4 * 1024 * 1024;

QString now()
{
    return QDateTime::currentDateTime().toString(Qt::ISODate);
}

QString shown(const QDateTime &time)
{
    return time.isValid() ? time.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QStringLiteral("-");
}

QString replyText(const KktReply &reply)
{
    return reply.answered ? reply.resultText() : reply.errorText;
}

QString fileSafe(const QString &text)
{
    QString safe;
    for (const QChar c : text) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')
            || c == QLatin1Char('_'))
            safe += c;
        else
            safe
                += QStringLiteral("%%1").arg(c.unicode() & 0xff, 2, 16, QLatin1Char('0')).toUpper();
    }
    return safe;
}

QJsonArray toArray(const QStringList &lines)
{
    return QJsonArray::fromStringList(lines);
}

QStringList toLines(const QJsonValue &value)
{
    QStringList lines;
    for (const QJsonValue &line : value.toArray())
        lines << line.toString();
    return lines;
}

const QList<FnReplacement::StepId> &allSteps()
{
    using S = FnReplacement::StepId;
    static const QList<S> steps {S::ShiftClosed,     S::NoOpenDocument, S::OfdQueue,
                                 S::FnState,         S::Snapshot,       S::FnClose,
                                 S::OfdConfirmation, S::Swap,           S::ReRegistration,
                                 S::Reports,         S::Summary};
    return steps;
}

QString fnWarnings(const CFNStatus &fn)
{
    QStringList warnings;
    if (fn.m_statusNeedChange)
        warnings << QStringLiteral("требуется срочная замена ФН");
    if (fn.m_statusEndingResource)
        warnings << QStringLiteral("ресурс ФН заканчивается");
    if (fn.m_statusOverflow)
        warnings << QStringLiteral("память ФН заполнена");
    if (fn.m_statusOverdueSending)
        warnings << QStringLiteral("превышено время ожидания ответа ОФД");
    return warnings.isEmpty() ? QStringLiteral("нет") : warnings.join(QStringLiteral("; "));
}

QString queueText(const COFDStatus &ofd)
{
    return QStringLiteral("в очереди ОФД %1 док., самый старый ФД %2 от %3")
        .arg(ofd.m_queueLength)
        .arg(ofd.m_firstQueueDocNumber)
        .arg(shown(ofd.m_firstQueueDocDateTime));
}

} // namespace

FnReplacement::FnReplacement(KktLink *link, const Options &options)
    : m_link(link)
    , m_options(options)
{
}

QString FnReplacement::stepKey(StepId id)
{
    switch (id) {
    case StepId::ShiftClosed:
        return QStringLiteral("shift-closed");
    case StepId::NoOpenDocument:
        return QStringLiteral("no-open-document");
    case StepId::OfdQueue:
        return QStringLiteral("ofd-queue");
    case StepId::FnState:
        return QStringLiteral("fn-state");
    case StepId::Snapshot:
        return QStringLiteral("snapshot");
    case StepId::FnClose:
        return QStringLiteral("fn-close");
    case StepId::OfdConfirmation:
        return QStringLiteral("ofd-confirmation");
    case StepId::Swap:
        return QStringLiteral("swap");
    case StepId::ReRegistration:
        return QStringLiteral("re-registration");
    case StepId::Reports:
        return QStringLiteral("reports");
    case StepId::Summary:
        return QStringLiteral("summary");
    }
    return QString();
}

QString FnReplacement::stepTitle(StepId id)
{
    switch (id) {
    case StepId::ShiftClosed:
        return QStringLiteral("Смена закрыта");
    case StepId::NoOpenDocument:
        return QStringLiteral("Нет открытого документа");
    case StepId::OfdQueue:
        return QStringLiteral("Очередь ОФД пуста");
    case StepId::FnState:
        return QStringLiteral("Состояние ФН");
    case StepId::Snapshot:
        return QStringLiteral("Снимок параметров регистрации и настроек");
    case StepId::FnClose:
        return QStringLiteral("Закрытие ФН");
    case StepId::OfdConfirmation:
        return QStringLiteral("Подтверждение ОФД отчёта о закрытии ФН");
    case StepId::Swap:
        return QStringLiteral("Замена ФН");
    case StepId::ReRegistration:
        return QStringLiteral("Перерегистрация (1) Замена ФН");
    case StepId::Reports:
        return QStringLiteral("Отчёты");
    case StepId::Summary:
        return QStringLiteral("Сводка для личного кабинета ФНС");
    }
    return QString();
}

QString FnReplacement::stateKey(StepState state)
{
    switch (state) {
    case StepState::Pending:
        return QStringLiteral("pending");
    case StepState::Done:
        return QStringLiteral("done");
    case StepState::Skipped:
        return QStringLiteral("skipped");
    case StepState::Blocked:
        return QStringLiteral("blocked");
    case StepState::Waiting:
        return QStringLiteral("waiting");
    case StepState::Failed:
        return QStringLiteral("failed");
    }
    return QString();
}

QString FnReplacement::stopKey(Stop stop)
{
    switch (stop) {
    case Stop::Finished:
        return QStringLiteral("finished");
    case Stop::Differences:
        return QStringLiteral("finished-with-differences");
    case Stop::WaitingForEngineer:
        return QStringLiteral("waiting-for-engineer");
    case Stop::WaitingForOfd:
        return QStringLiteral("waiting-for-ofd");
    case Stop::Blocked:
        return QStringLiteral("blocked");
    case Stop::Declined:
        return QStringLiteral("declined");
    case Stop::Refused:
        return QStringLiteral("refused");
    case Stop::NoAnswer:
        return QStringLiteral("no-answer");
    case Stop::CannotSave:
        return QStringLiteral("cannot-save");
    }
    return QString();
}

QString FnReplacement::statePathOf(const QString &dataDirectory, const QString &kktFactoryNumber)
{
    return QDir(dataDirectory)
        .filePath(QStringLiteral("fn-replacement-%1.json").arg(fileSafe(kktFactoryNumber)));
}

QString FnReplacement::statePath() const
{
    return statePathOf(m_options.dataDirectory, m_kktFactoryNumber);
}

bool FnReplacement::open(QString *errorText)
{
    const KktReply reply
        = m_link->exchange(EXTCMD_POS_GET_SETTINGS, CSettings(CS_KKT).toByteArray());
    if (!reply.ok()) {
        *errorText = QStringLiteral("Заводской номер ККТ не прочитан: %1").arg(replyText(reply));
        return false;
    }
    try {
        CSettings settings;
        settings.fromString(reply.response.m_responseData);
        if (settings.m_Cs == CS_KKT)
            m_kktFactoryNumber = settings.record<CKKTSettings>()->m_kktFactoryNumber.trimmed();
    } catch (const std::exception &error) {
        *errorText
            = QStringLiteral("Заводской номер ККТ не прочитан: %1").arg(ofdfnarm::errorText(error));
        return false;
    }
    if (m_kktFactoryNumber.isEmpty()) {
        *errorText = QStringLiteral("ККТ не сообщила свой заводской номер");
        return false;
    }
    m_openBlocked = false;
    m_notice.clear();
    if (load(errorText))
        return true;
    return !m_unreadable.isEmpty() && setAsideUnreadable(errorText);
}

bool FnReplacement::openSaved(const QString &kktFactoryNumber, QString *errorText)
{
    m_kktFactoryNumber = kktFactoryNumber;
    return load(errorText);
}

bool FnReplacement::load(QString *errorText)
{
    m_state = QJsonObject();
    m_unreadable.clear();
    QFile file(statePath());
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *errorText = QStringLiteral("Состояние замены ФН не прочитано (%1): %2")
                         .arg(statePath(), file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = file.size() > kStateSizeLimit
        ? QJsonDocument()
        : QJsonDocument::fromJson(file.readAll(), &parseError);
    if (file.size() > kStateSizeLimit)
        m_unreadable = QStringLiteral("файл слишком велик");
    else if (!document.isObject())
        m_unreadable = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                    : QStringLiteral("не объект");
    else if (document.object().value(QStringLiteral("format")).toInt() != kFormat)
        m_unreadable = QStringLiteral("не формат %1").arg(kFormat);
    else if (document.object().value(QStringLiteral("kktFactoryNumber")).toString()
             != m_kktFactoryNumber)
        m_unreadable = QStringLiteral("другой ККТ");
    if (!m_unreadable.isEmpty()) {
        *errorText = QStringLiteral("Состояние замены ФН %1 не прочитано (%2)")
                         .arg(statePath(), m_unreadable);
        return false;
    }
    m_state = document.object();
    return true;
}

bool FnReplacement::setAsideUnreadable(QString *errorText)
{
    // Started again from the register only where every step tells from it that it is done: a
    // closed FN, or a fiscal one not registered for a replacement (nothing sent yet but reads
    // and the Z report). A fiscal FN registered for a replacement may be the new one.
    CGetStatus status;
    QString why;
    if (!readStatus(&status, &why)) {
        *errorText = why;
        return false;
    }
    const CFNStatus &fn = *status.m_fnStatus;
    bool fresh = fn.m_lifePhase == kLifePhasePostFiscal;
    if (fn.m_lifePhase == kLifePhaseFiscal) {
        CRegistration current;
        if (!readRegistration(&current, &why)) {
            *errorText = why;
            return false;
        }
        fresh = current.m_reason != 1;
    }
    if (!fresh) {
        m_openBlocked = true;
        *errorText = QStringLiteral("Состояние замены ФН %1 не прочитано (%2), а ФН %3 в фазе %4: "
                                    "по ККТ не установить, какие шаги замены ФН выполнены. "
                                    "Проверьте ККТ и уберите файл %1, чтобы начать замену ФН "
                                    "заново")
                         .arg(statePath(), m_unreadable, fn.m_factoryNum)
                         .arg(fn.m_lifePhase);
        return false;
    }
    const QString aside
        = QStringLiteral("%1.damaged-%2")
              .arg(statePath(),
                   QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")));
    if (!QFile::rename(statePath(), aside)) {
        m_openBlocked = true;
        *errorText = QStringLiteral("Состояние замены ФН %1 не прочитано (%2) и не отложено")
                         .arg(statePath(), m_unreadable);
        return false;
    }
    m_notice = QStringLiteral("Состояние замены ФН %1 не прочитано (%2), отложено как %3: замена "
                              "ФН продолжается по состоянию ККТ")
                   .arg(statePath(), m_unreadable, aside);
    m_state = QJsonObject {{"startedAt", now()}, {"setAside", aside}};
    return true;
}

bool FnReplacement::save(QString *errorText)
{
    m_state[QStringLiteral("format")] = kFormat;
    m_state[QStringLiteral("kktFactoryNumber")] = m_kktFactoryNumber;
    m_state[QStringLiteral("savedAt")] = now();
    makeOwnerOnlyPath(m_options.dataDirectory);
    WholeFile file(statePath());
    if (!file.open(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || !file.write(QJsonDocument(m_state).toJson(QJsonDocument::Indented)) || !file.commit()) {
        *errorText = QStringLiteral("Состояние замены ФН не записано (%1): %2")
                         .arg(statePath(), file.errorString());
        return false;
    }
    return true;
}

bool FnReplacement::inProgress() const
{
    return !m_state.isEmpty() && !finished();
}

bool FnReplacement::finished() const
{
    return step(StepId::Summary).state == StepState::Done;
}

bool FnReplacement::startNew(QString *errorText)
{
    if (m_state.isEmpty())
        return true;
    const QString aside = statePath().chopped(5) + QStringLiteral("-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))
        + QStringLiteral(".json");
    if (!QFile::rename(statePath(), aside)) {
        *errorText = QStringLiteral("Состояние прошлой замены ФН не убрано в %1").arg(aside);
        return false;
    }
    m_state = QJsonObject();
    return true;
}

FnReplacement::Step FnReplacement::step(StepId id) const
{
    const QJsonObject json
        = m_state.value(QStringLiteral("steps")).toObject().value(stepKey(id)).toObject();
    Step step;
    step.id = id;
    const QString state = json.value(QStringLiteral("state")).toString();
    for (const StepState candidate : {StepState::Done, StepState::Skipped, StepState::Blocked,
                                      StepState::Waiting, StepState::Failed}) {
        if (state == stateKey(candidate))
            step.state = candidate;
    }
    step.result = toLines(json.value(QStringLiteral("result")));
    step.action = json.value(QStringLiteral("action")).toString();
    step.at = json.value(QStringLiteral("at")).toString();
    return step;
}

void FnReplacement::setStep(StepId id, StepState state, const QStringList &result,
                            const QString &action)
{
    QJsonObject steps = m_state.value(QStringLiteral("steps")).toObject();
    steps[stepKey(id)] = QJsonObject {
        {"state", stateKey(state)}, {"result", toArray(result)}, {"action", action}, {"at", now()}};
    m_state[QStringLiteral("steps")] = steps;
}

QList<FnReplacement::Step> FnReplacement::steps() const
{
    QList<Step> list;
    for (const StepId id : allSteps())
        list << step(id);
    return list;
}

int FnReplacement::currentStep() const
{
    int index = 0;
    for (const StepId id : allSteps()) {
        const StepState state = step(id).state;
        if (state != StepState::Done && state != StepState::Skipped)
            return index;
        ++index;
    }
    return index;
}

QJsonObject FnReplacement::toJson() const
{
    QJsonArray list;
    for (const Step &step : steps()) {
        list.append(QJsonObject {{"id", stepKey(step.id)},
                                 {"title", stepTitle(step.id)},
                                 {"state", stateKey(step.state)},
                                 {"result", toArray(step.result)},
                                 {"action", step.action}});
    }
    return QJsonObject {{"kktFactoryNumber", m_kktFactoryNumber},
                        {"oldFn", oldFn()},
                        {"newFn", newFn()},
                        {"steps", list},
                        {"summaryFile", summaryPath()},
                        {"stateFile", statePath()}};
}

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

FnReplacement::Stop FnReplacement::run()
{
    m_stopText.clear();
    QString error;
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
        if ((state == StepState::Done || state == StepState::Skipped) && (closed || !preCheck))
            continue;
        if (m_cancelled && m_cancelled())
            return stopWith(
                Stop::Declined,
                QStringLiteral("Замена ФН прервана перед шагом «%1»").arg(stepTitle(id)));
        const Outcome outcome = runStep(id);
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
    const StepId id = StepId::ShiftClosed;
    CGetStatus status;
    QString why;
    // A Z report sent by an earlier run: settled first.
    if (fiscalRecord(id).value(QStringLiteral("state")).toString() == QLatin1String("sending")) {
        if (!readStatus(&status, &why))
            return {StepState::Failed, Stop::NoAnswer, why};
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
        if (waited.elapsed() >= qint64(m_options.ofdWaitSeconds) * 1000
            || (m_cancelled && m_cancelled()))
            return true;
        QEventLoop loop;
        QTimer::singleShot(m_options.pollMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

bool FnReplacement::autonomous() const
{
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
    return m_state.value(QStringLiteral("fiscal")).toObject().value(stepKey(id)).toObject();
}

void FnReplacement::setFiscalRecord(StepId id, const QJsonObject &record)
{
    QJsonObject fiscal = m_state.value(QStringLiteral("fiscal")).toObject();
    fiscal[stepKey(id)] = record;
    m_state[QStringLiteral("fiscal")] = fiscal;
}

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

FnReplacement::Fiscal FnReplacement::sendFiscal(StepId id, quint32 command, const QByteArray &body,
                                                const QString &question, QString *answerBody,
                                                QString *why)
{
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
    const auto noted = [this](bool done, const QString &error) {
        if (!done || !error.isEmpty())
            progress(QStringLiteral("Журнал: %1").arg(error));
    };
    QString journalError;
    if (changesShift(command))
        noted(journal.markShiftChanged(m_kktFactoryNumber, &journalError), journalError);
    noted(journal.putAwaited(journaled, &journalError), journalError);
    const KktReply reply = m_link->exchange(command, body, requestId);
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

FnReplacement::Fiscal FnReplacement::settleFiscal(StepId id, const CGetStatus &status, QString *why)
{
    QJsonObject record = fiscalRecord(id);
    FiscalLedger::Request request;
    request.command = quint32(record.value(QStringLiteral("command")).toInt());
    request.requestId = record.value(QStringLiteral("requestId")).toString();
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
    FiscalJournal(m_options.dataDirectory, kJournalPart)
        .remove(m_kktFactoryNumber, {request.requestId}, &journalError);
    if (outcome == FiscalLedger::Outcome::NotMade) {
        // Not made: the step may send it again, after the engineer's Yes.
        setFiscalRecord(id, QJsonObject {{"state", "not-made"}});
        progress(QStringLiteral("%1: по состоянию ФН документ не сформирован").arg(stepTitle(id)));
        *why = QStringLiteral("Шаг «%1»: документ не сформирован").arg(stepTitle(id));
        return Fiscal::Refused;
    }
    record[QStringLiteral("state")] = QStringLiteral("made");
    record[QStringLiteral("fiscalDocNumber")] = qint64(settlements.first().document);
    record[QStringLiteral("settledBy")] = QStringLiteral("status");
    setFiscalRecord(id, record);
    progress(QStringLiteral("%1: по состоянию ФН документ сформирован, ФД %2")
                 .arg(stepTitle(id))
                 .arg(settlements.first().document));
    return Fiscal::Made;
}

// FN close --------------------------------------------------------------------------------

FnReplacement::Outcome FnReplacement::fnClose()
{
    const StepId id = StepId::FnClose;
    CGetStatus status;
    QString why;
    if (!readStatus(&status, &why))
        return {StepState::Failed, Stop::NoAnswer, why};
    const CFNStatus &fn = *status.m_fnStatus;
    const QString state = fiscalRecord(id).value(QStringLiteral("state")).toString();
    if (state == QLatin1String("sending") && fn.m_factoryNum == oldFn()) {
        const Fiscal settled = settleFiscal(id, status, &why);
        if (settled == Fiscal::Unknown) {
            if (fn.m_lifePhase != kLifePhasePostFiscal) {
                setStep(id, StepState::Failed, {why});
                return {StepState::Failed, Stop::NoAnswer, why};
            }
            // The FN is closed: its last document is its closing report, whatever came between.
            takeUndetermined(id, why);
            setFiscalRecord(id, QJsonObject());
        }
    }
    if (fn.m_factoryNum == oldFn() && fn.m_lifePhase == kLifePhasePostFiscal) {
        QJsonObject record = fiscalRecord(id);
        if (record.value(QStringLiteral("state")).toString() != QLatin1String("made")) {
            // Closed before this run asked: the FN's last document is its closing report.
            record = QJsonObject {{"state", "made"},
                                  {"fiscalDocNumber", qint64(fn.m_lastDocNumber)},
                                  {"settledBy", "status"}};
        }
        if (!record.contains(QStringLiteral("dateTime"))
            && quint32(record.value(QStringLiteral("fiscalDocNumber")).toDouble())
                == fn.m_lastDocNumber)
            record[QStringLiteral("dateTime")] = fn.m_lastDocDateTime.toString(Qt::ISODate);
        setFiscalRecord(id, record);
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
        for (const FiscalLedger::Request &request :
             ledger.uncertainOf(m_kktFactoryNumber) + elsewhere)
            unknown
                << QStringLiteral("«%1» (отправлена %2)").arg(request.operation, request.sentAt);
        if (!warning.isEmpty())
            unknown << warning;
        if (!unknown.isEmpty())
            journalNote = QStringLiteral(" Исход операций %1 не известен: после закрытия ФН его "
                                         "уже не выяснить.")
                              .arg(unknown.join(QStringLiteral(", ")));
    }
    QString answer;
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
    case Fiscal::Made:
        return fnClose();
    case Fiscal::Declined:
        setStep(id, StepState::Pending, {why});
        return {StepState::Pending, Stop::Declined, why};
    case Fiscal::Refused:
        setStep(id, StepState::Failed, {why});
        return {StepState::Failed, Stop::Refused, why};
    case Fiscal::NotSaved:
        return {StepState::Failed, Stop::CannotSave, why};
    case Fiscal::Unknown:
        break;
    }
    setStep(id, StepState::Failed, {why});
    return {StepState::Failed, Stop::NoAnswer, why};
}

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
    if (status.m_fnStatus->m_factoryNum != oldFn()) {
        m_state[QStringLiteral("ofdUnverified")] = true;
        setStep(id, StepState::Done,
                {QStringLiteral("ФН заменён до проверки: подтверждение ОФД не проверено")});
        return {};
    }
    if (!waitForQueue(stepTitle(id), &status, &why))
        return {StepState::Failed, Stop::NoAnswer, why};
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

QStringList FnReplacement::differences(const CRegistration &answer) const
{
    CRegistration saved;
    try {
        saved.fromString(m_state.value(QStringLiteral("registration")).toString());
    } catch (const std::exception &error) {
        return {QStringLiteral("снимок не прочитан: %1").arg(errorText(error))};
    }
    QStringList lines;
    const auto compare = [&lines](const QString &name, const QString &was, const QString &is) {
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
    compare(QStringLiteral("Причина перерегистрации"), QStringLiteral("1"),
            QString::number(answer.m_reason));
    return lines;
}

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
            if (fn.m_factoryNum != newFn() || fn.m_lifePhase != kLifePhaseFiscal
                || !readRegistration(&current, &unread) || current.m_reason != 1) {
                setStep(id, StepState::Failed, {why});
                return {StepState::Failed, Stop::NoAnswer, why};
            }
            takeUndetermined(id, why);
        }
    }
    if (fn.m_factoryNum != newFn()
        && fiscalRecord(id).value(QStringLiteral("state")).toString() != QLatin1String("made")) {
        // Another FN put in since the swap, before the re-registration: the swap is read again.
        const Outcome swapped = swap();
        if (swapped.state != StepState::Done)
            return swapped;
    }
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
        if (!readStatus(&status, &why))
            return {StepState::Failed, Stop::NoAnswer, why};
    }
    if (status.m_fnStatus->m_lifePhase != kLifePhaseFiscal) {
        const QString line
            = QStringLiteral("Новый ФН в фазе %1").arg(status.m_fnStatus->m_lifePhase);
        setStep(id, StepState::Blocked, {line});
        return {StepState::Blocked, Stop::Blocked, line};
    }
    QJsonObject record = fiscalRecord(id);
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
        record = fiscalRecord(id);
    }
    const QStringList lines {QStringLiteral("Отчёт о текущем состоянии расчётов: ФД %1")
                                 .arg(record.value(QStringLiteral("fiscalDocNumber")).toInt())};
    setStep(id, StepState::Done, lines);
    progress(QStringLiteral("%1: %2").arg(stepTitle(id), lines.first()));
    return {};
}

FnReplacement::Outcome FnReplacement::summary()
{
    const StepId id = StepId::Summary;
    CRegistration saved;
    try {
        saved.fromString(m_state.value(QStringLiteral("registration")).toString());
    } catch (const std::exception &) {
    }
    const QJsonObject close = fiscalRecord(StepId::FnClose);
    const QJsonObject reg = fiscalRecord(StepId::ReRegistration);
    const auto documentLines = [](const QJsonObject &record) {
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
    const QStringList differ = toLines(m_state.value(QStringLiteral("differences")));
    if (!differ.isEmpty())
        text << QString() << QStringLiteral("ВНИМАНИЕ: новая регистрация отличается от снимка:")
             << differ;
    text << QString()
         << QStringLiteral("Старый ФН %1 храните пять лет после его замены.").arg(oldFn());
    const QString summaryText = text.join(QLatin1Char('\n')) + QLatin1Char('\n');
    const QString path = QDir(m_options.dataDirectory)
                             .filePath(QStringLiteral("fn-replacement-%1-%2.txt")
                                           .arg(fileSafe(m_kktFactoryNumber), fileSafe(newFn())));
    makeOwnerOnlyPath(m_options.dataDirectory);
    WholeFile file(path);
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
