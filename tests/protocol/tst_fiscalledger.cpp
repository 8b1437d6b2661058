/*
 * Follows a fiscal request whose answer did not come: it is sent with a baseline read beforehand,
 * marked uncertain, and later settled by a new status, new cash counters or a late answer. The
 * expected outcomes come from the distance between baseline and later reading; where more than one
 * explanation fits, the request must stay unsettled. The ledger keeps requests in memory, the
 * journal keeps them in one file per register. Several FiscalJournal objects over one temporary
 * directory play separate programs, and what they load goes back into a ledger through restore().
 */
#include "commandcodes.h"
#include "fiscaljournal.h"
#include "fiscalledger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace ofdfnarm;

// Outcome is a column type in several tables below, and QtTest can store and fetch a column only
// for a type known to QMetaType.
Q_DECLARE_METATYPE(FiscalLedger::Outcome)

// Matching answers to requests and settling a fiscal request whose answer did not come.
class TestFiscalLedger : public QObject
{
    Q_OBJECT

private slots:
    void requestIds_data();
    void requestIds();
    void settledByStatus_data();
    void settledByStatus();
    void severalUncertain_data();
    void severalUncertain();
    void settledByCounters_data();
    void settledByCounters();
    void cashAfterShiftChange();
    void restoredOutOfOrder_data();
    void restoredOutOfOrder();
    void restoredCashOfDifferentBaselines();
    void lateAnswers_data();
    void lateAnswers();
    void journal();
    void journalLockedByAnother();
    void shiftChangeMarksEveryProgramsCash();
    void awaitedRequests_data();
    void awaitedRequests();
    void damagedJournal_data();
    void damagedJournal();
    void mismatches_data();
    void mismatches();
};

namespace {

// Lower case and in braces, so that toUpper() and mid(1, 36), the 36 characters between the
// braces, give truly different spellings of the same identifier.
const QString kId = QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}");
const QString kFn = QStringLiteral("9999078900001234");

} // namespace

void TestFiscalLedger::requestIds_data()
{
    QTest::addColumn<QString>("answered");
    QTest::addColumn<bool>("same");
    QTest::newRow("as sent") << kId << true;
    QTest::newRow("upper case") << kId.toUpper() << true;
    QTest::newRow("without braces") << kId.mid(1, 36) << true;
    QTest::newRow("blanks around") << " " + kId + "\n" << true;
    // Differs from kId in the last digit alone.
    QTest::newRow("another identifier") << "{0f8fad5b-d9cb-469f-a165-70867728950f}" << false;
    QTest::newRow("empty") << QString() << false;
    // Once its braces are taken off nothing is left; such an answer must not count as matching.
    QTest::newRow("braces only") << "{}" << false;
}

void TestFiscalLedger::requestIds()
{
    QFETCH(QString, answered);
    QFETCH(bool, same);
    QCOMPARE(sameRequestId(answered, kId), same);
    // The comparison has to hold in both directions, since either side may be the one spelled
    // differently.
    QCOMPARE(sameRequestId(kId, answered), same);
}

namespace {

const QString kKkt = QStringLiteral("0003410000000042");

// Gives identifiers of the normal length for n from 0 to 99: idOf(1) ends in 01, idOf(12) in 12.
// The two last characters are decimal digits, so none of them equals kId, which ends in 0e.
QString idOf(int n)
{
    return QStringLiteral("{0f8fad5b-d9cb-469f-a165-7086772895%1}").arg(n, 2, 10, QLatin1Char('0'));
}

// A receipt sent with document 7 as the last one and left without an answer.
void sendUncertain(FiscalLedger &ledger, int n, quint32 lastBefore, const QString &fn = kFn,
                   quint32 command = EXTCMD_POS_RECEIPT, const QString &body = QString())
{
    // The baseline is the register's state before the request went out. Later readings are
    // measured against it, so it has to be read before sending.
    ledger.sent(command, idOf(n), QStringLiteral("Операция %1").arg(n), body,
                FiscalBaseline::ofStatus(kKkt, fn, lastBefore));
    // The upper-case spelling also checks that the ledger finds a request whatever the case of its
    // identifier. A failed QVERIFY returns from this helper only, not from the test that called
    // it.
    QVERIFY(ledger.markUncertain(idOf(n).toUpper(), QStringLiteral("no answer")));
}

// Type 1 is a cash-in and type 2 a cash-out; sum is text in roubles, such as "10.00". The ledger
// takes the type and sum it later compares with the counters from this body.
QString cashBody(int type, const QString &sum)
{
    return QStringLiteral("<ArmMoneyOperation><MoneyOperationType>%1</MoneyOperationType>"
                          "<CashSumm>%2</CashSumm></ArmMoneyOperation>")
        .arg(type)
        .arg(sum);
}

} // namespace

void TestFiscalLedger::settledByStatus_data()
{
    QTest::addColumn<QString>("kkt");
    QTest::addColumn<QString>("fn");
    QTest::addColumn<uint>("lastAfter");
    QTest::addColumn<FiscalLedger::Outcome>("outcome");
    // False where the reading is of another register or FN, or names no FN: then no settlement
    // comes back at all, which differs from a settlement with the outcome Unsettled.
    QTest::addColumn<bool>("judged");
    // Document 7 was the last before the receipt.
    QTest::newRow("one more: made") << kKkt << kFn << 8u << FiscalLedger::Outcome::Made << true;
    QTest::newRow("the same: not made")
        << kKkt << kFn << 7u << FiscalLedger::Outcome::NotMade << true;
    // Documents 8 and 9 appeared, and one receipt accounts for just one of them, so neither the
    // outcome nor the number can be told.
    QTest::newRow("two more: not known")
        << kKkt << kFn << 9u << FiscalLedger::Outcome::Unsettled << true;
    // The last document number went down from 7 to 6, which no outcome of the receipt explains.
    QTest::newRow("fewer: not known")
        << kKkt << kFn << 6u << FiscalLedger::Outcome::Unsettled << true;
    QTest::newRow("another FN: not a reading of it")
        << kKkt << QStringLiteral("9999078900005678") << 8u << FiscalLedger::Outcome::Unsettled
        << false;
    QTest::newRow("another KKT: not a reading of it")
        << QStringLiteral("0003410000000099") << kFn << 8u << FiscalLedger::Outcome::Unsettled
        << false;
    QTest::newRow("no FN number (no FN part): nothing")
        << kKkt << QString() << 7u << FiscalLedger::Outcome::Unsettled << false;
}

