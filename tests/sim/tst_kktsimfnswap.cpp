/*
 * Brings a register to a chosen point, stops it, runs kktsim with --swap-fn on its state file and
 * checks what a register started on that file then accepts. The state file is what links these
 * processes, and init() gives each test run a new directory for it. The order is prepare(), then
 * swap() where the case needs it, then a fresh KktSimProcess. The refusal tests take their cases
 * from tables and compare the file's contents before and after.
 */
#include "kktsimprocess.h"
#include "simbodies.h"
#include "simclient.h"

#include "cgetstatus.h"
#include "commandcodes.h"
#include "cregistration.h"
#include "zebarmresponse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace ofdfnarm;

namespace {

// Differs from 9999078900012345, the number the register has before the swap.
const QString kNewFn = QStringLiteral("9999078900054321");

// The register before the swap is tried.
enum Setup { Fiscal, FnClosed, FnClosedUnsent };

// Outcome of one --swap-fn run. The exit code stays -1 when the process did not finish in time or
// crashed, so it cannot be taken for a real one.
struct Swap
{
    int exitCode = -1;
    QString errorLine;
};

} // namespace

// Lets QVariant hold a Setup, which addColumn() and QFETCH need. The macro has to stand outside
// the namespace.
Q_DECLARE_METATYPE(Setup)

// Replacing a closed FN in a stopped kktsim, and the re-registration the new FN takes.
class KktSimFnSwapTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void replacedAndReRegistered();
    void swapRefused_data();
    void swapRefused();
    void reRegistrationRefused_data();
    void reRegistrationRefused();

private:
    QString statePath() const { return m_dir->filePath(QStringLiteral("kkt.json")); }
    QJsonObject state() const;
    Swap swap(const QString &factoryNumber);
    // Brings a register with its state file to the setup, then stops it.
    void prepare(Setup setup);
    QString ok(SimClient &client, quint32 command, const QByteArray &body = QByteArray());

    QScopedPointer<QTemporaryDir> m_dir;
};

// Qt Test calls this before each test and each data row. Resetting the pointer deletes the former
// directory with its state file, so every row begins without one.
void KktSimFnSwapTest::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

