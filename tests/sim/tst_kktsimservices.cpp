#include "kktsimprocess.h"
#include "simbodies.h"
#include "simclient.h"

#include "ccashdrawer.h"
#include "cgetdatetime.h"
#include "cgetstatus.h"
#include "ckktcounters.h"
#include "commandcodes.h"
#include "cregistration.h"
#include "cregistrationreport.h"
#include "csetdatetime.h"
#include "csettings.h"
#include "cuploader.h"
#include "kktmodel.h"
#include "zebarmresponse.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace ofdfnarm;

// Settings, clock, drawer, registrations and firmware transfers of kktsim.
class KktSimServicesTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void settingsStoredAndEchoed_data();
    void settingsStoredAndEchoed();
    void factoryNumberGivesModel_data();
    void factoryNumberGivesModel();
    void clockKeepsOffset();
    void drawerClosesAgain();
    void answersWithoutBody_data();
    void answersWithoutBody();
    void registrationsByNumber();
    void expenseAndCorrectionMoveDrawer();
    void uploadReassemblesImage();
    void uploadRefusesBadPart_data();
    void uploadRefusesBadPart();
    void downloadServesImageInParts();

private:
    QString ok(quint32 command, const QByteArray &body = {});
    ZebArmResponse refused(quint32 command, const QByteArray &body = {});
    bool startSim(const QStringList &arguments = {});

    QScopedPointer<KktSimProcess> m_sim;
    SimClient m_client;
};

void KktSimServicesTest::init()
{
    m_client.disconnect();
}

void KktSimServicesTest::cleanup()
{
    m_client.disconnect();
    m_sim.reset();
}

bool KktSimServicesTest::startSim(const QStringList &arguments)
{
    m_sim.reset(new KktSimProcess(arguments));
    if (!m_sim->start()) {
        qWarning("%s", qPrintable(m_sim->errorText()));
        return false;
    }
    return m_client.connectTo(m_sim->host(), m_sim->port());
}

QString KktSimServicesTest::ok(quint32 command, const QByteArray &body)
{
    ZebArmResponse response;
    if (!m_client.exchange(command, body, &response))
        QTest::qFail(qPrintable(m_client.errorText()), __FILE__, __LINE__);
    else if (response.m_result != 0)
        QTest::qFail(qPrintable(response.m_errorDescription), __FILE__, __LINE__);
    return response.m_responseData;
}

ZebArmResponse KktSimServicesTest::refused(quint32 command, const QByteArray &body)
{
    ZebArmResponse response;
    if (!m_client.exchange(command, body, &response))
        QTest::qFail(qPrintable(m_client.errorText()), __FILE__, __LINE__);
    else if (response.m_result == 0)
        QTest::qFail("the command was not refused", __FILE__, __LINE__);
    return response;
}

