#include "kktsimprocess.h"
#include "simbodies.h"
#include "simclient.h"

#include "cgetstatus.h"
#include "ckktcounters.h"
#include "commandcodes.h"
#include "zebarmresponse.h"

#include <QtTest>

using namespace ofdfnarm;
using simbodies::Item;
using simbodies::Payments;

namespace {

// The register a refusal is tried on.
enum Setup { Fresh, Registered, ShiftOpen, DrawerWith100, DrawerNearlyFull, FnClosed };

// Nine hundred trillion roubles: twice that is past what 64-bit ten-thousandths hold.
const QString kHuge = QStringLiteral("900000000000000.00");

struct Step
{
    quint32 command;
    QByteArray body;
};

Payments cash(const QString &sum)
{
    Payments payments;
    payments.cash = sum;
    return payments;
}

QList<Step> setupSteps(int setup)
{
    QList<Step> steps;
    if (setup == Fresh)
        return steps;
    steps.append({EXTCMD_POS_REGISTRATION, simbodies::registration(0)});
    if (setup == FnClosed) {
        steps.append({EXTCMD_POS_FNCLOSE, simbodies::fnClose()});
        return steps;
    }
    if (setup == Registered)
        return steps;
    steps.append({EXTCMD_POS_SHIFTOPEN, simbodies::shiftOpen()});
    if (setup == DrawerWith100)
        steps.append(
            {EXTCMD_POS_MONEY_OPERATION, simbodies::moneyOperation(1, QStringLiteral("100.00"))});
    if (setup == DrawerNearlyFull)
        steps.append({EXTCMD_POS_MONEY_OPERATION, simbodies::moneyOperation(1, kHuge)});
    return steps;
}

} // namespace

Q_DECLARE_METATYPE(Setup)

// What a register refuses, and that a refusal changes nothing.
class KktSimRefusalsTest : public QObject
{
    Q_OBJECT

private slots:
    void refused_data();
    void refused();
};

