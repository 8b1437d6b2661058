/*
 * Runs kktsim as a separate process and plays a register's working life against it, from
 * registration to shift close, comparing document numbers, sums and queue lengths with figures
 * worked out by hand. Requests are built by simbodies or a protocol class, go out through
 * SimClient, and the answer bodies are parsed back into protocol objects. Further tests stop, kill
 * or obstruct the process and then examine its JSON state file or a second process started on it.
 * Each test starts its own register, so nothing passes between tests, but inside a test the order
 * of commands fixes the expected numbers.
 */
#include "kktsimprocess.h"
#include "simbodies.h"
#include "simclient.h"

#include "ccustomerdisplay.h"
#include "cgetstatus.h"
#include "ckktcounters.h"
#include "cofdconfirmation.h"
#include "commandcodes.h"
#include "creceipt.h"
#include "cregistration.h"
#include "csetdatetime.h"
#include "csettlementreport.h"
#include "cshiftclose.h"
#include "cshiftopen.h"
#include "zebarmresponse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace ofdfnarm;
using simbodies::Item;
using simbodies::Payments;

// A register's day through kktsim, checked against totals computed by hand.
class KktSimDayTest : public QObject
{
    Q_OBJECT

private slots:
    void dayOfRegister();
    void stateSurvivesRestart();
    // Qt Test calls the _data slot first and then runs the test of the same name once for each
    // row.
    void unusableStateFileRefused_data();
    void unusableStateFileRefused();
    void unsavedChangeIsUndone();
    void killedRegisterKeepsWhatItAnswered_data();
    void killedRegisterKeepsWhatItAnswered();
    void stateFileFollowsEveryAnswer();
    void damagedTailRefused_data();
    void damagedTailRefused();

private:
    // Sends a command that must succeed and returns its answer body.
    static QString ok(SimClient &client, quint32 command, const QByteArray &body = {});
    // Starts kktsim by hand, so that it can be killed with SIGKILL, and connects the client.
    static void startKillable(QProcess &process, const QStringList &arguments, SimClient &client);
    // Reads the file anew on each call. A file that cannot be opened or parsed gives an empty
    // object, so the failure shows up in the caller's comparison.
    static QJsonObject readState(const QString &path);
    static QByteArray fiftyRoubleSale();
};

// A failure is recorded with qFail(), which does not leave the calling test. After a refusal the
// body is still returned, so a caller whose next steps depend on the command has to check
// QTest::currentTestFailed() itself.
QString KktSimDayTest::ok(SimClient &client, quint32 command, const QByteArray &body)
{
    ZebArmResponse response;
    if (!client.exchange(command, body, &response)) {
        QTest::qFail(qPrintable(client.errorText()), __FILE__, __LINE__);
        return QString();
    }
    if (response.m_result != 0) {
        QTest::qFail(qPrintable(QStringLiteral("%1: %2 %3")
                                    .arg(commandName(command))
                                    .arg(response.m_errorCode)
                                    .arg(response.m_errorDescription)),
                     __FILE__, __LINE__);
    }
    if (response.commandCode() != command + 1)
        QTest::qFail("answer code is not the request code plus one", __FILE__, __LINE__);
    return response.m_responseData;
}