void TestFiscalLedger::settledByStatus()
{
    QFETCH(QString, kkt);
    QFETCH(QString, fn);
    QFETCH(uint, lastAfter);
    QFETCH(FiscalLedger::Outcome, outcome);
    QFETCH(bool, judged);
    FiscalLedger ledger;
    ledger.sent(EXTCMD_POS_RECEIPT, kId, QStringLiteral("Регистрация чека"), QString(),
                FiscalBaseline::ofStatus(kKkt, kFn, 7));
    // A request that is sent and still awaited is not uncertain yet; it becomes so through
    // markUncertain().
    QVERIFY(!ledger.hasUncertain());
    QVERIFY(ledger.markUncertain(kId.toUpper(), QStringLiteral("no answer")));
    QVERIFY(ledger.needsStatus(kKkt));
    // A receipt leaves a fiscal document, so a status is enough to judge it; counters are asked
    // for cash operations.
    QVERIFY(!ledger.needsCounters(kKkt));
    const QList<FiscalLedger::Settlement> settled
        = ledger.settleByStatus(FiscalBaseline::ofStatus(kkt, fn, lastAfter));
    QCOMPARE(settled.size(), judged ? 1 : 0);
    if (judged) {
        QCOMPARE(settled[0].outcome, outcome);
        QCOMPARE(settled[0].request.requestId, kId);
        // The number is worked out from the baseline, 7 + 1 = 8; without a made document it is 0.
        QCOMPARE(settled[0].document, outcome == FiscalLedger::Outcome::Made ? 8u : 0u);
    }
    // Made and NotMade take the request out of the ledger. It stays when the reading could not
    // tell and when the reading was not about it.
    QCOMPARE(ledger.hasUncertain(), outcome == FiscalLedger::Outcome::Unsettled);
    // Judged and not told: no reading asks about it again, but it stays until it ends.
    QCOMPARE(ledger.needsStatus(kKkt), !judged);
}

void TestFiscalLedger::severalUncertain_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<uint>("lastAfter");
    QTest::addColumn<QList<int>>("outcomes"); // per request: 0 unknown, 1 made, 2 not made
    // Document 7 was the last before the first one.
    QTest::newRow("two, both made") << 2 << 9u << QList<int> {1, 1};
    QTest::newRow("two, neither made") << 2 << 7u << QList<int> {2, 2};
    // One new document and two requests that could have made it: naming either would be a guess,
    // so both stay open.
    QTest::newRow("two, one made: each unknown") << 2 << 8u << QList<int> {0, 0};
    QTest::newRow("three, all made") << 3 << 10u << QList<int> {1, 1, 1};
    QTest::newRow("three, none made") << 3 << 7u << QList<int> {2, 2, 2};
    QTest::newRow("three, two made: each unknown") << 3 << 9u << QList<int> {0, 0, 0};
    // Four new documents, 8 to 11, for three requests: at least one came from elsewhere, so no
    // number can be assigned.
    QTest::newRow("three, more than three: each unknown") << 3 << 11u << QList<int> {0, 0, 0};
}

void TestFiscalLedger::severalUncertain()
{
    QFETCH(int, count);
    QFETCH(uint, lastAfter);
    QFETCH(QList<int>, outcomes);
    FiscalLedger ledger;
    // Every request gets the same baseline, document 7, as when several go out before a new status
    // is read.
    for (int n = 0; n < count; ++n)
        sendUncertain(ledger, n, 7);
    QCOMPARE(ledger.uncertain().size(), count);
    const QList<FiscalLedger::Settlement> settled
        = ledger.settleByStatus(FiscalBaseline::ofStatus(kKkt, kFn, lastAfter));
    QCOMPARE(settled.size(), count);
    for (int n = 0; n < count; ++n) {
        // Settlements come back in the order of sending, and the document numbers below rely on
        // it.
        QCOMPARE(settled[n].request.requestId, idOf(n));
        const FiscalLedger::Outcome expected = outcomes[n] == 1 ? FiscalLedger::Outcome::Made
            : outcomes[n] == 2                                  ? FiscalLedger::Outcome::NotMade
                                                                : FiscalLedger::Outcome::Unsettled;
        QCOMPARE(settled[n].outcome, expected);
        // With all of them made, the documents follow the order of sending: request 0 is document
        // 8, request 1 is 9, request 2 is 10.
        if (expected == FiscalLedger::Outcome::Made)
            QCOMPARE(settled[n].document, quint32(8 + n));
        // An unsettled outcome has to carry an explanation.
        if (expected == FiscalLedger::Outcome::Unsettled)
            QVERIFY(!settled[n].detail.isEmpty());
    }
    // The first outcome can stand for the whole row because each row of the table holds equal
    // values: the requests are settled together or not at all.
    QCOMPARE(ledger.uncertain().size(), outcomes[0] == 0 ? count : 0);
    // Unknown ones end only when the operator goes on knowing of them.
    QCOMPARE(ledger.takeUndetermined(kKkt).size(), outcomes[0] == 0 ? count : 0);
    // Whichever way they went, by settlement or by takeUndetermined(), nothing may be left over.
    QVERIFY(!ledger.hasUncertain());
}