void KktSimRefusalsTest::refused_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<quint32>("command");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("errorCode");

    const QByteArray sale = simbodies::receipt(1, {{"10.00", "1"}}, cash("10.00"));
    QTest::newRow("receipt with the shift closed")
        << Registered << quint32(EXTCMD_POS_RECEIPT) << sale << 20;
    QTest::newRow("receipt before registration")
        << Fresh << quint32(EXTCMD_POS_RECEIPT) << sale << 10;
    QTest::newRow("receipt after the FN is closed")
        << FnClosed << quint32(EXTCMD_POS_RECEIPT) << sale << 12;
    QTest::newRow("settlement report after the FN is closed")
        << FnClosed << quint32(EXTCMD_POS_SETTLEMENT_REPORT) << simbodies::settlementReport() << 12;
    QTest::newRow("receipt without items") << ShiftOpen << quint32(EXTCMD_POS_RECEIPT)
                                           << simbodies::receipt(1, {}, cash("10.00")) << 30;
    QTest::newRow("payment short of the total")
        << ShiftOpen << quint32(EXTCMD_POS_RECEIPT)
        << simbodies::receipt(1, {{"10.00", "2", "-1.00"}}, cash("18.99")) << 32;
    Payments tooMuchCard;
    tooMuchCard.nonCash = QStringLiteral("25.00");
    QTest::newRow("electronic payment above the total")
        << ShiftOpen << quint32(EXTCMD_POS_RECEIPT)
        << simbodies::receipt(1, {{"10.00", "2"}}, tooMuchCard) << 33;
    QTest::newRow("discount above the item's price")
        << ShiftOpen << quint32(EXTCMD_POS_RECEIPT)
        << simbodies::receipt(1, {{"10.00", "1", "-10.01"}}, cash("10.00")) << 31;
    QTest::newRow("zero quantity") << ShiftOpen << quint32(EXTCMD_POS_RECEIPT)
                                   << simbodies::receipt(1, {{"10.00", "0"}}, cash("10.00")) << 31;
    QTest::newRow("receipt type 5") << ShiftOpen << quint32(EXTCMD_POS_RECEIPT)
                                    << simbodies::receipt(5, {{"10.00", "1"}}, cash("10.00")) << 34;
    QTest::newRow("cash return above the drawer")
        << DrawerWith100 << quint32(EXTCMD_POS_RECEIPT)
        << simbodies::receipt(2, {{"100.01", "1"}}, cash("100.01")) << 42;
    QTest::newRow("correction with the shift closed")
        << Registered << quint32(EXTCMD_POS_CORRECTION) << simbodies::correction(1, cash("5.00"))
        << 20;
    QTest::newRow("correction of kind 2") << ShiftOpen << quint32(EXTCMD_POS_CORRECTION)
                                          << simbodies::correction(2, cash("5.00")) << 35;
    QTest::newRow("correction of nothing") << ShiftOpen << quint32(EXTCMD_POS_CORRECTION)
                                           << simbodies::correction(1, cash("0.00")) << 36;
    QTest::newRow("cash in with the shift closed")
        << Registered << quint32(EXTCMD_POS_MONEY_OPERATION)
        << simbodies::moneyOperation(1, QStringLiteral("5.00")) << 20;
    QTest::newRow("cash out above the drawer")
        << DrawerWith100 << quint32(EXTCMD_POS_MONEY_OPERATION)
        << simbodies::moneyOperation(2, QStringLiteral("100.01")) << 42;
    QTest::newRow("cash operation of kind 3")
        << ShiftOpen << quint32(EXTCMD_POS_MONEY_OPERATION)
        << simbodies::moneyOperation(3, QStringLiteral("1.00")) << 40;
    // Sums past the 64-bit counters: an error answer, and kktsim goes on as it was.
    QTest::newRow("second cash in past 64 bits")
        << DrawerNearlyFull << quint32(EXTCMD_POS_MONEY_OPERATION)
        << simbodies::moneyOperation(1, kHuge) << 37;
    QTest::newRow("receipt of two items past 64 bits")
        << ShiftOpen << quint32(EXTCMD_POS_RECEIPT)
        << simbodies::receipt(1, {{kHuge, "1"}, {kHuge, "1"}}, cash(kHuge)) << 37;
    QTest::newRow("item total past 64 bits")
        << ShiftOpen << quint32(EXTCMD_POS_RECEIPT)
        << simbodies::receipt(1, {{kHuge, "100"}}, cash(kHuge)) << 37;
    Payments hugeTwice;
    hugeTwice.cash = kHuge;
    hugeTwice.nonCash = kHuge;
    QTest::newRow("correction payments past 64 bits")
        << ShiftOpen << quint32(EXTCMD_POS_CORRECTION) << simbodies::correction(1, hugeTwice, kHuge)
        << 37;
    QTest::newRow("opening an open shift")
        << ShiftOpen << quint32(EXTCMD_POS_SHIFTOPEN) << simbodies::shiftOpen() << 21;
    QTest::newRow("closing a closed shift")
        << Registered << quint32(EXTCMD_POS_SHIFTCLOSE) << simbodies::shiftClose(false) << 20;
    QTest::newRow("opening a shift before registration")
        << Fresh << quint32(EXTCMD_POS_SHIFTOPEN) << simbodies::shiftOpen() << 10;
    QTest::newRow("registering twice")
        << Registered << quint32(EXTCMD_POS_REGISTRATION) << simbodies::registration(0) << 11;
    QTest::newRow("re-registration without a registration")
        << Fresh << quint32(EXTCMD_POS_REGISTRATION) << simbodies::registration(2) << 10;
    QTest::newRow("re-registration with the shift open")
        << ShiftOpen << quint32(EXTCMD_POS_REGISTRATION) << simbodies::registration(3) << 21;
    QTest::newRow("re-registration reason 5")
        << Registered << quint32(EXTCMD_POS_REGISTRATION) << simbodies::registration(5) << 54;
    QTest::newRow("closing the FN with the shift open")
        << ShiftOpen << quint32(EXTCMD_POS_FNCLOSE) << simbodies::fnClose() << 21;
    QTest::newRow("registration report of an unknown number")
        << Registered << quint32(EXTCMD_POS_GET_REGISTRATION_INFO)
        << simbodies::registrationReport(2) << 53;
    QTest::newRow("document of an unknown number")
        << Registered << quint32(EXTCMD_POS_GETDOCUMENT) << simbodies::documentNumber(2) << 50;
    QTest::newRow("OFD confirmation of an unknown number")
        << Registered << quint32(EXTCMD_POS_OFDCONFIRMATION) << simbodies::ofdConfirmation(9) << 50;
    QTest::newRow("reprint without a document")
        << Fresh << quint32(EXTCMD_POS_REPRINT) << QByteArray() << 52;
    QTest::newRow("settings of kind 13")
        << Fresh << quint32(EXTCMD_POS_GET_SETTINGS) << simbodies::settingsRequest(13) << 61;
    QTest::newRow("body of another message")
        << ShiftOpen << quint32(EXTCMD_POS_SHIFTCLOSE) << simbodies::shiftOpen() << 3;
    for (const quint32 code : {0u, 44u, 900u, 3u, 54u, 600u})
        QTest::newRow(qPrintable(QStringLiteral("command %1").arg(code)))
            << Fresh << code << QByteArray() << 1;
}

