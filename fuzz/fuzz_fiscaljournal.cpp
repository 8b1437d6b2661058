#include "fiscaljournal.h"
#include "fuzzinput.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

using namespace ofdfnarm;

// A register's journal of uncertain fiscal operations as another program (or a damaged disk)
// left it, requests awaited by a program included: either every entry reads back whole and is
// written back the same, or the file is set aside with a warning; never a crash, never ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_fiscaljournal";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const QByteArray input = fuzzBytes(data, size);

    const QString kkt = QStringLiteral("0010312345678901");
    FiscalJournal journal(fuzzScratchDir());
    const QString path = journal.pathOf(kkt);
    QDir scratch(fuzzScratchDir());
    for (const QString &left : scratch.entryList({QStringLiteral("fiscal-journal-*")}))
        scratch.remove(left);
    {
        QFile file(path);
        FUZZ_ASSERT(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_ASSERT(file.write(input) == input.size());
    }
    QString warning;
    const QList<FiscalLedger::Request> requests = journal.load(kkt, &warning);
    if (!warning.isEmpty()) {
        FUZZ_ASSERT(requests.isEmpty());
        FUZZ_ASSERT(!QFile::exists(path));
        return 0;
    }
    for (const FiscalLedger::Request &request : requests) {
        FUZZ_ASSERT(isFiscalRequest(request.command));
        FUZZ_ASSERT(request.baseline.identified());
        FUZZ_ASSERT(!request.requestId.isEmpty());
    }
    // Written back by this program, it reads the same.
    QString error;
    FUZZ_ASSERT(journal.remove(kkt, {}, &error));
    const QList<FiscalLedger::Request> again = journal.load(kkt, &warning);
    FUZZ_ASSERT(warning.isEmpty());
    FUZZ_ASSERT(again.size() == requests.size());
    for (int i = 0; i < again.size(); ++i) {
        FUZZ_ASSERT(again[i].requestId == requests[i].requestId);
        FUZZ_ASSERT(again[i].baseline.lastDocument == requests[i].baseline.lastDocument);
        FUZZ_ASSERT(again[i].baseline.cash.incomeSum == requests[i].baseline.cash.incomeSum);
        FUZZ_ASSERT(again[i].cashSum == requests[i].cashSum);
        FUZZ_ASSERT(again[i].reason == requests[i].reason);
        // Taken as uncertain: no longer marked as awaited.
        FUZZ_ASSERT(!again[i].awaitedBy.awaited());
    }
    // A shift change marks the cash operations only, and the marks read back.
    FUZZ_ASSERT(journal.markShiftChanged(kkt, &error));
    const QList<FiscalLedger::Request> marked = journal.load(kkt, &warning);
    FUZZ_ASSERT(warning.isEmpty());
    FUZZ_ASSERT(marked.size() == requests.size());
    for (int i = 0; i < marked.size(); ++i)
        FUZZ_ASSERT(marked[i].shiftChanged
                    == (requests[i].shiftChanged || isCashOperation(requests[i].command)));
    return 0;
}