void TestFiscalLedger::settledByCounters_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("incomeCount");
    // Sums are in ten-thousandths of a rouble: 30.00 is 300000, 5.00 is 50000 and the operation's
    // 10.00 is 100000.
    QTest::addColumn<qint64>("incomeSum");
    QTest::addColumn<int>("outcomeCount");
    QTest::addColumn<qint64>("outcomeSum");
    QTest::addColumn<FiscalLedger::Outcome>("outcome");
    // Before: 2 cash-ins of 30.00 in all, 1 cash-out of 5.00; the operation is of 10.00.
    QTest::newRow("cash-in counted")
        << 1 << 3 << qint64(400000) << 1 << qint64(50000) << FiscalLedger::Outcome::Made;
    QTest::newRow("cash-in not counted")
        << 1 << 2 << qint64(300000) << 1 << qint64(50000) << FiscalLedger::Outcome::NotMade;
    // The count grew by one, but the sum by 50000 instead of 100000: somebody's cash-in was
    // counted, not provably this one.
    QTest::newRow("cash-in of another sum")
        << 1 << 3 << qint64(350000) << 1 << qint64(50000) << FiscalLedger::Outcome::Unsettled;
    QTest::newRow("cash-out counted")
        << 2 << 2 << qint64(300000) << 2 << qint64(150000) << FiscalLedger::Outcome::Made;
    // The cash-out counters did not move, which alone would mean not made. The cash-in counters
    // did, so something else happened in between and the reading is not trusted to tell.
    QTest::newRow("cash-out not counted, but a cash-in by another")
        << 2 << 3 << qint64(400000) << 1 << qint64(50000) << FiscalLedger::Outcome::Unsettled;
}

void TestFiscalLedger::settledByCounters()
{
    QFETCH(int, type);
    QFETCH(int, incomeCount);
    QFETCH(qint64, incomeSum);
    QFETCH(int, outcomeCount);
    QFETCH(qint64, outcomeSum);
    QFETCH(FiscalLedger::Outcome, outcome);
    FiscalLedger ledger;
    // After the leading flag the counters are the count and sum of cash-ins, then the count and
    // sum of cash-outs. The table's "before" values must stay equal to these.
    ledger.sent(EXTCMD_POS_MONEY_OPERATION, kId, QStringLiteral("Внесение"),
                cashBody(type, QStringLiteral("10.00")),
                FiscalBaseline::ofCounters(kKkt, kFn, {true, 2, 300000, 1, 50000}));
    QVERIFY(ledger.markUncertain(kId, QStringLiteral("no answer")));
    QVERIFY(ledger.needsCounters(kKkt));
    // A status says nothing about cash.
    QCOMPARE(ledger.settleByStatus(FiscalBaseline::ofStatus(kKkt, kFn, 8)).size(), 0);
    // Counters of another register say nothing of it.
    QCOMPARE(ledger
                 .settleByCounters(FiscalBaseline::ofCounters(
                     QStringLiteral("0003410000000099"), kFn,
                     {true, incomeCount, incomeSum, outcomeCount, outcomeSum}))
                 .size(),
             0);
    // The same numbers as just above, now under the request's own register: the refusal there was
    // due to the register alone.
    const QList<FiscalLedger::Settlement> settled
        = ledger.settleByCounters(FiscalBaseline::ofCounters(
            kKkt, kFn, {true, incomeCount, incomeSum, outcomeCount, outcomeSum}));
    QCOMPARE(settled.size(), 1);
    QCOMPARE(settled[0].outcome, outcome);
}

void TestFiscalLedger::cashAfterShiftChange()
{
    // The shift's counters start anew with a shift closed after the cash-in: they cannot tell.
    FiscalLedger ledger;
    // The baseline is all zeros on purpose: a new shift starts with the same zeros, so the last
    // reading of this test looks exactly like a cash-in that was not made.
    ledger.sent(EXTCMD_POS_MONEY_OPERATION, idOf(1), QStringLiteral("Внесение"),
                cashBody(1, QStringLiteral("10.00")),
                FiscalBaseline::ofCounters(kKkt, kFn, {true, 0, 0, 0, 0}));
    QVERIFY(ledger.markUncertain(idOf(1), QStringLiteral("no answer")));
    // The cash-in it marks is handed back for the journal, once.
    const QList<FiscalLedger::Request> marked
        = ledger.sent(EXTCMD_POS_SHIFTCLOSE_Z_REPORT, idOf(2), QStringLiteral("Закрытие смены"),
                      QString(), FiscalBaseline::ofStatus(kKkt, kFn, 7));
    QCOMPARE(marked.size(), 1);
    QCOMPARE(marked[0].requestId, idOf(1));
    QVERIFY(marked[0].shiftChanged);
    // Ends the closing request, so that only the cash-in is left when the shift is opened.
    ledger.answered(idOf(2));
    // Opening a shift is a shift change too, but the cash-in already carries the mark, so there is
    // nothing new to write to the journal.
    QCOMPARE(ledger
                 .sent(EXTCMD_POS_SHIFTOPEN, idOf(3), QStringLiteral("Открытие смены"), QString(),
                       FiscalBaseline::ofStatus(kKkt, kFn, 8))
                 .size(),
             0);
    ledger.answered(idOf(3));
    const QList<FiscalLedger::Settlement> settled
        = ledger.settleByCounters(FiscalBaseline::ofCounters(kKkt, kFn, {true, 0, 0, 0, 0}));
    QCOMPARE(settled.size(), 1);
    // Zeros against zeros would give NotMade by the numbers; the shift mark must take precedence
    // over them.
    QCOMPARE(settled[0].outcome, FiscalLedger::Outcome::Unsettled);
}

namespace {

// Builds a request as the journal hands it back, without going through sent(). There is no body to
// read the cash type and sum from, so a cash operation needs both given here, the sum in
// ten-thousandths of a rouble.
FiscalLedger::Request keptRequest(int n, quint32 command, const FiscalBaseline &baseline,
                                  int cashType = 0, qint64 cashSum = 0)
{
    FiscalLedger::Request request;
    request.command = command;
    request.requestId = idOf(n);
    request.operation = QStringLiteral("Операция %1").arg(n);
    request.baseline = baseline;
    request.cashType = cashType;
    request.cashSum = cashSum;
    request.reason = QStringLiteral("no answer");
    return request;
}

} // namespace

