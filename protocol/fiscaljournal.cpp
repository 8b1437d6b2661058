#include "fiscaljournal.h"

#include "ownerfiles.h"
#include "wholefile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ofdfnarm {

namespace {

// The journal's lock: an flock on "<journal>.lock", which the system lets go of however the
// holder ends, so nothing in it is written or synced. The holder removes the file before it
// lets go; one who took the lock on a file removed meanwhile takes it again on the name's.
class JournalLock
{
public:
    explicit JournalLock(const QString &path)
        : m_path(QFile::encodeName(path))
    {
    }
    ~JournalLock()
    {
        if (m_fd >= 0) {
            ::unlink(m_path.constData());
            ::close(m_fd);
        }
    }
    JournalLock(const JournalLock &) = delete;
    JournalLock &operator=(const JournalLock &) = delete;

    bool tryLock(int timeoutMs)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        for (;;) {
            const int fd
                = ::open(m_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0)
                return false;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                struct stat held, named;
                if (::fstat(fd, &held) == 0 && ::stat(m_path.constData(), &named) == 0
                    && held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                    m_fd = fd;
                    return true;
                }
                ::close(fd);
                continue;
            }
            const int error = errno;
            ::close(fd);
            if ((error != EWOULDBLOCK && error != EINTR) || elapsed.elapsed() >= timeoutMs)
                return false;
            ::usleep(2000);
        }
    }

private:
    QByteArray m_path;
    int m_fd = -1;
};

constexpr int kFormat = 1;
// A journal holds a few requests; anything much larger is not one.
constexpr qint64 kSizeLimit = 1024 * 1024;

QJsonObject toJson(const FiscalLedger::Request &request)
{
    const FiscalBaseline &baseline = request.baseline;
    QJsonObject json {{"command", qint64(request.command)},
                      {"requestId", request.requestId},
                      {"operation", request.operation},
                      {"reason", request.reason},
                      {"sentAt", request.sentAt},
                      {"kktFactoryNumber", baseline.kktFactoryNumber},
                      {"fnFactoryNumber", baseline.fnFactoryNumber},
                      {"undetermined", request.undetermined},
                      {"shiftChanged", request.shiftChanged}};
    if (baseline.documentKnown)
        json.insert(QStringLiteral("lastDocument"), qint64(baseline.lastDocument));
    if (request.awaitedBy.awaited())
        json.insert(QStringLiteral("awaitedBy"),
                    QJsonObject {{"pid", request.awaitedBy.pid},
                                 {"startTime", QString::number(request.awaitedBy.startTime)},
                                 {"program", request.awaitedBy.program}});
    if (baseline.cash.known) {
        json.insert(QStringLiteral("cashType"), request.cashType);
        json.insert(QStringLiteral("cashSum"), QString::number(request.cashSum));
        json.insert(QStringLiteral("incomeCount"), baseline.cash.incomeCount);
        json.insert(QStringLiteral("incomeSum"), QString::number(baseline.cash.incomeSum));
        json.insert(QStringLiteral("outcomeCount"), baseline.cash.outcomeCount);
        json.insert(QStringLiteral("outcomeSum"), QString::number(baseline.cash.outcomeSum));
    }
    return json;
}

bool wholeNumber(const QJsonValue &value, qint64 low, qint64 high, qint64 *out)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (!(number >= double(low) && number <= double(high)) || number != qint64(number))
        return false;
    *out = qint64(number);
    return true;
}

bool sumOf(const QJsonValue &value, qint64 *out)
{
    bool ok = false;
    *out = value.toString().toLongLong(&ok);
    return value.isString() && ok;
}

