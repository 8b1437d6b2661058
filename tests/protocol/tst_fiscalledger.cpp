/*
 * Qt Test cases take a ledger through a fiscal request whose answer stays out: a baseline is
 * noted, the request is recorded with sent, marked uncertain, and then settled by comparing later
 * numbers with that baseline. Receipts are settled from a document number, cash operations from
 * cash counters, and a late answer settles its own request directly. The order matters, since
 * numbers noted after the request could already include it. Two free functions are tested
 * alongside, one comparing request identifiers and one listing where an answer departs from its
 * request.
 */
#include "commandcodes.h"
#include "fiscalledger.h"

#include <QtTest>

using namespace ofdfnarm;

// Lets the enum travel in a QVariant, which addColumn and QFETCH need. The macro has to stand at
// global scope, ahead of the first column of this type.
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
    void settledByCounters_data();
    void settledByCounters();
    void goingOnForgetsTheNumbers();
    void mismatches_data();
    void mismatches();
};

namespace {

// The rows derive other spellings from this braced lower-case form; mid(1, 36) below relies on
// exactly 36 characters between the braces.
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
    // Differs from kId in the last digit alone, f in place of e.
    QTest::newRow("another identifier") << "{0f8fad5b-d9cb-469f-a165-70867728950f}" << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("braces only") << "{}" << false;
}

void TestFiscalLedger::requestIds()
{
    QFETCH(QString, answered);
    QFETCH(bool, same);
    QCOMPARE(sameRequestId(answered, kId), same);
    // Swapped arguments, so the odd spelling is accepted or refused on either side.
    QCOMPARE(sameRequestId(kId, answered), same);
}

void TestFiscalLedger::settledByStatus_data()
{
    QTest::addColumn<QString>("fn");
    QTest::addColumn<uint>("lastAfter");
    QTest::addColumn<FiscalLedger::Outcome>("outcome");
    // Document 7 was the last before the receipt.
    QTest::newRow("one more: made") << kFn << 8u << FiscalLedger::Outcome::Made;
    QTest::newRow("the same: not made") << kFn << 7u << FiscalLedger::Outcome::NotMade;
    // Two documents since number 7: one of them may be this receipt, but the number cannot tell,
    // so the request stays open.
    QTest::newRow("two more: not known") << kFn << 9u << FiscalLedger::Outcome::Unsettled;
    QTest::newRow("fewer: not known") << kFn << 6u << FiscalLedger::Outcome::Unsettled;
    // The number fits, 7 + 1 = 8, but it belongs to another FN, and numbers of different FNs
    // cannot be compared.
    QTest::newRow("another FN: not known")
        << QStringLiteral("9999078900005678") << 8u << FiscalLedger::Outcome::Unsettled;
}

void TestFiscalLedger::settledByStatus()
{
    QFETCH(QString, fn);
    QFETCH(uint, lastAfter);
    QFETCH(FiscalLedger::Outcome, outcome);
    FiscalLedger ledger;
    // Nothing is uncertain yet, so this call serves to note kFn and document 7 as the baseline for
    // the later comparison.
    ledger.settleByStatus(kFn, 7);
    ledger.sent(EXTCMD_POS_RECEIPT, kId, QStringLiteral("Регистрация чека"), QString());
    QVERIFY(!ledger.hasUncertain());
    // Marked under the upper-case spelling, so the ledger has to find the request whatever the
    // case of its identifier.
    ledger.markUncertain(kId.toUpper(), QStringLiteral("no answer"));
    QVERIFY(ledger.hasUncertain());
    QVERIFY(ledger.canSettle());
    QCOMPARE(ledger.settleByStatus(fn, lastAfter), outcome);
    // Made and NotMade both close the request; Unsettled keeps it uncertain, so that another
    // source can still decide.
    QCOMPARE(ledger.hasUncertain(), outcome == FiscalLedger::Outcome::Unsettled);
    if (outcome == FiscalLedger::Outcome::Made)
        QCOMPARE(ledger.settledDocument(), quint32(lastAfter));
}