void TestFiscalLedger::restoredOutOfOrder_data()
{
    QTest::addColumn<uint>("lastAfter");
    QTest::addColumn<FiscalLedger::Outcome>("outcome");
    QTest::addColumn<uint>("documentOfFirst"); // of the one sent first (baseline 20)
    // Journal order: the one sent second (baseline 21) first.
    QTest::newRow("one more than the first: the first may have made it")
        << 21u << FiscalLedger::Outcome::Unsettled << 0u;
    // Counted from the earliest baseline, 22 - 20 = 2 new documents for two requests, so both were
    // made. The baseline of the second already included 21, which therefore belongs to the first.
    QTest::newRow("two more than the first: both, numbered as sent")
        << 22u << FiscalLedger::Outcome::Made << 21u;
    // The second request saw document 21 before it was sent; a status that shows 20 contradicts
    // this, so nothing may be concluded from it.
    QTest::newRow("the first's own: cannot be, the second saw one more")
        << 20u << FiscalLedger::Outcome::Unsettled << 0u;
}

void TestFiscalLedger::restoredOutOfOrder()
{
    QFETCH(uint, lastAfter);
    QFETCH(FiscalLedger::Outcome, outcome);
    QFETCH(uint, documentOfFirst);
    FiscalLedger ledger;
    // Handed over in reverse order of sending: the ledger has to put them in order by their
    // baselines, not by their place in the list.
    ledger.restore({keptRequest(2, EXTCMD_POS_RECEIPT, FiscalBaseline::ofStatus(kKkt, kFn, 21)),
                    keptRequest(1, EXTCMD_POS_RECEIPT, FiscalBaseline::ofStatus(kKkt, kFn, 20))});
    const QList<FiscalLedger::Settlement> settled
        = ledger.settleByStatus(FiscalBaseline::ofStatus(kKkt, kFn, lastAfter));
    QCOMPARE(settled.size(), 2);
    for (const FiscalLedger::Settlement &settlement : settled) {
        QCOMPARE(settlement.outcome, outcome);
        // The number is checked by identifier, not by position: idOf(1) must get 21 and idOf(2)
        // must get 22, although idOf(2) was restored first.
        if (outcome == FiscalLedger::Outcome::Made)
            QCOMPARE(settlement.document,
                     sameRequestId(settlement.request.requestId, idOf(1)) ? documentOfFirst
                                                                          : documentOfFirst + 1);
    }
    QCOMPARE(ledger.hasUncertain(), outcome == FiscalLedger::Outcome::Unsettled);
}

void TestFiscalLedger::restoredCashOfDifferentBaselines()
{
    // Two cash-ins of 10.00 read at different moments (0 and 1 cash-ins before); the counters
    // show one cash-in: either could have made it.
    FiscalLedger ledger;
    // Judged alone, the request with baseline 0 would look made (one cash-in and 100000 more) and
    // the one with baseline 1 not made (no change). Requests on the same register have to be
    // weighed together.
    ledger.restore(
        {keptRequest(2, EXTCMD_POS_MONEY_OPERATION,
                     FiscalBaseline::ofCounters(kKkt, kFn, {true, 1, 100000, 0, 0}), 1, 100000),
         keptRequest(1, EXTCMD_POS_MONEY_OPERATION,
                     FiscalBaseline::ofCounters(kKkt, kFn, {true, 0, 0, 0, 0}), 1, 100000)});
    const QList<FiscalLedger::Settlement> settled
        = ledger.settleByCounters(FiscalBaseline::ofCounters(kKkt, kFn, {true, 1, 100000, 0, 0}));
    QCOMPARE(settled.size(), 2);
    for (const FiscalLedger::Settlement &settlement : settled)
        QCOMPARE(settlement.outcome, FiscalLedger::Outcome::Unsettled);
    QVERIFY(ledger.hasUncertain());
}

void TestFiscalLedger::lateAnswers_data()
{
    QTest::addColumn<bool>("made");
    QTest::addColumn<uint>("document");
    // Whether the ledger accepts the late answer; one it does not accept must leave the request as
    // uncertain as before.
    QTest::addColumn<bool>("taken");
    // Document 7 was the last before it.
    QTest::newRow("made as the next document") << true << 8u << true;
    QTest::newRow("refused") << false << 0u << true;
    // After document 7 the request can only have become document 8, so a success that names 77
    // does not fit the baseline.
    QTest::newRow("made with another number") << true << 77u << false;
    QTest::newRow("made without a number") << true << 0u << false;
}

void TestFiscalLedger::lateAnswers()
{
    QFETCH(bool, made);
    QFETCH(uint, document);
    QFETCH(bool, taken);
    FiscalLedger ledger;
    sendUncertain(ledger, 1, 7);
    FiscalLedger::Settlement settlement;
    // An answer to an identifier the ledger does not hold settles nothing, even if its content
    // would fit the waiting request.
    QVERIFY(!ledger.settleByAnswer(idOf(2), made, document, &settlement));
    QCOMPARE(ledger.settleByAnswer(idOf(1), made, document, &settlement), taken);
    QCOMPARE(ledger.hasUncertain(), !taken);
    if (taken)
        QCOMPARE(settlement.outcome,
                 made ? FiscalLedger::Outcome::Made : FiscalLedger::Outcome::NotMade);
}