void KktSimServicesTest::settingsStoredAndEchoed_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("body");

    auto row = [](const char *name, int kind, auto fill) {
        CSettings settings(kind);
        fill(settings);
        QTest::newRow(name) << kind << settings.toByteArray();
    };
    row("proxy", CS_PROXY, [](CSettings &s) {
        auto r = s.record<CProxySettings>();
        r->m_type = 1;
        r->m_hostName = QStringLiteral("proxy.local");
        r->m_port = 1080;
        r->m_user = QStringLiteral("user");
        r->m_password = QStringLiteral("secret");
    });
    row("network", CS_NETWORK, [](CSettings &s) {
        auto r = s.record<CNetworkSettings>();
        r->m_type = 0;
        r->m_ip = QStringLiteral("10.0.0.5");
        r->m_mask = QStringLiteral("255.0.0.0");
    });
    row("printer", CS_PRINTER, [](CSettings &s) {
        s.record<CPrinterSettings>()->m_paperWidth = 32;
        s.record<CPrinterSettings>()->m_narrowWidth = true;
    });
    row("factory number", CS_KKT, [](CSettings &s) {
        s.record<CKKTSettings>()->m_kktFactoryNumber = QStringLiteral("0000212345678901");
    });
    row("PPP mode", CS_RS232,
        [](CSettings &s) { s.record<CRS232Settings>()->m_rs232PPPSetup = true; });
    row("registration number", CS_KKT_REG_NUM, [](CSettings &s) {
        s.record<CKKTRegNum>()->m_kktRegistrationNumber = QStringLiteral("0000000003000111");
    });
    row("customer display", CS_CD, [](CSettings &s) {
        s.record<CCDSettings>()->m_cdType = 1;
        s.record<CCDSettings>()->m_useCD = true;
    });
    row("print design", CS_PRINTDESIGN,
        [](CSettings &s) { s.record<CPrintDesignSettings>()->m_printMode = 2; });
    row("log level", CS_LOGLEVEL,
        [](CSettings &s) { s.record<CLogLevelSettings>()->m_logLevel = 4; });
    row("COM port", CS_COMPORT, [](CSettings &s) {
        auto r = s.record<CCOMPortSettings>();
        r->m_baudrate = 57600;
        r->m_databits = 7;
        r->m_parity = 2;
        r->m_stopbits = 2;
        r->m_flowcontrol = 1;
    });
    row("receipt header", CS_PRINTER_HEADER, [](CSettings &s) {
        s.record<CPrinterHeaderSettings>()->m_cliche = QStringLiteral("ИП Петров\nг. Омск");
    });
    row("free item string", CS_ITEM_FREE_STRING,
        [](CSettings &s) { s.record<CItemFreeStringSettings>()->m_useItemFreeString = true; });
    row("item cut mode", CS_ITEM_CUT_MODE,
        [](CSettings &s) { s.record<CItemCutModeSettings>()->m_cutMode = 1; });
}

void KktSimServicesTest::settingsStoredAndEchoed()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, body);
    QVERIFY(startSim());

    const QString defaults = ok(EXTCMD_POS_GET_SETTINGS, simbodies::settingsRequest(kind));
    QVERIFY(defaults != QString::fromUtf8(body));
    QCOMPARE(ok(EXTCMD_POS_SET_SETTINGS, body), QString::fromUtf8(body));
    QCOMPARE(ok(EXTCMD_POS_GET_SETTINGS, simbodies::settingsRequest(kind)),
             QString::fromUtf8(body));
    // Other kinds keep their records.
    const int other = (kind + 1) % kSettingsKindCount;
    CSettings otherSettings;
    otherSettings.fromString(ok(EXTCMD_POS_GET_SETTINGS, simbodies::settingsRequest(other)));
    QCOMPARE(otherSettings.m_Cs, other);
}

void KktSimServicesTest::factoryNumberGivesModel_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("modelName");
    QTest::newRow("default") << QStringList() << QStringLiteral("КТ-2Ф");
    QTest::newRow("given on the command line")
        << QStringList {QStringLiteral("--factory-number"), QStringLiteral("0010512345678901")}
        << QStringLiteral("КТ-3Ф");
}

void KktSimServicesTest::factoryNumberGivesModel()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, modelName);
    QVERIFY(startSim(arguments));
    CSettings settings;
    settings.fromString(ok(EXTCMD_POS_GET_SETTINGS, simbodies::settingsRequest(CS_KKT)));
    QCOMPARE(settings.m_Cs, int(CS_KKT));
    const QString number = settings.record<CKKTSettings>()->m_kktFactoryNumber;
    QCOMPARE(kktModelName(kktModelFromFactoryNumber(number)), modelName);
}