// Sums are in ten-thousandths, so 10.00 is 100000. A counted cash-in therefore moves the count
// from 2 to 3 and the sum from 300000 to 400000.
void TestFiscalLedger::settledByCounters_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("incomeCount");
    QTest::addColumn<qint64>("incomeSum");
    QTest::addColumn<int>("outcomeCount");
    QTest::addColumn<qint64>("outcomeSum");
    QTest::addColumn<FiscalLedger::Outcome>("outcome");
    // Before: 2 cash-ins of 30.00 in all, 1 cash-out of 5.00; the operation is of 10.00.
    QTest::newRow("cash-in counted") << 1 << 3 << qint64(400000) << 1 << qint64(50000)
                                     << FiscalLedger::Outcome::Made;
    QTest::newRow("cash-in not counted")
        << 1 << 2 << qint64(300000) << 1 << qint64(50000) << FiscalLedger::Outcome::NotMade;
    // The count grew by one but the sum by 50000, which is 5.00 instead of 10.00, so the growth
    // cannot be put down to this operation.
    QTest::newRow("cash-in of another sum")
        << 1 << 3 << qint64(350000) << 1 << qint64(50000) << FiscalLedger::Outcome::Unsettled;
    QTest::newRow("cash-out counted") << 2 << 2 << qint64(300000) << 2 << qint64(150000)
                                      << FiscalLedger::Outcome::Made;
    // For type 2 the cash-out pair decides: it still reads 1 and 50000, so the cash-out was not
    // made, although the cash-in pair moved.
    QTest::newRow("cash-out not counted, a cash-in was")
        << 2 << 3 << qint64(400000) << 1 << qint64(50000) << FiscalLedger::Outcome::NotMade;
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
    ledger.noteCounters({true, 2, 300000, 1, 50000});
    const QString body = QStringLiteral("<ArmMoneyOperation><MoneyOperationType>%1"
                                        "</MoneyOperationType><CashSumm>10.00</CashSumm>"
                                        "</ArmMoneyOperation>")
                             .arg(type);
    // Type and sum reach the ledger through the body alone; the label reads the same for cash-ins
    // and cash-outs.
    ledger.sent(EXTCMD_POS_MONEY_OPERATION, kId, QStringLiteral("Внесение"), body);
    ledger.markUncertain(kId, QStringLiteral("no answer"));
    QVERIFY(ledger.needsCounters());
    // A status says nothing about cash.
    QCOMPARE(ledger.settleByStatus(kFn, 8), FiscalLedger::Outcome::Unsettled);
    // Possible because the Unsettled result just before left the request open.
    QCOMPARE(ledger.settleByCounters({true, incomeCount, incomeSum, outcomeCount, outcomeSum}),
             outcome);
}

void TestFiscalLedger::goingOnForgetsTheNumbers()
{
    // Sent again while the first one's outcome is not known: either may have made a document.
    FiscalLedger ledger;
    ledger.settleByStatus(kFn, 7);
    ledger.sent(EXTCMD_POS_RECEIPT, kId, QStringLiteral("Регистрация чека"), QString());
    ledger.markUncertain(kId, QStringLiteral("no answer"));
    const QString second = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
    ledger.sent(EXTCMD_POS_RECEIPT, second, QStringLiteral("Регистрация чека"), QString());
    ledger.markUncertain(second, QStringLiteral("no answer"));
    QVERIFY(ledger.hasUncertain());
    QVERIFY(!ledger.canSettle());
    // With a single open request, 8 after 7 would mean Made; here the document may belong to
    // either of the two.
    QCOMPARE(ledger.settleByStatus(kFn, 8), FiscalLedger::Outcome::Unsettled);
    // Its own late answer still tells.
    QCOMPARE(ledger.settleByAnswer(second, true, 9), FiscalLedger::Outcome::Made);
    QCOMPARE(ledger.lastDocument(), quint32(9));
}

void TestFiscalLedger::mismatches_data()
{
    QTest::addColumn<uint>("command");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("count");
    const QString cashIn = QStringLiteral(
        "<ArmMoneyOperation><MoneyOperationType>1</MoneyOperationType><CashSumm>10.00</CashSumm>"
        "</ArmMoneyOperation>");
    QTest::newRow("cash-in echoed") << uint(EXTCMD_POS_MONEY_OPERATION) << cashIn << cashIn << 0;
    QTest::newRow("cash-in of -5.00") << uint(EXTCMD_POS_MONEY_OPERATION) << cashIn
                                      << QString(cashIn).replace("10.00", "-5.00") << 1;
    QTest::newRow("cash-in named a cash-out")
        << uint(EXTCMD_POS_MONEY_OPERATION) << cashIn
        << QString(cashIn).replace("<MoneyOperationType>1", "<MoneyOperationType>2") << 1;
    QTest::newRow("cash-in without its sum")
        << uint(EXTCMD_POS_MONEY_OPERATION) << cashIn
        << "<ArmMoneyOperation><MoneyOperationType>1</MoneyOperationType></ArmMoneyOperation>"
        << 1;
    QTest::newRow("shift opened with its number")
        << uint(EXTCMD_POS_SHIFTOPEN) << "<ArmShiftOpen/>"
        << "<ArmShiftOpen><FiscalDocNumber>12</FiscalDocNumber></ArmShiftOpen>" << 0;
    QTest::newRow("shift opened without a number")
        << uint(EXTCMD_POS_SHIFTOPEN) << "<ArmShiftOpen/>" << "<ArmShiftOpen/>" << 1;
    // Number 0 counts as no document number, just like a missing element.
    QTest::newRow("shift opened as document 0")
        << uint(EXTCMD_POS_SHIFTOPEN) << "<ArmShiftOpen/>"
        << "<ArmShiftOpen><FiscalDocNumber>0</FiscalDocNumber></ArmShiftOpen>" << 1;
    // Two differences add up: type 2 against the requested 1, and no FiscalDocNumber.
    QTest::newRow("receipt of another type, no number")
        << uint(EXTCMD_POS_RECEIPT) << "<ArmReceipt><ReceiptType>1</ReceiptType></ArmReceipt>"
        << "<ArmReceipt><ReceiptType>2</ReceiptType></ArmReceipt>" << 2;
}

void TestFiscalLedger::mismatches()
{
    QFETCH(uint, command);
    QFETCH(QString, request);
    QFETCH(QString, answer);
    QFETCH(int, count);
    const QStringList lines = fiscalAnswerMismatches(command, request, answer);
    QVERIFY2(lines.size() == count, qPrintable(lines.join('\n')));
}

// Runs the tests under QCoreApplication, without a GUI. The .moc include below is needed because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestFiscalLedger)
#include "tst_fiscalledger.moc"
