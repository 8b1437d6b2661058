#pragma once

#include "fiscalledger.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace ofdfnarm {

// The uncertain fiscal requests of one register (by its KKT factory number), kept in a file of
// the data folder until they are settled, so that they outlive the program: the window and
// quorvan-cli read and write the same file. A request goes in before it is sent, marked as
// awaited by its program, and leaves when it is answered; one whose answer does not come stays,
// marked uncertain. The file is the owner's only and always written
// whole; every change reads it again under a lock, so two programs lose none of each other's.
class FiscalJournal
{
public:
    // part: what of this program awaits its requests (empty for the program as a whole), so two
    // parts of one process leave each other's awaited requests alone.
    explicit FiscalJournal(const QString &directory, const QString &part = QString());

    // "fiscal-journal-<KKT factory number>.json" in the folder (characters other than letters,
    // digits, '-' and '_' written as %XX).
    QString pathOf(const QString &kktFactoryNumber) const;

    // The register's uncertain requests. A request awaited by a program that is gone is one of
    // them (its reason says so); one awaited by another live program is not: that program still
    // owns it, and it goes to awaitedElsewhere when given. A file that cannot be read as a
    // journal is renamed to PATH.damaged-<time> and warning says so; none are returned then.
    QList<FiscalLedger::Request> load(const QString &kktFactoryNumber, QString *warning,
                                      QList<FiscalLedger::Request> *awaitedElsewhere = nullptr);
    // put, update and remove: false with errorText when not done; done with errorText when a
    // damaged file was set aside first (its requests are lost to this change).
    // Adds the request, or replaces the one with its RequestId. put and update keep a shift mark
    // already on file: another program may have opened or closed the shift meanwhile.
    bool put(const FiscalLedger::Request &request, QString *errorText);
    // Adds the request about to be sent, as awaited by this process (replaced by put once its
    // outcome is not known, removed once it is answered).
    bool putAwaited(const FiscalLedger::Request &request, QString *errorText);
    // Replaces the one with its RequestId; one that another program settled stays settled.
    bool update(const FiscalLedger::Request &request, QString *errorText);
    // A shift of the register is about to be opened or closed: every cash request on file, this
    // program's, one whose program is gone and one a live program awaits, is marked shiftChanged
    // (its shift's counters will not tell).
    bool markShiftChanged(const QString &kktFactoryNumber, QString *errorText);
    // Removes the requests of these RequestIds; the file goes when none is left.
    bool remove(const QString &kktFactoryNumber, const QStringList &requestIds, QString *errorText);

    // This process as it marks the requests it awaits.
    static FiscalLedger::Awaiter thisProcess();
    // This process as this journal's part names it.
    FiscalLedger::Awaiter self() const;
    // The process is running (the same pid, started at the same time).
    static bool isRunning(const FiscalLedger::Awaiter &awaiter);

private:
    bool change(const QString &kktFactoryNumber,
                const std::function<void(QList<FiscalLedger::Request> &)> &edit,
                QString *errorText);
    // Reads the file; false when it exists and is damaged (already set aside, warning given).
    bool read(const QString &path, QList<FiscalLedger::Request> *requests, QString *warning);

    QString m_directory;
    QString m_part;
};

} // namespace ofdfnarm