void TestFiscalLedger::journal()
{
    QTemporaryDir dir;
    // Two journals over one directory stand for two programs that share the file. Neither may rely
    // on what it read earlier, since the other can change the file at any time.
    FiscalJournal window(dir.path());
    FiscalJournal cli(dir.path());
    FiscalLedger ledger;
    sendUncertain(ledger, 1, 7);
    ledger.sent(EXTCMD_POS_MONEY_OPERATION, idOf(2), QStringLiteral("Изъятие"),
                cashBody(2, QStringLiteral("12.34")),
                FiscalBaseline::ofCounters(kKkt, kFn, {true, 3, 400000, 1, 50000}));
    QVERIFY(ledger.markUncertain(idOf(2), QStringLiteral("no answer")));
    QString error;
    // Each request is put by itself; put() adds to what the file holds or replaces the entry with
    // the same identifier.
    for (const FiscalLedger::Request &request : ledger.uncertain())
        QVERIFY2(window.put(request, &error), qPrintable(error));
    const QString path = window.pathOf(kKkt);
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("fiscal-journal-%1.json").arg(kKkt));
    // The file must give group and others no permission at all, whatever the owner's own rights
    // are.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
        | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(path).permissions() & others, QFileDevice::Permissions());

    // Another program reads both back as they were.
    QString warning;
    FiscalLedger other;
    other.restore(cli.load(kKkt, &warning));
    QCOMPARE(warning, QString());
    QCOMPARE(other.uncertain().size(), 2);
    QCOMPARE(other.uncertain()[0].requestId, idOf(1));
    QCOMPARE(other.uncertain()[0].baseline.lastDocument, 7u);
    // The sum survives the file as a number: 12.34 roubles are 123400. Without it the cash-out
    // could not be compared with counters after a restart.
    QCOMPARE(other.uncertain()[1].cashSum, qint64(123400));
    QCOMPARE(other.uncertain()[1].baseline.cash.incomeSum, qint64(400000));
    QVERIFY(other.needsStatus(kKkt));
    QVERIFY(other.needsCounters(kKkt));
    // Each register has its own file; one that has none gives an empty list.
    QCOMPARE(cli.load(QStringLiteral("0003410000000099"), &warning).size(), 0);

    // It settles one; the first program's later change keeps that.
    QVERIFY(cli.remove(kKkt, {idOf(1).toUpper()}, &error));
    // This ledger still holds both requests and does not know that the other program removed the
    // first. put() must merge its one request into the present file; writing out an older list
    // would bring the removed one back.
    FiscalLedger::Request changed = ledger.uncertain()[1];
    changed.undetermined = true;
    QVERIFY(window.put(changed, &error));
    const QList<FiscalLedger::Request> left = window.load(kKkt, &warning);
    QCOMPARE(left.size(), 1);
    QVERIFY(left[0].undetermined);
    QVERIFY(window.remove(kKkt, {idOf(2)}, &error));
    // Removing the last request deletes the file instead of leaving an empty list in it.
    QVERIFY(!QFile::exists(path));
}

// Another program holds the journal's lock (flock(1) on its lock file, as an earlier version's
// QLockFile does too): a change waits, then gives up and says so; once it lets go, the change
// goes in, and no lock file stays behind.
void TestFiscalLedger::journalLockedByAnother()
{
    QTemporaryDir dir;
    FiscalJournal journal(dir.path());
    FiscalLedger ledger;
    sendUncertain(ledger, 1, 7);
    const FiscalLedger::Request request = ledger.uncertain().first();
    QString error;
    QVERIFY2(journal.put(request, &error), qPrintable(error));
    const QString lockPath = journal.pathOf(kKkt) + QStringLiteral(".lock");
    // The lock file exists only while a change is under way.
    QVERIFY(!QFile::exists(lockPath));

    QProcess holder;
    // It holds the lock until its input ends.
    holder.start(QStringLiteral("flock"), {lockPath, QStringLiteral("cat")});
    QVERIFY(holder.waitForStarted());
    // The lock file appears before the lock is held, so its existence is not enough: "flock -n"
    // has to fail as well. The existence check comes first because the probe would otherwise
    // create the file itself.
    QTRY_VERIFY_WITH_TIMEOUT(
        QFile::exists(lockPath)
            && QProcess::execute(QStringLiteral("flock"),
                                 {QStringLiteral("-n"), lockPath, QStringLiteral("true")})
                != 0,
        10000);
    QVERIFY(!journal.remove(kKkt, {request.requestId}, &error));
    QCOMPARE(error, QStringLiteral("журнал %1 занят другой программой").arg(journal.pathOf(kKkt)));
    QString warning;
    // An empty list here does not mean an empty journal; the warning is what tells the two apart,
    // so a caller has to look at it.
    QCOMPARE(journal.load(kKkt, &warning).size(), 0);
    QCOMPARE(warning, error); // not read while held either

    // Closing the input ends cat, and flock exits with cat's own status, hence the 0 expected
    // below.
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished());
    QCOMPARE(holder.exitCode(), 0);
    // The refused removal changed nothing: the request is still on file.
    QCOMPARE(journal.load(kKkt, &warning).size(), 1);
    QVERIFY2(journal.remove(kKkt, {request.requestId}, &error), qPrintable(error));
    // Hidden files are listed too, so a leftover whose name starts with a dot would also be found.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

namespace {

// The shiftChanged flags of a journal file, in its order.
QList<bool> shiftMarksIn(const QString &path)
{
    // Reads the file directly instead of through load(), so the test sees what was really written.
    // A request without the flag counts as false, and a file that cannot be opened gives an empty
    // list, which matches none of the expected ones.
    QFile file(path);
    QList<bool> marks;
    if (!file.open(QIODevice::ReadOnly))
        return marks;
    for (const QJsonValue &entry :
         QJsonDocument::fromJson(file.readAll()).object().value("requests").toArray())
        marks << entry.toObject().value("shiftChanged").toBool();
    return marks;
}

} // namespace