QJsonObject KktSimFnSwapTest::state() const
{
    QFile file(statePath());
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// With --swap-fn the program is expected to do its work and exit, so the process is simply waited
// for, 30 seconds at most.
Swap KktSimFnSwapTest::swap(const QString &factoryNumber)
{
    QProcess process;
    process.start(
        KktSimProcess::programPath(),
        {QStringLiteral("--state"), statePath(), QStringLiteral("--swap-fn"), factoryNumber});
    Swap result;
    if (!process.waitForFinished(30000))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Trimmed of the line end, so that it can be compared with the expected message as a whole.
    result.errorLine = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return result;
}

QString KktSimFnSwapTest::ok(SimClient &client, quint32 command, const QByteArray &body)
{
    ZebArmResponse response;
    if (!client.exchange(command, body, &response)) {
        QTest::qFail(qPrintable(client.errorText()), __FILE__, __LINE__);
        return QString();
    }
    if (response.m_result != 0)
        QTest::qFail(qPrintable(QStringLiteral("command %1 refused: %2 %3")
                                    .arg(command)
                                    .arg(response.m_errorCode)
                                    .arg(response.m_errorDescription)),
                     __FILE__, __LINE__);
    return response.m_responseData;
}

// Leaves three documents, or four when the FN is closed as well. A failed check returns from here
// alone, so callers look at currentTestFailed() next.
void KktSimFnSwapTest::prepare(Setup setup)
{
    // The OFD confirms a document at the next request, or never.
    KktSimProcess sim(
        {QStringLiteral("--quiet"), QStringLiteral("--state"), statePath(),
         QStringLiteral("--ofd-delay"),
         setup == FnClosedUnsent ? QStringLiteral("999999999") : QStringLiteral("0")});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    SimClient client;
    QVERIFY(client.connectTo(sim.host(), sim.port()));
    ok(client, EXTCMD_POS_REGISTRATION, simbodies::registration(0));
    ok(client, EXTCMD_POS_SHIFTOPEN, simbodies::shiftOpen());
    ok(client, EXTCMD_POS_SHIFTCLOSE_Z_REPORT, simbodies::shiftClose(true));
    if (setup != Fiscal)
        ok(client, EXTCMD_POS_FNCLOSE, simbodies::fnClose());
    // With a delay of 0 a document is confirmed at the request after it, so one more request is
    // needed for the last document. Without it the closed FN would still hold an unsent one.
    ok(client, EXTCMD_POS_GETSTATUS);
    client.disconnect();
    sim.stop();
}

void KktSimFnSwapTest::replacedAndReRegistered()
{
    prepare(FnClosed);
    QVERIFY(!QTest::currentTestFailed());
    const QJsonObject before = state();
    // Phase 7 is a closed FN, which the swap requires.
    QCOMPARE(before.value("lifePhase").toInt(), 7);
    // Registration, shift opening, shift closing and the closing of the FN.
    QCOMPARE(before.value("documents").toArray().size(), 4);

    const Swap swapped = swap(kNewFn);
    // The message is compared before the code, so a failed swap is reported with its reason.
    QCOMPARE(swapped.errorLine, QString());
    QCOMPARE(swapped.exitCode, 0);

    KktSimProcess sim({QStringLiteral("--quiet"), QStringLiteral("--state"), statePath(),
                       QStringLiteral("--ofd-delay"), QStringLiteral("0")});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    SimClient client;
    QVERIFY(client.connectTo(sim.host(), sim.port()));
    CGetStatus status;
    status.fromString(ok(client, EXTCMD_POS_GETSTATUS));
    QCOMPARE(status.m_fnStatus->m_factoryNum, kNewFn);
    // Phase 1 is an FN waiting for its registration; the re-registration below takes it to 3, the
    // fiscal mode.
    QCOMPARE(status.m_fnStatus->m_lifePhase, qint8(1));
    QCOMPARE(status.m_fnStatus->m_lastDocNumber, 0u);
    QCOMPARE(status.m_ofdStatus->m_queueLength, quint16(0));
    // A new FN's validity: more than a year from today.
    QVERIFY(status.m_fnStatus->m_expirationDate > QDateTime::currentDateTime().addDays(365));

    // The registration stays in the register: the re-registration starts from it.
    CRegistration carried;
    carried.fromString(
        ok(client, EXTCMD_POS_GET_REGISTRATION_PARAM, CRegistration().toByteArray()));
    QCOMPARE(carried.m_inn, QStringLiteral("6950000000"));
    QCOMPARE(carried.m_kktRegistrationNumber, QStringLiteral("0000000002054321"));

    // A shift cannot be opened before the re-registration.
    ZebArmResponse response;
    QVERIFY(client.exchange(EXTCMD_POS_SHIFTOPEN, simbodies::shiftOpen(), &response));
    QCOMPARE(response.m_errorCode, 10);

    CRegistration answer;
    answer.fromString(ok(client, EXTCMD_POS_REGISTRATION, simbodies::registration(1)));
    // Numbering starts again on the new FN: the report on the re-registration is its document 1,
    // not the register's fifth.
    QCOMPARE(answer.m_fiscalDocNumber, 1u);
    QCOMPARE(answer.m_reason, qint8(1));
    QVERIFY(answer.m_fiscalSign != 0);
    status.fromString(ok(client, EXTCMD_POS_GETSTATUS));
    QCOMPARE(status.m_fnStatus->m_lifePhase, qint8(3));
    QCOMPARE(status.m_fnStatus->m_factoryNum, kNewFn);
    ok(client, EXTCMD_POS_SHIFTOPEN, simbodies::shiftOpen());
    client.disconnect();
    sim.stop();

    const QJsonObject after = state();
    QCOMPARE(after.value("fnFactoryNumber").toString(), kNewFn);
    const QJsonArray registrations = after.value("registrations").toArray();
    // The first registration is kept, and the new one with reason 1 is added behind it.
    QCOMPARE(registrations.size(), 2);
    QCOMPARE(registrations.at(1).toObject().value("reason").toInt(), 1);
    // The new FN's shifts count from one.
    QCOMPARE(after.value("shiftNumber").toInt(), 1);
}

// Exit code 3 means that the register's state forbids the swap, 1 that the argument itself is
// invalid.
void KktSimFnSwapTest::swapRefused_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("factoryNumber");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errorLine");

    QTest::newRow("FN in fiscal mode") << Fiscal << kNewFn << 3
                                       << "kktsim: the FN 9999078900012345 is not closed (life "
                                          "phase 3): close it first";
    // The huge delay leaves all four documents of prepare() unconfirmed, starting with the
    // registration, FD 1.
    QTest::newRow("closing report not confirmed by the OFD")
        << FnClosedUnsent << kNewFn << 3
        << "kktsim: the FN 9999078900012345 still holds 4 documents the OFD has not confirmed, "
           "the first FD 1";
    QTest::newRow("the same FN") << FnClosed << "9999078900012345" << 3
                                 << "kktsim: the FN 9999078900012345 is the one in the register";
    QTest::newRow("15 digits") << FnClosed << "999907890005432" << 1
                               << "kktsim: invalid --swap-fn \"999907890005432\", expected the 16 "
                                  "digits of an FN factory number";
}

