// The FN replacement's names and its state file.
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

// Keeps the whole procedure in one JSON object, m_state, which the step accessors read and rewrite
// and which load() and save() move between memory and one file per register. The factory number
// comes first: it gives the file its name and is checked against the number stored inside. open()
// asks the register for it, openSaved() takes it from the caller. Step changes stay in memory
// until save() is called. Content that cannot be used is put aside under another name, and only
// when the register's own status allows the procedure to start from it.
FnReplacement::FnReplacement(KktLink *link, const Options &options)
    : m_link(link)
    , m_options(options)
{
}

// These keys are the member names under "steps" in the state file. If one is changed, step() no
// longer finds the entry in files already written and reports that step as Pending.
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

// Display text only: setStep() stores the key and not the title, so rewording a title leaves saved
// states readable.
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

// setStep() writes these words and step() finds the state again by comparing with them, so both
// directions depend on this one table.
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

QString FnReplacement::stateTitle(StepState state)
{
    switch (state) {
    case StepState::Pending:
        return QStringLiteral("не выполнен");
    case StepState::Done:
        return QStringLiteral("выполнен");
    case StepState::Skipped:
        return QStringLiteral("пропущен");
    case StepState::Blocked:
        return QStringLiteral("не пройден");
    case StepState::Waiting:
        return QStringLiteral("ожидание");
    case StepState::Failed:
        return QStringLiteral("ошибка");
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

// The number passes through fileSafe() before it becomes part of a file name. load() compares the
// unaltered number inside the file as well, so a file that belongs to another register is not
// taken over. startNew() relies on the name ending in ".json".
QString FnReplacement::statePathOf(const QString &dataDirectory, const QString &kktFactoryNumber)
{
    return QDir(dataDirectory)
        .filePath(QStringLiteral("fn-replacement-%1.json").arg(fileSafe(kktFactoryNumber)));
}

QString FnReplacement::statePath() const
{
    return statePathOf(m_options.dataDirectory, m_kktFactoryNumber);
}

// Go by the return value and not by errorText: when an unreadable state is set aside successfully,
// the result is true although load() has already written its reason there.
bool FnReplacement::open(QString *errorText)
{
    const KktReply reply
        = m_link->exchange(EXTCMD_POS_GET_SETTINGS, CSettings(CS_KKT).toByteArray());
    if (!reply.ok()) {
        *errorText = QStringLiteral("Заводской номер ККТ не прочитан: %1").arg(replyText(reply));
        return false;
    }
    // Decoding the answer may throw; the exception ends here as an ordinary failure with its text.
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
    // Both describe one opening only, so what an earlier open() left in them is dropped before the
    // file is read.
    m_openBlocked = false;
    m_notice.clear();
    if (load(errorText))
        return true;
    // An empty m_unreadable after a failed load() means the file could not even be opened. Its
    // content may be good, so it stays where it is and the opening fails; only content that was
    // read and rejected goes on to be set aside.
    return !m_unreadable.isEmpty() && setAsideUnreadable(errorText);
}

// An unreadable state is only reported here and the file stays in place, because deciding whether
// it may be set aside needs the register's status.
bool FnReplacement::openSaved(const QString &kktFactoryNumber, QString *errorText)
{
    m_kktFactoryNumber = kktFactoryNumber;
    return load(errorText);
}

bool FnReplacement::load(QString *errorText)
{
    // Cleared before anything can fail, so a failed load never leaves the steps of a previously
    // opened register in memory.
    m_state = QJsonObject();
    m_unreadable.clear();
    QFile file(statePath());
    // No file is the normal case of a procedure not yet started: the result is true with an empty
    // m_state.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *errorText = QStringLiteral("Состояние замены ФН не прочитано (%1): %2")
                         .arg(statePath(), file.errorString());
        return false;
    }
    QJsonParseError parseError;
    // The size is tested before readAll(), so an oversized file is never read into memory.
    const QJsonDocument document = file.size() > kStateSizeLimit
        ? QJsonDocument()
        : QJsonDocument::fromJson(file.readAll(), &parseError);
    // The size goes first because an oversized file leaves the document empty and would otherwise
    // be reported as "не объект". That text is meant for valid JSON of another kind, such as an
    // array, where the parser has no error to give. A missing "format" reads as 0.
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
    // With no status nothing can be decided: the file is untouched and m_openBlocked stays false,
    // so opening again later may succeed.
    if (!readStatus(&status, &why)) {
        *errorText = why;
        return false;
    }
    const CFNStatus &fn = *status.m_fnStatus;
    // A closed FN is enough by itself. In the fiscal phase the registration's reason decides:
    // reason 1, the FN replacement, gives false, and another reason gives true. In the remaining
    // phases fresh stays false and the opening is blocked.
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
    // Milliseconds in the name keep two files set aside within one second apart; QFile::rename()
    // does not overwrite an existing file.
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
    // This state is not on disk until the next save(). Being non-empty, it already makes
    // inProgress() true.
    m_state = QJsonObject {{"startedAt", now()}, {"setAside", aside}};
    return true;
}

bool FnReplacement::save(QString *errorText)
{
    // load() rejects a file without the right format and number, so both are written on every
    // save. They also make m_state non-empty, which inProgress() takes as a started procedure.
    m_state[QStringLiteral("format")] = kFormat;
    m_state[QStringLiteral("kktFactoryNumber")] = m_kktFactoryNumber;
    m_state[QStringLiteral("savedAt")] = now();
    makeOwnerOnlyPath(m_options.dataDirectory);
    WholeFile file(statePath());
    // The && chain reaches commit() only after the open and the write have both succeeded.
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

// Only Done counts here, whereas currentStep() also passes over a Skipped step.
bool FnReplacement::finished() const
{
    return step(StepId::Summary).state == StepState::Done;
}

// Does not test finished() itself: a procedure still under way would be moved aside too, so the
// caller has to check first.
bool FnReplacement::startNew(QString *errorText)
{
    if (m_state.isEmpty())
        return true;
    // chopped(5) removes ".json", so "fn-replacement-X.json" becomes
    // "fn-replacement-X-yyyyMMdd-HHmmss.json", a name load() does not look for.
    const QString aside = statePath().chopped(5) + QStringLiteral("-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))
        + QStringLiteral(".json");
    if (!QFile::rename(statePath(), aside)) {
        *errorText = QStringLiteral("Состояние прошлой замены ФН не убрано в %1").arg(aside);
        return false;
    }
    // Emptied only after the rename, so on failure the memory still matches the file.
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
    // Pending is missing from the list because it is the default: an absent entry or an unknown
    // word also ends as Pending, and the step counts as not done.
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

// The entry is replaced whole, so leaving out the action erases the one from the previous attempt.
void FnReplacement::setStep(StepId id, StepState state, const QStringList &result,
                            const QString &action)
{
    QJsonObject steps = m_state.value(QStringLiteral("steps")).toObject();
    steps[stepKey(id)] = QJsonObject {
        {"state", stateKey(state)}, {"result", toArray(result)}, {"action", action}, {"at", now()}};
    // steps is a copy of the nested object; without this assignment the change would be lost.
    m_state[QStringLiteral("steps")] = steps;
}

QList<FnReplacement::Step> FnReplacement::steps() const
{
    QList<Step> list;
    for (const StepId id : allSteps())
        list << step(id);
    return list;
}

// The index follows the order of allSteps(). With the first two steps Done and the third Waiting
// it is 2; once the third is Skipped the search moves on to the fourth. A later step that is Done
// does not hide an earlier one that is not.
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

// A report for callers, not the file's layout: here the steps are an ordered array, in the state
// file an object looked up by key. It carries no "format", so load() would not accept it.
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