void KktSimServicesTest::clockKeepsOffset()
{
    QVERIFY(startSim());
    CSetDateTime set;
    set.m_dateTime = QDateTime(QDate(2031, 5, 6), QTime(7, 8, 9));
    ok(EXTCMD_POS_SETDATETIME, set.toByteArray());
    CGetDateTime clock;
    clock.fromString(ok(EXTCMD_POS_GETDATETIME));
    QVERIFY(clock.m_dateTime >= set.m_dateTime);
    QVERIFY(clock.m_dateTime.secsTo(set.m_dateTime) > -5);

    CSetDateTime invalid;
    refused(EXTCMD_POS_SETDATETIME, invalid.toByteArray());
}

void KktSimServicesTest::drawerClosesAgain()
{
    QVERIFY(startSim());
    auto isOpen = [this] {
        CCashDrawer drawer;
        drawer.fromString(ok(EXTCMD_POS_CASH_DRAWER_STATUS));
        return drawer.m_isOpen;
    };
    QVERIFY(!isOpen());
    QCOMPARE(ok(EXTCMD_POS_OPEN_CASH_DRAWER), QString());
    QVERIFY(isOpen());
    QTRY_VERIFY_WITH_TIMEOUT(!isOpen(), 6000);
}

void KktSimServicesTest::answersWithoutBody_data()
{
    QTest::addColumn<quint32>("command");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("X report") << quint32(EXTCMD_POS_SX_REPORT) << simbodies::xReport();
    QTest::newRow("document by number")
        << quint32(EXTCMD_POS_GETDOCUMENT) << simbodies::documentNumber(1);
    QTest::newRow("reprint") << quint32(EXTCMD_POS_REPRINT) << QByteArray();
    QTest::newRow("open drawer") << quint32(EXTCMD_POS_OPEN_CASH_DRAWER) << QByteArray();
}

void KktSimServicesTest::answersWithoutBody()
{
    QFETCH(quint32, command);
    QFETCH(QByteArray, body);
    QVERIFY(startSim({QStringLiteral("--registered")}));
    QCOMPARE(ok(command, body), QString());
}

void KktSimServicesTest::registrationsByNumber()
{
    QVERIFY(startSim());
    CRegistration unregistered;
    unregistered.fromString(ok(EXTCMD_POS_GET_REGISTRATION_PARAM, CRegistration().toByteArray()));
    QCOMPARE(unregistered.m_kktRegistrationNumber, QString());
    QCOMPARE(unregistered.m_taxingScheme, quint8(0));
    CRegistration first;
    first.fromString(ok(EXTCMD_POS_REGISTRATION, simbodies::registration(0)));
    CRegistration second;
    second.fromString(ok(EXTCMD_POS_REGISTRATION, simbodies::registration(3)));
    QCOMPARE(second.m_fiscalDocNumber, first.m_fiscalDocNumber + 1);

    CRegistrationReport report;
    report.fromString(ok(EXTCMD_POS_GET_REGISTRATION_INFO, simbodies::registrationReport(1)));
    QCOMPARE(report.m_fiscalDocNumber, first.m_fiscalDocNumber);
    QCOMPARE(report.m_fiscalSign, first.m_fiscalSign);
    QVERIFY(report.m_dateTime.isValid());
    report.fromString(ok(EXTCMD_POS_GET_REGISTRATION_INFO, simbodies::registrationReport(2)));
    QCOMPARE(report.m_fiscalDocNumber, second.m_fiscalDocNumber);

    CRegistration parameters;
    parameters.fromString(ok(EXTCMD_POS_GET_REGISTRATION_PARAM, CRegistration().toByteArray()));
    QCOMPARE(parameters.m_reason, qint8(3));
    QCOMPARE(parameters.m_inn, QStringLiteral("6950000000"));
    QCOMPARE(parameters.m_ofdPort, 21101);
    CSettings regNum;
    regNum.fromString(ok(EXTCMD_POS_GET_SETTINGS, simbodies::settingsRequest(CS_KKT_REG_NUM)));
    QCOMPARE(regNum.record<CKKTRegNum>()->m_kktRegistrationNumber,
             QStringLiteral("0000000002054321"));

    ok(EXTCMD_POS_FNCLOSE, simbodies::fnClose());
    CGetStatus status;
    status.fromString(ok(EXTCMD_POS_GETSTATUS));
    QCOMPARE(status.m_fnStatus->m_lifePhase, qint8(7));
    QCOMPARE(status.m_fnStatus->m_lastDocNumber, second.m_fiscalDocNumber + 1);
}