// QVERIFY returns from this helper alone, so the caller must check currentTestFailed() before it
// uses the client.
void KktSimDayTest::startKillable(QProcess &process, const QStringList &arguments,
                                  SimClient &client)
{
    // Port 0 lets the system pick a free port, so the real one has to be read from the program's
    // output below.
    process.start(KktSimProcess::programPath(),
                  QStringList {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")}
                      + arguments);
    QVERIFY(process.waitForStarted());
    const QRegularExpression listening(QStringLiteral("kktsim listening on (.+):(\\d+)"));
    QRegularExpressionMatch match;
    QByteArray output;
    QDeadlineTimer deadline(10000);
    // Output may arrive in pieces, so it is collected and the pattern is tried on the whole text
    // each time. The deadline of 10 seconds ends the loop when the line does not come.
    while (!(match = listening.match(QString::fromUtf8(output))).hasMatch()
           && !deadline.hasExpired()) {
        process.waitForReadyRead(100);
        output += process.readAllStandardOutput();
    }
    QVERIFY2(match.hasMatch(), output.constData());
    QVERIFY(client.connectTo(match.captured(1), quint16(match.captured(2).toUInt())));
}

QJsonObject KktSimDayTest::readState(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

QByteArray KktSimDayTest::fiftyRoubleSale()
{
    Payments cash;
    cash.cash = QStringLiteral("50.00");
    return simbodies::receipt(1, {{"50.00", "1"}}, cash);
}

// Document numbers run through the whole test: 1 registration, 2 opening, 3 to 5 receipts, 6
// settlement report, 7 closing. The money operations and the X report in between take no number,
// which the numbers after them confirm.
void KktSimDayTest::dayOfRegister()
{
    // OFD confirmations take an hour of KKT time, so the queue can be watched.
    KktSimProcess sim({QStringLiteral("--ofd-delay"), QStringLiteral("3600")});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    SimClient client;
    QVERIFY(client.connectTo(sim.host(), sim.port()));

    CRegistration registration;
    registration.fromString(ok(client, EXTCMD_POS_REGISTRATION, simbodies::registration(0)));
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(registration.m_fiscalDocNumber, 1u);
    QVERIFY(registration.m_fiscalSign != 0);

    CShiftOpen shift;
    shift.fromString(ok(client, EXTCMD_POS_SHIFTOPEN, simbodies::shiftOpen()));
    QCOMPARE(shift.m_fiscalDocNumber, 2u);
    QCOMPARE(shift.m_shiftNumber, quint16(1));

    // Cash put in after the opening: it raises the drawer but is no sale, so it stays out of the
    // sale sums and the grand total.
    ok(client, EXTCMD_POS_MONEY_OPERATION, simbodies::moneyOperation(1, QStringLiteral("1000.00")));

    // 2 x 100.00 - 10.00 = 190.00 (VAT 18%: 28.98) and 0.5 x 33.33 = 16.665 -> 16.67;
    // 300.00 in cash, 93.33 change.
    Payments cash300;
    cash300.cash = QStringLiteral("300.00");
    CReceipt first(10, 7);
    // Each item lists price, quantity, discount, price after discount and tax type. The price
    // after discount stays at its default of -1.00 here, so the item totals must follow from the
    // other values.
    first.parseAnswer(
        ok(client, EXTCMD_POS_RECEIPT,
           simbodies::receipt(
               1, {{"100.00", "2", "-10.00", "-1.00", 1}, {"33.33", "0.5", "0.00", "-1.00", 4}},
               cash300)));
    QCOMPARE(first.m_fiscalDocNumber, 3);
    QCOMPARE(first.m_shiftNumber, qint16(1));
    QCOMPARE(first.m_receiptNumber, 1);
    QCOMPARE(first.m_total.toString(), QStringLiteral("206.67"));
    QCOMPARE(first.m_items.size(), 2);
    QCOMPARE(first.m_items[0]->m_itemTotal.toString(), QStringLiteral("190.00"));
    // The tax is contained in the total: 190.00 x 18 / 118 = 28.98.
    QCOMPARE(first.m_items[0]->m_tax.toString(), QStringLiteral("28.98"));
    QCOMPARE(first.m_items[1]->m_itemTotal.toString(), QStringLiteral("16.67"));
    QCOMPARE(first.m_tax->m_nds18.toString(), QStringLiteral("28.98"));
    QCOMPARE(first.m_tax->m_ndsNo.toString(), QStringLiteral("16.67"));

    // Prices after discount given by the tool: 2 x 9.67 + 1 x 9.66 = 29.00 (VAT 10%);
    // 20.00 electronically and 9.00 in cash.
    Payments mixed;
    mixed.cash = QStringLiteral("9.00");
    mixed.nonCash = QStringLiteral("20.00");
    CReceipt second(10, 7);
    // The discounts agree with the given prices: 2 x 10.00 - 0.66 = 19.34 = 2 x 9.67, and 10.00 -
    // 0.34 = 9.66.
    second.parseAnswer(ok(
        client, EXTCMD_POS_RECEIPT,
        simbodies::receipt(
            1, {{"10.00", "2", "-0.66", "9.67", 2}, {"10.00", "1", "-0.34", "9.66", 2}}, mixed)));
    QCOMPARE(second.m_fiscalDocNumber, 4);
    QCOMPARE(second.m_receiptNumber, 2);
    QCOMPARE(second.m_total.toString(), QStringLiteral("29.00"));
    // 29.00 x 10 / 110 = 2.636, rounded to 2.64. Rounding by item gives the same: 1.76 + 0.88.
    QCOMPARE(second.m_tax->m_nds10.toString(), QStringLiteral("2.64"));

    // Return of income: 100.00 - 5.00 = 95.00 paid back in cash.
    Payments cash95;
    cash95.cash = QStringLiteral("95.00");
    CReceipt refund(10, 7);
    refund.parseAnswer(ok(client, EXTCMD_POS_RECEIPT,
                          simbodies::receipt(2, {{"100.00", "1", "-5.00", "-1.00", 1}}, cash95)));
    QCOMPARE(refund.m_fiscalDocNumber, 5);
    QCOMPARE(refund.m_receiptNumber, 3);
    QCOMPARE(refund.m_total.toString(), QStringLiteral("95.00"));

    ok(client, EXTCMD_POS_MONEY_OPERATION, simbodies::moneyOperation(2, QStringLiteral("500.00")));
    QVERIFY(!QTest::currentTestFailed());

    CKktCounters counters(10, 7);
    counters.parseAnswer(ok(client, EXTCMD_POS_GET_KKT_COUNTERS));
    // 206.67 + 9.00: the first receipt counts with its total, not with the 300.00 handed over, as
    // the change went back.
    QCOMPARE(counters.m_shiftSumCashSale.toString(), QStringLiteral("215.67"));
    QCOMPARE(counters.m_shiftSumCashlessSale.toString(), QStringLiteral("20.00"));
    // 1000.00 put in + 215.67 sales - 95.00 refund - 500.00 taken out = 620.67.
    QCOMPARE(counters.m_cashDrawerSumCash.toString(), QStringLiteral("620.67"));
    // 215.67 in cash + 20.00 electronically. The refund of 95.00 is not subtracted from the grand
    // total; it has sums of its own.
    QCOMPARE(counters.m_cumulativeTotal.toString(), QStringLiteral("235.67"));
    QCOMPARE(counters.m_cumulativeTotalCash.toString(), QStringLiteral("215.67"));
    QCOMPARE(counters.m_cumulativeTotalCashless.toString(), QStringLiteral("20.00"));
    QCOMPARE(counters.m_shiftSumCashReturn.toString(), QStringLiteral("95.00"));
    QCOMPARE(counters.m_shiftSumCashlessReturn.toString(), QStringLiteral("0.00"));
    // The drawer as it was at the opening, before the 1000.00 came in.
    QCOMPARE(counters.m_shiftStartCashDrawerSumCash.toString(), QStringLiteral("0.00"));
    QCOMPARE(counters.m_shiftIncomeCount, 1);
    QCOMPARE(counters.m_shiftIncomeSumCash.toString(), QStringLiteral("1000.00"));
    QCOMPARE(counters.m_shiftOutcomeCount, 1);
    QCOMPARE(counters.m_shiftOutcomeSumCash.toString(), QStringLiteral("500.00"));
    // The receipt paid both ways counts once as cash and once as cashless, so these two counts add
    // up to 3 for 2 sale receipts.
    QCOMPARE(counters.m_shiftCashCountSale, 2);
    QCOMPARE(counters.m_shiftCashlessCountSale, 1);
    QCOMPARE(counters.m_shiftCashCountReturn, 1);
    QCOMPARE(counters.m_shiftCashlessCountReturn, 0);
    QCOMPARE(counters.m_shiftReceiptCountSale, 2);
    QCOMPARE(counters.m_shiftReceiptCountReturn, 1);

    ok(client, EXTCMD_POS_SX_REPORT, simbodies::xReport());

    CSettlementReport settlement;
    settlement.fromString(ok(client, EXTCMD_POS_SETTLEMENT_REPORT, simbodies::settlementReport()));
    QCOMPARE(settlement.m_fiscalDocNumber, 6u);
    // Documents 1 to 6, the settlement report itself included: with a delay of an hour none has
    // left the queue yet.
    QCOMPARE(settlement.m_ofdQueueLegth, quint16(6));
    QCOMPARE(settlement.m_ofdFirstQueueDocNumber, 1u);

    CShiftClose close(true);
    close.fromString(ok(client, EXTCMD_POS_SHIFTCLOSE_Z_REPORT, simbodies::shiftClose(true)));
    QCOMPARE(close.m_fiscalDocNumber, 7u);
    QCOMPARE(close.m_shiftNumber, quint16(1));
    // The refund counts as a receipt too.
    QCOMPARE(close.m_receiptsCount, 3u);
    // One less than the document number 7, because the registration came before the shift.
    QCOMPARE(close.m_fiscalDocCount, 6u); // opening, three receipts, settlement, closing
    QCOMPARE(close.m_ofdQueueLegth, quint16(7));

    ok(client, EXTCMD_POS_GETDOCUMENT, simbodies::documentNumber(3));
    ZebArmResponse refused;
    // exchange() returns true for a refusal as well, since an answer did come; the refusal shows
    // in m_result. Number 8 is refused because 7 is the last document issued.
    QVERIFY(client.exchange(EXTCMD_POS_GETDOCUMENT, simbodies::documentNumber(8), &refused));
    QVERIFY(refused.m_result != 0);
    QVERIFY(client.exchange(EXTCMD_POS_OFDCONFIRMATION, simbodies::ofdConfirmation(3), &refused));
    QVERIFY(refused.m_result != 0); // still in the OFD queue

    // Two hours later by the KKT clock the OFD has confirmed everything.
    CSetDateTime later;
    // Moving the register's clock by 7200 seconds passes the delay of 3600 without any waiting in
    // the test.
    later.m_dateTime = QDateTime::currentDateTime().addSecs(2 * 3600);
    ok(client, EXTCMD_POS_SETDATETIME, later.toByteArray());
    COFDConfirmation confirmation;
    confirmation.fromString(ok(client, EXTCMD_POS_OFDCONFIRMATION, simbodies::ofdConfirmation(3)));
    QVERIFY(!confirmation.m_ofdConfirmation.isEmpty());
    QCOMPARE(confirmation.m_ofdInn, QStringLiteral("7704211201"));
    QVERIFY(confirmation.m_ofdConfirmationDateTime.isValid());

    CGetStatus status;
    status.fromString(ok(client, EXTCMD_POS_GETSTATUS));
    // Life phase 3 is the fiscal mode, and shift state 0 is a closed shift.
    QCOMPARE(status.m_fnStatus->m_lifePhase, qint8(3));
    QCOMPARE(status.m_fnStatus->m_shiftState, qint8(0));
    QCOMPARE(status.m_fnStatus->m_lastDocNumber, 7u);
    QCOMPARE(status.m_ofdStatus->m_queueLength, quint16(0));

    // The next shift starts from the drawer and the grand total of this one.
    ok(client, EXTCMD_POS_SHIFTOPEN, simbodies::shiftOpen());
    counters.parseAnswer(ok(client, EXTCMD_POS_GET_KKT_COUNTERS));
    QCOMPARE(counters.m_shiftStartCashDrawerSumCash.toString(), QStringLiteral("620.67"));
    QCOMPARE(counters.m_shiftStartCumulativeTotal.toString(), QStringLiteral("235.67"));
    QCOMPARE(counters.m_shiftSumCashSale.toString(), QStringLiteral("0.00"));
    QCOMPARE(counters.m_shiftReceiptCountSale, 0);
    QCOMPARE(counters.m_cumulativeTotal.toString(), QStringLiteral("235.67"));
}

// A second process on the same state file must carry on exactly where the first one ended: same
// open shift, next numbers, running sums.
void KktSimDayTest::stateSurvivesRestart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString statePath = dir.filePath(QStringLiteral("kkt.json"));
    // Both starts get --registered. On the second one it must leave the kept state alone, which
    // the last document number 3 below confirms.
    const QStringList arguments
        = {QStringLiteral("--state"), statePath, QStringLiteral("--registered")};
    Payments cash;
    cash.cash = QStringLiteral("50.00");
    const QByteArray sale = simbodies::receipt(1, {{"50.00", "1"}}, cash);
    {
        // The inner block ends the first process object and its client before the file is read and
        // given to the second process.
        KktSimProcess sim(arguments);
        QVERIFY2(sim.start(), qPrintable(sim.errorText()));
        SimClient client;
        QVERIFY(client.connectTo(sim.host(), sim.port()));
        ok(client, EXTCMD_POS_SHIFTOPEN, simbodies::shiftOpen());
        ok(client, EXTCMD_POS_RECEIPT, sale);
        QVERIFY(!QTest::currentTestFailed());
    }
    QFile file(statePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(QJsonDocument::fromJson(file.readAll()).isObject());

    KktSimProcess sim(arguments);
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    SimClient client;
    QVERIFY(client.connectTo(sim.host(), sim.port()));
    CGetStatus status;
    status.fromString(ok(client, EXTCMD_POS_GETSTATUS));
    QCOMPARE(status.m_fnStatus->m_shiftState, qint8(1));
    QCOMPARE(status.m_fnStatus->m_lastDocNumber, 3u); // registration, opening, receipt

    ZebArmResponse refused;
    // The refusal is further proof that the shift opened by the first process is still open.
    QVERIFY(client.exchange(EXTCMD_POS_SHIFTOPEN, simbodies::shiftOpen(), &refused));
    QVERIFY(refused.m_result != 0);

    CReceipt next(10, 7);
    next.parseAnswer(ok(client, EXTCMD_POS_RECEIPT, sale));
    QCOMPARE(next.m_fiscalDocNumber, 4);
    QCOMPARE(next.m_receiptNumber, 2);
    CKktCounters counters(10, 7);
    counters.parseAnswer(ok(client, EXTCMD_POS_GET_KKT_COUNTERS));
    // 50.00 from before the restart and 50.00 from after it.
    QCOMPARE(counters.m_shiftSumCashSale.toString(), QStringLiteral("100.00"));
    QCOMPARE(counters.m_shiftReceiptCountSale, 2);
}

void KktSimDayTest::unusableStateFileRefused_data()
{
    QTest::addColumn<QByteArray>("state");
    QTest::newRow("not JSON") << QByteArray("{ not json");
    // This row and the next two are well-formed JSON, so it is the value that must be refused.
    // 22142700000 is above 4294967295, and cut to 32 bits it would silently become 667863520.
    QTest::newRow("fiscal sign past 32 bits")
        << QByteArray(R"({"version": 1, "documents": [{"number": 1, "fiscalSign": 22142700000}]})");
    QTest::newRow("negative document number")
        << QByteArray(R"({"version": 1, "documents": [{"number": -1}]})");
    QTest::newRow("registration's document number not whole")
        << QByteArray(R"({"version": 1, "registrations": [{"fiscalDocNumber": 1.5}]})");
}

void KktSimDayTest::unusableStateFileRefused()
{
    QFETCH(QByteArray, state);
    QTemporaryDir dir;
    const QString statePath = dir.filePath(QStringLiteral("kkt.json"));
    QFile file(statePath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(state);
    // Closing flushes the bytes, so the process started next reads the whole text, and it lets the
    // same QFile be opened again for the final comparison.
    file.close();

    KktSimProcess sim({QStringLiteral("--state"), statePath});
    QVERIFY(!sim.start());
    // Exit code 2 together with the path in the error output marks a state file that was refused.
    QCOMPARE(sim.exitCode(), 2);
    QVERIFY2(sim.errorOutput().contains(statePath), qPrintable(sim.errorOutput()));
    // The broken file is left for the user to look at.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), state);
}

// A receipt that cannot be saved must be refused and leave no trace in memory either: the sums
// stay at zero, and the repeated receipt gets the numbers the failed one would have had.
void KktSimDayTest::unsavedChangeIsUndone()
{
    QTemporaryDir dir;
    const QString statePath = dir.filePath(QStringLiteral("kkt.json"));
    KktSimProcess sim({QStringLiteral("--state"), statePath, QStringLiteral("--registered")});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    SimClient client;
    QVERIFY(client.connectTo(sim.host(), sim.port()));
    ok(client, EXTCMD_POS_SHIFTOPEN, simbodies::shiftOpen());

    // A directory in the file's place makes the next save fail.
    QVERIFY(QFile::remove(statePath));
    QVERIFY(QDir().mkdir(statePath));
    Payments cash;
    cash.cash = QStringLiteral("20.00");
    const QByteArray sale = simbodies::receipt(1, {{"20.00", "1"}}, cash);
    ZebArmResponse response;
    QVERIFY(client.exchange(EXTCMD_POS_RECEIPT, sale, &response));
    QVERIFY(response.m_result != 0);
    QCOMPARE(response.m_errorCode, 80);

    // Frees the path for the next save. rmdir() takes only an empty directory, so the failed save
    // must not have left anything inside.
    QVERIFY(QDir().rmdir(statePath));
    CKktCounters counters(10, 7);
    counters.parseAnswer(ok(client, EXTCMD_POS_GET_KKT_COUNTERS));
    QCOMPARE(counters.m_shiftSumCashSale.toString(), QStringLiteral("0.00"));
    CReceipt receipt(10, 7);
    receipt.parseAnswer(ok(client, EXTCMD_POS_RECEIPT, sale));
    // Registration 1, opening 2, so the repeated receipt is 3. Had the failed attempt been kept,
    // it would be 4.
    QCOMPARE(receipt.m_fiscalDocNumber, 3);
    QCOMPARE(receipt.m_receiptNumber, 1);
    QVERIFY(QFile::exists(statePath));
}

void KktSimDayTest::killedRegisterKeepsWhatItAnswered_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("right after a receipt") << false;
    // A change of the documents alone.
    QTest::newRow("right after the OFD confirmed every document") << true;
}

// A killed process gets no chance to write on its way out, so whatever the second register knows
// must have been in the file when the answers were sent.
void KktSimDayTest::killedRegisterKeepsWhatItAnswered()
{
    QFETCH(bool, confirmed);
    QTemporaryDir dir;
    const QString statePath = dir.filePath(QStringLiteral("kkt.json"));
    // The OFD of the restarted register confirms nothing: what is confirmed was kept.
    const QStringList restarted = {QStringLiteral("--state"), statePath,
                                   QStringLiteral("--ofd-delay"), QStringLiteral("999999999")};
    // Declared outside the block, as the process is waited for after the client is gone.
    QProcess killed;
    {
        SimClient client;
        // The confirmed row starts without --ofd-delay, so that moving the clock by two hours
        // makes the documents due. The other row takes the huge delay from the start and keeps all
        // three in the queue.
        startKillable(killed,
                      confirmed ? QStringList {QStringLiteral("--state"), statePath,
                                               QStringLiteral("--registered")}
                                : restarted + QStringList {QStringLiteral("--registered")},
                      client);
        QVERIFY(!QTest::currentTestFailed());
        ok(client, EXTCMD_POS_SHIFTOPEN, simbodies::shiftOpen());
        ok(client, EXTCMD_POS_RECEIPT, fiftyRoubleSale());
        if (confirmed) {
            // Two hours on, the next request finds every document due.
            CSetDateTime later;
            later.m_dateTime = QDateTime::currentDateTime().addSecs(2 * 3600);
            ok(client, EXTCMD_POS_SETDATETIME, later.toByteArray());
            CGetStatus status;
            status.fromString(ok(client, EXTCMD_POS_GETSTATUS));
            QCOMPARE(status.m_ofdStatus->m_queueLength, quint16(0));
        }
        QVERIFY(!QTest::currentTestFailed());
        killed.kill();
    }
    // The second register may start on the file only once the first is really gone.
    QVERIFY(killed.waitForFinished());

    KktSimProcess sim(restarted);
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    SimClient client;
    QVERIFY(client.connectTo(sim.host(), sim.port()));
    CGetStatus status;
    status.fromString(ok(client, EXTCMD_POS_GETSTATUS));
    QCOMPARE(status.m_fnStatus->m_lastDocNumber, 3u); // registration, opening, receipt
    QCOMPARE(status.m_fnStatus->m_shiftState, qint8(1));
    QCOMPARE(status.m_ofdStatus->m_queueLength, quint16(confirmed ? 0 : 3));
    ZebArmResponse answer;
    QVERIFY(client.exchange(EXTCMD_POS_OFDCONFIRMATION, simbodies::ofdConfirmation(3), &answer));
    // The confirmation of document 3 is available just in the row where it had been received
    // before the kill.
    QCOMPARE(answer.m_result == 0, confirmed);
    CKktCounters counters(10, 7);
    counters.parseAnswer(ok(client, EXTCMD_POS_GET_KKT_COUNTERS));
    QCOMPARE(counters.m_shiftSumCashSale.toString(), QStringLiteral("50.00"));

    // The next receipt follows the kept one and joins the queue behind what is in it.
    CReceipt next(10, 7);
    next.parseAnswer(ok(client, EXTCMD_POS_RECEIPT, fiftyRoubleSale()));
    QCOMPARE(next.m_fiscalDocNumber, 4);
    QCOMPARE(next.m_receiptNumber, 2);
    status.fromString(ok(client, EXTCMD_POS_GETSTATUS));
    // The new receipt adds one: 0 + 1 with document 4 in front, or 3 + 1 with document 1 still in
    // front.
    QCOMPARE(status.m_ofdStatus->m_queueLength, quint16(confirmed ? 1 : 4));
    QCOMPARE(status.m_ofdStatus->m_firstQueueDocNumber, confirmed ? 4u : 1u);
}

// The file is read while the register is still running, right after each answer, so a change must
// be on disk before its answer goes out.
void KktSimDayTest::stateFileFollowsEveryAnswer()
{
    QTemporaryDir dir;
    const QString statePath = dir.filePath(QStringLiteral("kkt.json"));
    // Confirmations wait for an hour of KKT time.
    KktSimProcess sim({QStringLiteral("--state"), statePath, QStringLiteral("--registered"),
                       QStringLiteral("--ofd-delay"), QStringLiteral("3600")});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    SimClient client;
    QVERIFY(client.connectTo(sim.host(), sim.port()));
    const auto documents
        = [&] { return readState(statePath).value(QStringLiteral("documents")).toArray(); };

    ok(client, EXTCMD_POS_SHIFTOPEN, simbodies::shiftOpen());
    // The registration made by --registered and the shift opening.
    QCOMPARE(documents().size(), 2);
    QCOMPARE(readState(statePath).value(QStringLiteral("shiftOpen")), QJsonValue(true));

    // A long text, then a short one: the file shrinks its head and stays one document.
    CCustomerDisplay display;
    // A Cyrillic letter takes two bytes in UTF-8, so the text is 800 bytes long there, while
    // size() counts 400 characters.
    display.m_displayText = QString(400, QChar(0x416));
    ok(client, EXTCMD_POS_CUSTOMERDISPLAY_TEXT, display.toByteArray());
    QCOMPARE(readState(statePath).value(QStringLiteral("displayText")).toString().size(), 400);
    display.m_displayText = QStringLiteral("Итого 50.00");
    ok(client, EXTCMD_POS_CUSTOMERDISPLAY_TEXT, display.toByteArray());
    // Leftover bytes of the longer text would break the JSON, and readState() would then give an
    // empty object without this value.
    QCOMPARE(readState(statePath).value(QStringLiteral("displayText")),
             QJsonValue(QStringLiteral("Итого 50.00")));

    ok(client, EXTCMD_POS_RECEIPT, fiftyRoubleSale());
    QJsonArray archive = documents();
    QCOMPARE(archive.size(), 3);
    QJsonObject receipt = archive.last().toObject();
    QCOMPARE(receipt.value(QStringLiteral("type")), QJsonValue(QStringLiteral("receipt")));
    QCOMPARE(receipt.value(QStringLiteral("number")), QJsonValue(3));
    // The amount is kept as text in ten-thousandths of a rouble: 50.00 x 10000 = 500000.
    QCOMPARE(receipt.value(QStringLiteral("amount")), QJsonValue(QStringLiteral("500000")));
    QCOMPARE(receipt.value(QStringLiteral("confirmed")), QJsonValue(false));

    // Two hours on, the OFD confirms all three in their places.
    CSetDateTime later;
    later.m_dateTime = QDateTime::currentDateTime().addSecs(2 * 3600);
    ok(client, EXTCMD_POS_SETDATETIME, later.toByteArray());
    ok(client, EXTCMD_POS_GETSTATUS);
    archive = documents();
    QCOMPARE(archive.size(), 3);
    const QRegularExpression sign(QStringLiteral("^[0-9A-F]{8}$"));
    // Confirming must change the documents in place: the order and the numbers 1 to 3 stay, and
    // each gains a sign of eight hexadecimal digits.
    for (int i = 0; i < archive.size(); ++i) {
        const QJsonObject document = archive.at(i).toObject();
        QCOMPARE(document.value(QStringLiteral("number")), QJsonValue(i + 1));
        QCOMPARE(document.value(QStringLiteral("confirmed")), QJsonValue(true));
        QVERIFY(sign.match(document.value(QStringLiteral("ofdSign")).toString()).hasMatch());
    }

    // Someone else overwrote the running register's file: the next change writes it whole.
    {
        QFile file(statePath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // "{}" is valid JSON without any documents, so writing just the new receipt would lose the
        // first three.
        QVERIFY(file.write("{}") == 2);
    }
    ok(client, EXTCMD_POS_RECEIPT, fiftyRoubleSale());
    archive = documents();
    // The three documents from before the overwriting and the new receipt.
    QCOMPARE(archive.size(), 4);
    QCOMPARE(archive.first().toObject().value(QStringLiteral("type")),
             QJsonValue(QStringLiteral("registration")));
    QCOMPARE(archive.last().toObject().value(QStringLiteral("number")), QJsonValue(4));
    QCOMPARE(readState(statePath).value(QStringLiteral("shiftReceipts")), QJsonValue(2));
}

void KktSimDayTest::damagedTailRefused_data()
{
    // Bytes to drop from the end of the file; -1 drops everything from the receipt's type key on.
    // The added bytes are then appended.
    QTest::addColumn<int>("cut");
    QTest::addColumn<QByteArray>("added");
    QTest::newRow("last bytes gone") << 2 << QByteArray();
    QTest::newRow("cut inside the last document") << -1 << QByteArray();
    QTest::newRow("stray bytes after the end") << 0 << QByteArray(",\"");
}

void KktSimDayTest::damagedTailRefused()
{
    QFETCH(int, cut);
    QFETCH(QByteArray, added);
    QTemporaryDir dir;
    const QString statePath = dir.filePath(QStringLiteral("kkt.json"));
    const QStringList arguments = {QStringLiteral("--state"), statePath};
    {
        KktSimProcess sim(arguments + QStringList {QStringLiteral("--registered")});
        QVERIFY2(sim.start(), qPrintable(sim.errorText()));
        SimClient client;
        QVERIFY(client.connectTo(sim.host(), sim.port()));
        ok(client, EXTCMD_POS_SHIFTOPEN, simbodies::shiftOpen());
        ok(client, EXTCMD_POS_RECEIPT, fiftyRoubleSale());
        QVERIFY(!QTest::currentTestFailed());
    }
    QFile file(statePath);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray state = file.readAll();
    const int receipt = state.indexOf("\"type\":\"receipt\"");
    // indexOf() gives -1 when the key is absent, and the cut computed from that would empty the
    // whole text.
    QVERIFY(receipt > 0);
    // With 1000 bytes and the key at 900, -1 drops 100 bytes, and the text ends inside the object
    // of the last document.
    state.chop(cut >= 0 ? cut : state.size() - receipt);
    state += added;
    // readAll() left the position at the end; shrinking the file to nothing also moves it back to
    // 0, so the write starts at the beginning.
    QVERIFY(file.resize(0));
    QVERIFY(file.write(state) == state.size());
    file.close();

    KktSimProcess sim(arguments);
    QVERIFY(!sim.start());
    QCOMPARE(sim.exitCode(), 2);
    QVERIFY2(sim.errorOutput().contains(statePath), qPrintable(sim.errorOutput()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A refused file must stay byte for byte as it was found.
    QCOMPARE(file.readAll(), state);
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(KktSimDayTest)
#include "tst_kktsimday.moc"