void TestFiscalLedger::shiftChangeMarksEveryProgramsCash()
{
    // A window awaits the answer to its cash-in; another program closes the shift meanwhile.
    // The mark goes on every cash operation of the register on file, and the window, its answer
    // not come, does not take the new shift's counters for a cash-in not made.
    QTemporaryDir dir;
    FiscalJournal window(dir.path());
    FiscalJournal cli(dir.path());
    const QString otherKkt = QStringLiteral("0003410000000099");
    const CashCounters before {true, 0, 0, 0, 0};
    FiscalLedger awaiting;
    awaiting.sent(EXTCMD_POS_MONEY_OPERATION, idOf(1), QStringLiteral("Внесение"),
                  cashBody(1, QStringLiteral("7.00")),
                  FiscalBaseline::ofCounters(kKkt, kFn, before));
    QString error;
    // Written while the answer is still awaited, so another program can find the request and mark
    // it.
    QVERIFY2(window.putAwaited(awaiting.inFlight(), &error), qPrintable(error));
    // Left by programs gone: a cash-out, a receipt, and a cash-in on another register.
    QVERIFY(cli.put(keptRequest(2, EXTCMD_POS_MONEY_OPERATION,
                                FiscalBaseline::ofCounters(kKkt, kFn, before), 2, 10000),
                    &error));
    QVERIFY(cli.put(keptRequest(3, EXTCMD_POS_RECEIPT, FiscalBaseline::ofStatus(kKkt, kFn, 7)),
                    &error));
    QVERIFY(cli.put(keptRequest(4, EXTCMD_POS_MONEY_OPERATION,
                                FiscalBaseline::ofCounters(otherKkt, kFn, before), 1, 10000),
                    &error));

    // The program that changes the shift marks the file, although the cash-in is not in any ledger
    // of its own.
    QVERIFY2(cli.markShiftChanged(kKkt, &error), qPrintable(error));
    QCOMPARE(error, QString());
    // In file order: the awaited cash-in, the cash-out and the receipt. The receipt stays unmarked
    // because it is judged by document number, which a new shift does not reset.
    QCOMPARE(shiftMarksIn(window.pathOf(kKkt)), (QList<bool> {true, true, false}));
    QCOMPARE(shiftMarksIn(window.pathOf(otherKkt)), QList<bool> {false});

    // The window gives up on the answer and writes its request again, unmarked: the mark stays.
    QVERIFY(awaiting.markUncertain(idOf(1), QStringLiteral("no answer")));
    // The window's own copy does not know of the mark. That makes the two writes below a real
    // test: neither put() nor update() may overwrite a mark already on file with false.
    QVERIFY(!awaiting.uncertain()[0].shiftChanged);
    QVERIFY(window.put(awaiting.uncertain()[0], &error));
    QVERIFY(window.update(awaiting.uncertain()[0], &error));
    QCOMPARE(shiftMarksIn(window.pathOf(kKkt)), (QList<bool> {true, true, false}));

    // The counters of the new shift are those of its baseline: they no longer tell.
    QString warning;
    // Brings the marks from the file into the window's ledger. This has to come before settling:
    // the counters equal the baseline, and without the mark the cash-in would be judged not made.
    awaiting.takeShiftMarks(window.load(kKkt, &warning));
    QCOMPARE(warning, QString());
    const QList<FiscalLedger::Settlement> settled
        = awaiting.settleByCounters(FiscalBaseline::ofCounters(kKkt, kFn, before));
    QCOMPARE(settled.size(), 1);
    QCOMPARE(settled[0].outcome, FiscalLedger::Outcome::Unsettled);
    QVERIFY2(settled[0].detail.contains(QStringLiteral("смена открыта или закрыта")),
             qPrintable(settled[0].detail));
}

void TestFiscalLedger::awaitedRequests_data()
{
    QTest::addColumn<QString>("awaiter");
    // True when load() returns the request as this program's to settle, false when it goes to the
    // separate list of requests others still await.
    QTest::addColumn<bool>("settledHere");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a file of an earlier version") << "none" << true << "no answer";
    QTest::newRow("awaited by this process") << "this" << true << "ответ не получен";
    // The test fills in the process number for %1, since it is not known until the child has run.
    QTest::newRow("awaited by a process that ended")
        << "ended" << true << "программа true (pid %1) завершилась до ответа";
    // A process number alone does not identify a program, because the system gives it out again.
    // The start time has to match too.
    QTest::newRow("its pid now another process's")
        << "reused" << true << "программа tst_fiscalledger (pid %1) завершилась до ответа";
    QTest::newRow("awaited by another running process") << "running" << false << "";
    // The same process can have parts that await answers separately; the part's name in the mark
    // keeps one from taking over another's request.
    QTest::newRow("awaited by another part of this process") << "part" << false << "";
}