void KktSimRefusalsTest::refused()
{
    QFETCH(Setup, setup);
    QFETCH(quint32, command);
    QFETCH(QByteArray, body);
    QFETCH(int, errorCode);

    KktSimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    SimClient client;
    QVERIFY(client.connectTo(sim.host(), sim.port()));
    ZebArmResponse response;
    for (const Step &step : setupSteps(setup)) {
        QVERIFY(client.exchange(step.command, step.body, &response));
        QCOMPARE(response.m_result, 0);
    }
    CKktCounters before(10, 7);
    QVERIFY(client.exchange(EXTCMD_POS_GET_KKT_COUNTERS, {}, &response));
    before.parseAnswer(response.m_responseData);
    CGetStatus statusBefore;
    QVERIFY(client.exchange(EXTCMD_POS_GETSTATUS, {}, &response));
    statusBefore.fromString(response.m_responseData);

    QVERIFY(client.exchange(command, body, &response));
    QVERIFY(response.m_result != 0);
    QCOMPARE(response.m_errorCode, errorCode);
    QCOMPARE(response.commandCode(), command + 1);
    QVERIFY(response.m_errorCategory != 0);
    QVERIFY(!response.m_errorSource.isEmpty());
    QVERIFY(!response.m_errorDescription.isEmpty());
    QVERIFY(sim.waitForLine(
        QStringLiteral("%1 result=1 error=%2").arg(commandName(command)).arg(errorCode)));

    QVERIFY(client.exchange(EXTCMD_POS_GET_KKT_COUNTERS, {}, &response));
    QCOMPARE(QString::fromUtf8(before.toDomByteArray()), response.m_responseData);
    CGetStatus statusAfter;
    QVERIFY(client.exchange(EXTCMD_POS_GETSTATUS, {}, &response));
    statusAfter.fromString(response.m_responseData);
    QCOMPARE(statusAfter.m_fnStatus->m_lastDocNumber, statusBefore.m_fnStatus->m_lastDocNumber);
    QCOMPARE(statusAfter.m_fnStatus->m_shiftState, statusBefore.m_fnStatus->m_shiftState);
    QCOMPARE(statusAfter.m_fnStatus->m_lifePhase, statusBefore.m_fnStatus->m_lifePhase);
}

QTEST_GUILESS_MAIN(KktSimRefusalsTest)
#include "tst_kktsimrefusals.moc"