void KktSimServicesTest::expenseAndCorrectionMoveDrawer()
{
    QVERIFY(startSim({QStringLiteral("--registered")}));
    ok(EXTCMD_POS_SHIFTOPEN, simbodies::shiftOpen());
    ok(EXTCMD_POS_MONEY_OPERATION, simbodies::moneyOperation(1, QStringLiteral("100.00")));
    simbodies::Payments cash;
    cash.cash = QStringLiteral("40.00");
    ok(EXTCMD_POS_RECEIPT, simbodies::receipt(3, {{"40.00", "1"}}, cash)); // expense
    cash.cash = QStringLiteral("15.00");
    ok(EXTCMD_POS_RECEIPT, simbodies::receipt(4, {{"15.00", "1"}}, cash)); // return of expense
    simbodies::Payments correction;
    correction.cash = QStringLiteral("7.00");
    correction.prepayment = QStringLiteral("3.00");
    ok(EXTCMD_POS_CORRECTION, simbodies::correction(1, correction));

    CKktCounters counters(10, 7);
    counters.parseAnswer(ok(EXTCMD_POS_GET_KKT_COUNTERS));
    QCOMPARE(counters.m_cashDrawerSumCash.toString(), QStringLiteral("82.00"));
    QCOMPARE(counters.m_shiftSumCashSale.toString(), QStringLiteral("7.00"));
    QCOMPARE(counters.m_shiftSumPrepaySale.toString(), QStringLiteral("3.00"));
    QCOMPARE(counters.m_shiftPrepayCountSale, 1);
    QCOMPARE(counters.m_cumulativeTotal.toString(), QStringLiteral("10.00"));
    QCOMPARE(counters.m_cumulativeTotalPrepay.toString(), QStringLiteral("3.00"));
    QCOMPARE(counters.m_shiftReceiptCountReturn, 0);
}

namespace {

QByteArray testImage(int size)
{
    QByteArray image;
    for (int i = 0; i < size; ++i)
        image += char((i * 7 + i / 256) & 0xff);
    return image;
}

QByteArray uploadPart(int number, const QList<QByteArray> &parts, const QString &fileName)
{
    CUploader part;
    part.m_partNumber = number;
    part.setPartBytes(parts.at(number));
    part.m_partsCounter = parts.size();
    part.m_fileName = fileName;
    return part.toByteArray();
}

QList<QByteArray> partsOf(const QByteArray &image)
{
    QList<QByteArray> parts;
    for (int offset = 0; offset < image.size(); offset += 1024)
        parts.append(image.mid(offset, 1024));
    parts.append(QByteArray());
    return parts;
}

} // namespace

void KktSimServicesTest::uploadReassemblesImage()
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("upload.bin"));
    QVERIFY(startSim({QStringLiteral("--firmware-out"), out}));
    const QByteArray image = testImage(2500);
    const QList<QByteArray> parts = partsOf(image);
    QCOMPARE(parts.size(), 4);

    for (int i = 0; i < parts.size(); ++i) {
        CUploader answer;
        answer.fromString(
            ok(EXTCMD_POS_FIRMWARE_UPLOAD, uploadPart(i, parts, QStringLiteral("fw.bin"))));
        QCOMPARE(answer.m_partNumber, i);
        QCOMPARE(answer.m_partsCounter, 4);
        QCOMPARE(answer.m_fileName, QStringLiteral("fw.bin"));
        QCOMPARE(QFile::exists(out), i == parts.size() - 1);
    }
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), image);

    // Without --firmware-in the upload is what downloads serve next.
    CUploader download;
    download.fromString(ok(EXTCMD_POS_FIRMWARE_DOWNLOAD, CUploader().toByteArray()));
    QCOMPARE(download.m_partsCounter, 4);
    QCOMPARE(download.partBytes(), parts.at(0));
}