void TestFiscalLedger::awaitedRequests()
{
    // Another program reads what a program awaiting an answer left: its own, or one whose
    // program is gone, is uncertain; one a running program awaits is that program's.
    QFETCH(QString, awaiter);
    QFETCH(bool, settledHere);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    FiscalJournal journal(dir.path());
    QProcess child;
    qint64 pid = QCoreApplication::applicationPid();
    QString program = QStringLiteral("tst_fiscalledger");
    // A part is written as the program's name followed by the part's name in parentheses.
    if (awaiter == "part")
        program += QStringLiteral(" (Замена ФН)");
    if (awaiter == "ended" || awaiter == "running") {
        program = awaiter == "ended" ? "true" : "sleep";
        child.start(program, awaiter == "ended" ? QStringList() : QStringList {"30"});
        QVERIFY(child.waitForStarted());
        // Taken while the child is known: QProcess reports 0 once the process has finished.
        pid = child.processId();
        // Waiting also collects the ended child, so its number no longer belongs to any process
        // when the journal is read.
        if (awaiter == "ended")
            QVERIFY(child.waitForFinished());
    }
    // Field 22 of /proc/PID/stat; the names here have no blanks.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // Splitting at blanks puts field 22 at index 21. An ended child has no such file any more, so
    // an arbitrary 1 stands in for its start time.
    const quint64 startTime = awaiter == "ended"
        ? 1
        : (stat.open(QIODevice::ReadOnly) ? stat.readAll().split(' ').value(21).toULongLong() : 0);
    QByteArray awaitedBy;
    if (awaiter != "none")
        awaitedBy = QStringLiteral(", \"awaitedBy\": {\"pid\": %1, \"startTime\": \"%2\", "
                                   "\"program\": \"%3\"}")
                        .arg(pid)
                        .arg(awaiter == "reused" ? startTime + 1 : startTime)
                        .arg(program)
                        .toUtf8();
    // Written by hand because the mark has to name processes other than this one, while
    // putAwaited() records the process that calls it.
    QFile file(journal.pathOf(kKkt));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // An awaited request has no reason on file, as nobody had given up on it yet; load() has to
    // supply the one the table expects.
    file.write("{\"format\": 1, \"requests\": [{\"command\": 8, \"requestId\": \"" + kId.toUtf8()
               + "\", \"operation\": \"Регистрация чека\", \"reason\": \""
               + (awaiter == "none" ? "no answer" : "")
               + "\", \"sentAt\": \"2027-01-04T08:00:00\", " + "\"kktFactoryNumber\": \""
               + kKkt.toUtf8() + "\", \"fnFactoryNumber\": \"" + kFn.toUtf8()
               + "\", \"lastDocument\": 7" + awaitedBy + "}]}");
    file.close();

    QString warning;
    QList<FiscalLedger::Request> elsewhere;
    const QList<FiscalLedger::Request> kept = journal.load(kKkt, &warning, &elsewhere);
    QCOMPARE(warning, QString());
    QCOMPARE(kept.size(), settledHere ? 1 : 0);
    QCOMPARE(elsewhere.size(), settledHere ? 0 : 1);
    // value(0) gives an empty request if the list is empty, so a wrong split fails at the next
    // comparison instead of reading past the end.
    const FiscalLedger::Request request = settledHere ? kept.value(0) : elsewhere.value(0);
    QCOMPARE(request.requestId, kId);
    QCOMPARE(request.baseline.lastDocument, 7u);
    if (settledHere) {
        QCOMPARE(request.reason, reason.contains("%1") ? reason.arg(pid) : reason);
        // Once taken over, the request no longer counts as awaited; it is an ordinary uncertain
        // one.
        QVERIFY(!request.awaitedBy.awaited());
        // Settled from a status like any uncertain request.
        FiscalLedger ledger;
        ledger.restore(kept);
        const QList<FiscalLedger::Settlement> settled
            = ledger.settleByStatus(FiscalBaseline::ofStatus(kKkt, kFn, 8));
        QCOMPARE(settled.size(), 1);
        QCOMPARE(settled[0].outcome, FiscalLedger::Outcome::Made);
    } else {
        QCOMPARE(request.awaitedBy.pid, pid);
        QCOMPARE(request.awaitedBy.program, program);
        if (awaiter == "part") {
            // That part takes it for its own.
            QList<FiscalLedger::Request> notOurs;
            // A journal opened under the part's name finds the request its own, although the
            // process number is the same as for the journal above.
            const QList<FiscalLedger::Request> own
                = FiscalJournal(dir.path(), QStringLiteral("Замена ФН"))
                      .load(kKkt, &warning, &notOurs);
            QCOMPARE(own.size(), 1);
            QCOMPARE(notOurs.size(), 0);
        } else {
            child.kill();
            QVERIFY(child.waitForFinished());
            // Gone now: this program's to settle.
            QCOMPARE(journal.load(kKkt, &warning, &elsewhere).size(), 1);
            QCOMPARE(elsewhere.size(), 0);
        }
    }
    // The journal keeps the mark of a request awaited by this process.
    FiscalLedger::Request own = request;
    QString error;
    // Puts this process's mark on a request that may have carried another's; the entry with the
    // same identifier is replaced, so the file still has one request.
    QVERIFY2(journal.putAwaited(own, &error), qPrintable(error));
    QFile written(journal.pathOf(kKkt));
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QJsonObject mark = QJsonDocument::fromJson(written.readAll())
                                 .object()
                                 .value("requests")
                                 .toArray()
                                 .at(0)
                                 .toObject()
                                 .value("awaitedBy")
                                 .toObject();
    QCOMPARE(mark.value("pid").toVariant().toLongLong(), QCoreApplication::applicationPid());
}

void TestFiscalLedger::damagedJournal_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not JSON") << QByteArray("{\"format\": 1, \"requests\": [");
    // A file of no bytes is damaged, not a journal without requests: when no request is left the
    // file is deleted.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("another format") << QByteArray("{\"format\": 2, \"requests\": []}");
    QTest::newRow("a request without its register")
        << QByteArray("{\"format\": 1, \"requests\": [{\"command\": 8, \"requestId\": \"x\", "
                      "\"operation\": \"a\", \"kktFactoryNumber\": \"\", "
                      "\"fnFactoryNumber\": \"1\"}]}");
    QTest::newRow("a command that is not fiscal")
        << QByteArray("{\"format\": 1, \"requests\": [{\"command\": 2, \"requestId\": \"x\", "
                      "\"operation\": \"a\", \"kktFactoryNumber\": \"1\", "
                      "\"fnFactoryNumber\": \"1\"}]}");
    // 1e300 is valid JSON but fits no document number, so it has to be refused before it is
    // converted to an integer.
    QTest::newRow("a document number out of range")
        << QByteArray("{\"format\": 1, \"requests\": [{\"command\": 8, \"requestId\": \"x\", "
                      "\"operation\": \"a\", \"kktFactoryNumber\": \"1\", "
                      "\"fnFactoryNumber\": \"1\", \"lastDocument\": 1e300}]}");
}

