// The FN replacement's own helpers, shared by its source files.
#pragma once

#include "fnreplacement.h"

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

namespace fnreplacesupport {

using namespace ofdfnarm;

// What of the program awaits the procedure's requests in the journal: the window that opened
// the dialog runs in the same process and must not take them for its own.
inline const QString kJournalPart = QStringLiteral("Замена ФН");

constexpr int kFormat = 1;
// Values compared with CFNStatus::m_lifePhase. swap() accepts 1 and 3, fnClose() sends the close
// in 3 alone, and 7 on the old FN counts as closed.
constexpr int kLifePhaseReady = 1;
constexpr int kLifePhaseFiscal = 3;
constexpr int kLifePhasePostFiscal = 7;
constexpr qint64 kStateSizeLimit = 4 * 1024 * 1024;

// Local time to the second, without a UTC offset, so a reader in another time zone would take it
// for its own local time.
inline QString now()
{
    return QDateTime::currentDateTime().toString(Qt::ISODate);
}

// An invalid time gives a dash, so callers can pass a missing or unparsed value without checking
// it first.
inline QString shown(const QDateTime &time)
{
    return time.isValid() ? time.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QStringLiteral("-");
}

// Without an answer there is no result to describe, so the text comes from the link's error
// instead.
inline QString replyText(const KktReply &reply)
{
    return reply.answered ? reply.resultText() : reply.errorText;
}

// Keeps Latin letters, digits, hyphen and underscore and writes the rest as a percent sign with
// two hex digits: a slash becomes %2F and a space %20. Just the low byte of a character is used,
// so the original text cannot be restored from the name.
inline QString fileSafe(const QString &text)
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

inline QJsonArray toArray(const QStringList &lines)
{
    return QJsonArray::fromStringList(lines);
}

// A value that is not an array yields an empty list, which lets summary() read an entry that was
// not stored.
inline QStringList toLines(const QJsonValue &value)
{
    QStringList lines;
    for (const QJsonValue &line : value.toArray())
        lines << line.toString();
    return lines;
}

// The order carries meaning: the OFD check needs the old FN still in place, re-registration needs
// the number stored by the swap, and the summary reads the records of both reports. The static
// list is built on first use, so the returned reference stays valid.
inline const QList<FnReplacement::StepId> &allSteps()
{
    using S = FnReplacement::StepId;
    static const QList<S> steps {S::ShiftClosed,     S::NoOpenDocument, S::OfdQueue,
                                 S::FnState,         S::Snapshot,       S::FnClose,
                                 S::OfdConfirmation, S::Swap,           S::ReRegistration,
                                 S::Reports,         S::Summary};
    return steps;
}

// The flags are independent and can be set together, so they are collected and joined; with none
// set the text says so explicitly.
inline QString fnWarnings(const CFNStatus &fn)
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

inline QString queueText(const COFDStatus &ofd)
{
    return QStringLiteral("в очереди ОФД %1 док., самый старый ФД %2 от %3")
        .arg(ofd.m_queueLength)
        .arg(ofd.m_firstQueueDocNumber)
        .arg(shown(ofd.m_firstQueueDocDateTime));
}

} // namespace fnreplacesupport