void KktSimServicesTest::uploadRefusesBadPart_data()
{
    QTest::addColumn<int>("corruptedPart"); // -1: none
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<int>("errorCode");
    QTest::newRow("bad checksum") << 1 << QList<int> {0, 1} << 70;
    QTest::newRow("part skipped") << -1 << QList<int> {0, 2} << 71;
    QTest::newRow("first part missing") << -1 << QList<int> {1} << 71;
}

void KktSimServicesTest::uploadRefusesBadPart()
{
    QFETCH(int, corruptedPart);
    QFETCH(QList<int>, order);
    QFETCH(int, errorCode);
    QVERIFY(startSim());
    const QList<QByteArray> parts = partsOf(testImage(3000));

    for (int i = 0; i < order.size(); ++i) {
        QByteArray body = uploadPart(order[i], parts, QStringLiteral("fw.bin"));
        if (order[i] == corruptedPart)
            body.replace("<data_part>", "<data_part>00");
        if (i + 1 < order.size()) {
            ok(EXTCMD_POS_FIRMWARE_UPLOAD, body);
        } else {
            const ZebArmResponse response = refused(EXTCMD_POS_FIRMWARE_UPLOAD, body);
            QCOMPARE(response.m_errorCode, errorCode);
        }
    }
    // After a refusal the transfer starts again from part 0.
    refused(EXTCMD_POS_FIRMWARE_UPLOAD, uploadPart(1, parts, QStringLiteral("fw.bin")));
    ok(EXTCMD_POS_FIRMWARE_UPLOAD, uploadPart(0, parts, QStringLiteral("fw.bin")));
}

void KktSimServicesTest::downloadServesImageInParts()
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("kkt.img"));
    const QByteArray image = testImage(2100);
    QFile file(in);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(image);
    file.close();
    QVERIFY(startSim({QStringLiteral("--firmware-in"), in}));

    // Not started with part -1: nothing to continue.
    CUploader early;
    early.m_partNumber = 0;
    QCOMPARE(refused(EXTCMD_POS_FIRMWARE_DOWNLOAD, early.toByteArray()).m_errorCode, 72);

    // The tool's sequence: -1 first, then each answer echoed without its data.
    QByteArray received;
    CUploader request;
    for (int guard = 0; guard < 10; ++guard) {
        CUploader answer;
        answer.fromString(ok(EXTCMD_POS_FIRMWARE_DOWNLOAD, request.toByteArray()));
        QCOMPARE(answer.m_partNumber, request.m_partNumber + 1);
        QCOMPARE(answer.m_partsCounter, 4);
        QCOMPARE(answer.m_fileName, QStringLiteral("kkt.img"));
        QCOMPARE(answer.m_checksum, CUploader::hexChecksum(answer.m_dataPart));
        if (answer.m_partNumber + 1 == answer.m_partsCounter) {
            QVERIFY(answer.m_dataPart.isEmpty());
            break;
        }
        received += answer.partBytes();
        request = CUploader();
        request.m_partNumber = answer.m_partNumber;
        request.m_checksum = answer.m_checksum;
        request.m_partsCounter = answer.m_partsCounter;
        request.m_fileName = answer.m_fileName;
    }
    QCOMPARE(received, image);
    CUploader beyond;
    beyond.m_partNumber = 3;
    refused(EXTCMD_POS_FIRMWARE_DOWNLOAD, beyond.toByteArray());
}

QTEST_GUILESS_MAIN(KktSimServicesTest)
#include "tst_kktsimservices.moc"