void TestFiscalLedger::damagedJournal()
{
    // Set aside with a warning, never ignored: the next write starts a new one.
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    FiscalJournal journal(dir.path());
    const QString path = journal.pathOf(QStringLiteral("1"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QString warning;
    QCOMPARE(journal.load(QStringLiteral("1"), &warning).size(), 0);
    QVERIFY2(warning.contains(QStringLiteral("повреждён")), qPrintable(warning));
    QVERIFY(!QFile::exists(path));
    // The name of the set-aside file starts with the journal's own and ends in a varying part,
    // hence the pattern.
    const QStringList aside = QDir(dir.path()).entryList({"fiscal-journal-1.json.damaged-*"});
    QCOMPARE(aside.size(), 1);
    QFile kept(QDir(dir.path()).filePath(aside[0]));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The damaged content is kept byte for byte, so it can still be looked into by hand.
    QCOMPARE(kept.readAll(), content);
    kept.close();
    QVERIFY(kept.remove());

    // Damaged again under a write: the write is made, and the caller told of what was set aside.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    FiscalLedger::Request request;
    request.command = EXTCMD_POS_RECEIPT;
    request.requestId = kId;
    request.operation = QStringLiteral("Регистрация чека");
    request.baseline = FiscalBaseline::ofStatus(QStringLiteral("1"), kFn, 7);
    QString error;
    // put() returns true and still fills error: success is told by the return value, and a text
    // next to it is a notice for the user.
    QVERIFY2(journal.put(request, &error), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("повреждён")), qPrintable(error));
    QCOMPARE(journal.load(QStringLiteral("1"), &warning).size(), 1);
    QCOMPARE(warning, QString());
}

void TestFiscalLedger::mismatches_data()
{
    QTest::addColumn<uint>("command");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("count");
    // The document number the answer should carry, or 0 when none is known; with 0 a number must
    // still be present, but its value is not compared.
    QTest::addColumn<uint>("expected");
    const QString cashIn = QStringLiteral(
        "<ArmMoneyOperation><MoneyOperationType>1</MoneyOperationType><CashSumm>10.00</CashSumm>"
        "</ArmMoneyOperation>");
    QTest::newRow("cash-in echoed")
        << uint(EXTCMD_POS_MONEY_OPERATION) << cashIn << cashIn << 0 << 0u;
    // replace() changes the string it is called on, so each altered answer starts from a copy of
    // cashIn.
    QTest::newRow("cash-in of -5.00") << uint(EXTCMD_POS_MONEY_OPERATION) << cashIn
                                      << QString(cashIn).replace("10.00", "-5.00") << 1 << 0u;
    QTest::newRow("cash-in named a cash-out")
        << uint(EXTCMD_POS_MONEY_OPERATION) << cashIn
        << QString(cashIn).replace("<MoneyOperationType>1", "<MoneyOperationType>2") << 1 << 0u;
    QTest::newRow("cash-in without its sum")
        << uint(EXTCMD_POS_MONEY_OPERATION) << cashIn
        << "<ArmMoneyOperation><MoneyOperationType>1</MoneyOperationType></ArmMoneyOperation>" << 1
        << 0u;
    QTest::newRow("shift opened with its number")
        << uint(EXTCMD_POS_SHIFTOPEN) << "<ArmShiftOpen/>"
        << "<ArmShiftOpen><FiscalDocNumber>12</FiscalDocNumber></ArmShiftOpen>" << 0 << 0u;
    QTest::newRow("shift opened without a number")
        << uint(EXTCMD_POS_SHIFTOPEN) << "<ArmShiftOpen/>"
        << "<ArmShiftOpen/>" << 1 << 0u;
    // Zero is no document number: the answer is treated as if it had none.
    QTest::newRow("shift opened as document 0")
        << uint(EXTCMD_POS_SHIFTOPEN) << "<ArmShiftOpen/>"
        << "<ArmShiftOpen><FiscalDocNumber>0</FiscalDocNumber></ArmShiftOpen>" << 1 << 0u;
    // Two independent findings, the wrong type and the missing number; the check goes on after the
    // first and reports both.
    QTest::newRow("receipt of another type, no number")
        << uint(EXTCMD_POS_RECEIPT) << "<ArmReceipt><ReceiptType>1</ReceiptType></ArmReceipt>"
        << "<ArmReceipt><ReceiptType>2</ReceiptType></ArmReceipt>" << 2 << 0u;
    // Document 12 expected: the last before it was 11.
    QTest::newRow("shift opened as the next document")
        << uint(EXTCMD_POS_SHIFTOPEN) << "<ArmShiftOpen/>"
        << "<ArmShiftOpen><FiscalDocNumber>12</FiscalDocNumber></ArmShiftOpen>" << 0 << 12u;
    QTest::newRow("receipt with a number far ahead")
        << uint(EXTCMD_POS_RECEIPT) << "<ArmReceipt/>"
        << "<ArmReceipt><FiscalDocNumber>77</FiscalDocNumber></ArmReceipt>" << 1 << 12u;
    // Document 11 existed before the receipt was sent, so the answer cannot be naming a new
    // document.
    QTest::newRow("receipt with the baseline's own number")
        << uint(EXTCMD_POS_RECEIPT) << "<ArmReceipt/>"
        << "<ArmReceipt><FiscalDocNumber>11</FiscalDocNumber></ArmReceipt>" << 1 << 12u;
    // A cash operation is compared by its type and sum; an expected number must not turn the lack
    // of one into a mismatch.
    QTest::newRow("cash-in carries no number to check")
        << uint(EXTCMD_POS_MONEY_OPERATION) << cashIn << cashIn << 0 << 12u;
}

void TestFiscalLedger::mismatches()
{
    QFETCH(uint, command);
    QFETCH(QString, request);
    QFETCH(QString, answer);
    QFETCH(int, count);
    QFETCH(uint, expected);
    const QStringList lines = fiscalAnswerMismatches(command, request, answer, expected);
    // Only the count is compared, and a failure prints the lines themselves, which says more than
    // two differing numbers.
    QVERIFY2(lines.size() == count, qPrintable(lines.join('\n')));
}

QTEST_GUILESS_MAIN(TestFiscalLedger)
#include "tst_fiscalledger.moc"