bool fromJson(const QJsonObject &json, FiscalLedger::Request *request)
{
    qint64 command = 0;
    if (!wholeNumber(json.value(QLatin1String("command")), 1, 0xffff, &command)
        || !isFiscalRequest(quint32(command)))
        return false;
    for (const char *key : {"requestId", "operation", "kktFactoryNumber", "fnFactoryNumber"}) {
        if (!json.value(QLatin1String(key)).isString())
            return false;
    }
    request->command = quint32(command);
    request->requestId = json.value(QLatin1String("requestId")).toString();
    request->operation = json.value(QLatin1String("operation")).toString();
    request->reason = json.value(QLatin1String("reason")).toString();
    request->sentAt = json.value(QLatin1String("sentAt")).toString();
    request->undetermined = json.value(QLatin1String("undetermined")).toBool();
    request->shiftChanged = json.value(QLatin1String("shiftChanged")).toBool();
    FiscalBaseline &baseline = request->baseline;
    baseline.kktFactoryNumber = json.value(QLatin1String("kktFactoryNumber")).toString();
    baseline.fnFactoryNumber = json.value(QLatin1String("fnFactoryNumber")).toString();
    if (request->requestId.isEmpty() || !baseline.identified())
        return false;
    if (json.contains(QLatin1String("lastDocument"))) {
        qint64 last = 0;
        if (!wholeNumber(json.value(QLatin1String("lastDocument")), 0, 0xffffffffLL, &last))
            return false;
        baseline.documentKnown = true;
        baseline.lastDocument = quint32(last);
    }
    // Files of earlier versions have no awaitedBy: their requests are all uncertain.
    if (json.contains(QLatin1String("awaitedBy"))) {
        const QJsonObject awaiter = json.value(QLatin1String("awaitedBy")).toObject();
        qint64 pid = 0;
        bool ok = false;
        const QJsonValue startTime = awaiter.value(QLatin1String("startTime"));
        request->awaitedBy.startTime = startTime.toString().toULongLong(&ok);
        if (!json.value(QLatin1String("awaitedBy")).isObject()
            || !wholeNumber(awaiter.value(QLatin1String("pid")), 1, INT_MAX, &pid)
            || !startTime.isString() || !ok || !awaiter.value(QLatin1String("program")).isString())
            return false;
        request->awaitedBy.pid = pid;
        request->awaitedBy.program = awaiter.value(QLatin1String("program")).toString();
    }
    if (json.contains(QLatin1String("incomeCount"))) {
        qint64 type = 0;
        qint64 inCount = 0;
        qint64 outCount = 0;
        if (!wholeNumber(json.value(QLatin1String("cashType")), 1, 2, &type)
            || !sumOf(json.value(QLatin1String("cashSum")), &request->cashSum)
            || !wholeNumber(json.value(QLatin1String("incomeCount")), 0, INT_MAX, &inCount)
            || !wholeNumber(json.value(QLatin1String("outcomeCount")), 0, INT_MAX, &outCount)
            || !sumOf(json.value(QLatin1String("incomeSum")), &baseline.cash.incomeSum)
            || !sumOf(json.value(QLatin1String("outcomeSum")), &baseline.cash.outcomeSum))
            return false;
        request->cashType = int(type);
        baseline.cash.known = true;
        baseline.cash.incomeCount = int(inCount);
        baseline.cash.outcomeCount = int(outCount);
    }
    return true;
}

// A request written again over the one on file: a shift change another program marked stays.
void replaceKeepingMark(FiscalLedger::Request *kept, const FiscalLedger::Request &request)
{
    const bool shiftChanged = kept->shiftChanged;
    *kept = request;
    kept->shiftChanged = kept->shiftChanged || shiftChanged;
}

// The start time of a process (field 22 of /proc/PID/stat); 0 when it is not running.
quint64 startTimeOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.read(4096);
    // The name in parentheses may hold blanks and parentheses: the fields follow the last ')'.
    const int end = stat.lastIndexOf(')');
    if (end < 0)
        return 0;
    const QList<QByteArray> fields = stat.mid(end + 1).simplified().split(' ');
    // Field 3 (the state) is the first after the name.
    constexpr int kStartTime = 22 - 3;
    bool ok = false;
    const quint64 startTime = fields.size() > kStartTime ? fields[kStartTime].toULongLong(&ok) : 0;
    return ok ? startTime : 0;
}

} // namespace

FiscalLedger::Awaiter FiscalJournal::thisProcess()
{
    FiscalLedger::Awaiter awaiter;
    awaiter.pid = QCoreApplication::applicationPid();
    awaiter.startTime = startTimeOf(awaiter.pid);
    // The executable's name: quorvan-cli names itself "quorvan" as the window does.
    awaiter.program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return awaiter;
}