void KktSimFnSwapTest::swapRefused()
{
    QFETCH(Setup, setup);
    QFETCH(QString, factoryNumber);
    QFETCH(int, exitCode);
    QFETCH(QString, errorLine);
    prepare(setup);
    QVERIFY(!QTest::currentTestFailed());
    const QJsonObject before = state();
    const Swap swapped = swap(factoryNumber);
    QCOMPARE(swapped.errorLine, errorLine);
    QCOMPARE(swapped.exitCode, exitCode);
    // The whole state is compared, so a refused swap may not alter a single field.
    QCOMPARE(state(), before);
}

void KktSimFnSwapTest::reRegistrationRefused_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("swapped");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("errorCode");

    // The same body is refused with 13 while the FN is in use and with 12 once it is closed: the
    // code depends on the state of the FN.
    QTest::newRow("replacement reason with the FN in use")
        << Fiscal << false << simbodies::registration(1) << 13;
    QTest::newRow("replacement reason before the FN is replaced")
        << FnClosed << false << simbodies::registration(1) << 12;
    QTest::newRow("new FN registered as a first registration")
        << FnClosed << true << simbodies::registration(0) << 15;
    QTest::newRow("new FN with another reason")
        << FnClosed << true << simbodies::registration(3) << 15;
    CRegistration otherInn;
    // Starts from the body that the successful test sends and changes a single field, so nothing
    // else can cause the refusal.
    otherInn.fromString(QString::fromUtf8(simbodies::registration(1)));
    otherInn.m_inn = QStringLiteral("6950000001");
    QTest::newRow("another taxpayer number") << FnClosed << true << otherInn.toByteArray() << 55;
    CRegistration otherNumber;
    otherNumber.fromString(QString::fromUtf8(simbodies::registration(1)));
    otherNumber.m_kktRegistrationNumber = QStringLiteral("0000000002054322");
    QTest::newRow("another registration number")
        << FnClosed << true << otherNumber.toByteArray() << 55;
}

void KktSimFnSwapTest::reRegistrationRefused()
{
    QFETCH(Setup, setup);
    QFETCH(bool, swapped);
    QFETCH(QByteArray, body);
    QFETCH(int, errorCode);
    prepare(setup);
    QVERIFY(!QTest::currentTestFailed());
    if (swapped)
        QCOMPARE(swap(kNewFn).exitCode, 0);
    // Taken after the swap, which changes the file itself, so the comparison covers the refused
    // registration alone.
    const QJsonObject before = state();

    // The huge delay keeps new confirmations out of this run, since they would change the
    // documents compared at the end.
    KktSimProcess sim({QStringLiteral("--quiet"), QStringLiteral("--state"), statePath(),
                       QStringLiteral("--ofd-delay"), QStringLiteral("999999999")});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    SimClient client;
    QVERIFY(client.connectTo(sim.host(), sim.port()));
    ZebArmResponse response;
    QVERIFY(client.exchange(EXTCMD_POS_REGISTRATION, body, &response));
    QCOMPARE(response.m_errorCode, errorCode);
    QVERIFY(response.m_result != 0);
    client.disconnect();
    sim.stop();
    // Nothing changed: no document, no registration.
    QCOMPARE(state().value("documents"), before.value("documents"));
    QCOMPARE(state().value("registrations"), before.value("registrations"));
}

QTEST_GUILESS_MAIN(KktSimFnSwapTest)
#include "tst_kktsimfnswap.moc"