bool FiscalJournal::isRunning(const FiscalLedger::Awaiter &awaiter)
{
    const quint64 startTime = startTimeOf(awaiter.pid);
    return startTime != 0 && startTime == awaiter.startTime;
}

FiscalJournal::FiscalJournal(const QString &directory, const QString &part)
    : m_directory(directory)
    , m_part(part)
{
}

FiscalLedger::Awaiter FiscalJournal::self() const
{
    FiscalLedger::Awaiter awaiter = thisProcess();
    if (!m_part.isEmpty())
        awaiter.program += QStringLiteral(" (%1)").arg(m_part);
    return awaiter;
}

QString FiscalJournal::pathOf(const QString &kktFactoryNumber) const
{
    QString name;
    for (const QChar c : kktFactoryNumber) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('-')
            || c == QLatin1Char('_'))
            name += c;
        else
            for (const char byte : QString(c).toUtf8())
                name += QStringLiteral("%%1").arg(uchar(byte), 2, 16, QLatin1Char('0')).toUpper();
    }
    return QDir(m_directory).filePath(QStringLiteral("fiscal-journal-%1.json").arg(name));
}

bool FiscalJournal::read(const QString &path, QList<FiscalLedger::Request> *requests,
                         QString *warning)
{
    requests->clear();
    QFile file(path);
    if (!file.exists())
        return true;
    QString problem;
    QJsonArray entries;
    if (!file.open(QIODevice::ReadOnly)) {
        if (warning)
            *warning = QStringLiteral("журнал %1 не прочитан: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.size() > kSizeLimit ? QByteArray() : file.read(kSizeLimit + 1);
    file.close();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (bytes.isEmpty() || bytes.size() > kSizeLimit)
        problem = QStringLiteral("пустой или слишком большой файл");
    else if (error.error != QJsonParseError::NoError)
        problem = error.errorString();
    else if (!document.isObject()
             || document.object().value(QLatin1String("format")).toInt() != kFormat
             || !document.object().value(QLatin1String("requests")).isArray())
        problem = QStringLiteral("не журнал формата %1").arg(kFormat);
    else
        entries = document.object().value(QLatin1String("requests")).toArray();
    for (int i = 0; problem.isEmpty() && i < entries.size(); ++i) {
        FiscalLedger::Request request;
        if (!entries.at(i).isObject() || !fromJson(entries.at(i).toObject(), &request))
            problem = QStringLiteral("запись %1 не читается").arg(i + 1);
        else
            requests->append(request);
    }
    if (problem.isEmpty())
        return true;
    requests->clear();
    const QString aside
        = QStringLiteral("%1.damaged-%2")
              .arg(path,
                   QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")));
    const bool moved = QFile::rename(path, aside);
    if (warning)
        *warning = moved
            ? QStringLiteral("журнал %1 повреждён (%2), отложен как %3").arg(path, problem, aside)
            : QStringLiteral("журнал %1 повреждён (%2) и не отложен").arg(path, problem);
    return false;
}

QList<FiscalLedger::Request> FiscalJournal::load(const QString &kktFactoryNumber, QString *warning,
                                                 QList<FiscalLedger::Request> *awaitedElsewhere)
{
    QList<FiscalLedger::Request> requests;
    if (warning)
        warning->clear();
    if (awaitedElsewhere)
        awaitedElsewhere->clear();
    if (kktFactoryNumber.isEmpty())
        return requests;
    JournalLock lock(pathOf(kktFactoryNumber) + QStringLiteral(".lock"));
    if (!lock.tryLock(5000)) {
        if (warning)
            *warning
                = QStringLiteral("журнал %1 занят другой программой").arg(pathOf(kktFactoryNumber));
        return requests;
    }
    read(pathOf(kktFactoryNumber), &requests, warning);
    const FiscalLedger::Awaiter me = self();
    for (int i = requests.size() - 1; i >= 0; --i) {
        FiscalLedger::Request &request = requests[i];
        const FiscalLedger::Awaiter awaiter = request.awaitedBy;
        if (!awaiter.awaited())
            continue;
        const bool own = awaiter.pid == me.pid && awaiter.startTime == me.startTime
            && awaiter.program == me.program;
        if (!own && isRunning(awaiter)) {
            if (awaitedElsewhere)
                awaitedElsewhere->prepend(request);
            requests.removeAt(i);
            continue;
        }
        request.awaitedBy = FiscalLedger::Awaiter();
        if (!own)
            request.reason = QStringLiteral("программа %1 (pid %2) завершилась до ответа")
                                 .arg(awaiter.program)
                                 .arg(awaiter.pid);
        else if (request.reason.isEmpty())
            request.reason = QStringLiteral("ответ не получен");
    }
    return requests;
}

bool FiscalJournal::change(const QString &kktFactoryNumber,
                           const std::function<void(QList<FiscalLedger::Request> &)> &edit,
                           QString *errorText)
{
    if (kktFactoryNumber.isEmpty())
        return true;
    if (!makeOwnerOnlyPath(m_directory)) {
        *errorText = QStringLiteral("папка %1 не создана").arg(m_directory);
        return false;
    }
    const QString path = pathOf(kktFactoryNumber);
    JournalLock lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(5000)) {
        *errorText = QStringLiteral("журнал %1 занят другой программой").arg(path);
        return false;
    }
    QList<FiscalLedger::Request> requests;
    QString warning;
    if (!read(path, &requests, &warning) && QFile::exists(path)) {
        *errorText = warning;
        return false;
    }
    // A damaged file set aside: the change goes into a new one, and the caller is told.
    *errorText = warning;
    edit(requests);
    if (requests.isEmpty()) {
        if (QFile::exists(path) && !QFile::remove(path)) {
            *errorText = QStringLiteral("журнал %1 не удалён").arg(path);
            return false;
        }
        return true;
    }
    QJsonArray entries;
    for (const FiscalLedger::Request &request : requests)
        entries.append(toJson(request));
    const QByteArray bytes
        = QJsonDocument(QJsonObject {{"format", kFormat}, {"requests", entries}}).toJson();
    WholeFile file(path);
    if (!file.open(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || !file.write(bytes)
        || !file.commit()) {
        *errorText = QStringLiteral("журнал %1 не записан: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool FiscalJournal::put(const FiscalLedger::Request &request, QString *errorText)
{
    return change(
        request.baseline.kktFactoryNumber,
        [&request](QList<FiscalLedger::Request> &requests) {
            for (FiscalLedger::Request &kept : requests) {
                if (sameRequestId(kept.requestId, request.requestId)) {
                    replaceKeepingMark(&kept, request);
                    return;
                }
            }
            requests.append(request);
        },
        errorText);
}

bool FiscalJournal::putAwaited(const FiscalLedger::Request &request, QString *errorText)
{
    FiscalLedger::Request awaited = request;
    awaited.awaitedBy = self();
    return put(awaited, errorText);
}

bool FiscalJournal::update(const FiscalLedger::Request &request, QString *errorText)
{
    return change(
        request.baseline.kktFactoryNumber,
        [&request](QList<FiscalLedger::Request> &requests) {
            for (FiscalLedger::Request &kept : requests) {
                if (sameRequestId(kept.requestId, request.requestId))
                    replaceKeepingMark(&kept, request);
            }
        },
        errorText);
}

bool FiscalJournal::markShiftChanged(const QString &kktFactoryNumber, QString *errorText)
{
    return change(
        kktFactoryNumber,
        [](QList<FiscalLedger::Request> &requests) {
            for (FiscalLedger::Request &request : requests) {
                if (isCashOperation(request.command))
                    request.shiftChanged = true;
            }
        },
        errorText);
}

bool FiscalJournal::remove(const QString &kktFactoryNumber, const QStringList &requestIds,
                           QString *errorText)
{
    return change(
        kktFactoryNumber,
        [&requestIds](QList<FiscalLedger::Request> &requests) {
            for (int i = requests.size() - 1; i >= 0; --i) {
                for (const QString &id : requestIds) {
                    if (sameRequestId(requests[i].requestId, id)) {
                        requests.removeAt(i);
                        break;
                    }
                }
            }
        },
        errorText);
}

} // namespace ofdfnarm
