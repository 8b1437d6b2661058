#include "kktsimprocess.h"
#include "simclient.h"

#include "commandcodes.h"
#include "zebarmrequest.h"
#include "zebarmresponse.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QStandardPaths>
#include <QtTest>

using namespace ofdfnarm;

// The line side of kktsim: framing, bad input, the serial device and start-up failures.
class KktSimLineTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void requestInPiecesAnsweredOnce();
    void twoRequestsInOneWrite();
    void strayBytesBeforeRequest();
    void brokenEnvelopeWithCommandGetsError();
    void unreadableRequestDropped();
    void entityBombAnsweredQuickly();
    void endlessRequestDoesNotStopServer();
    void clientGoneMidRequest();
    void serialDevice();
    void startFails_data();
    void startFails();

private:
    QScopedPointer<KktSimProcess> m_sim;
};

void KktSimLineTest::initTestCase()
{
    m_sim.reset(new KktSimProcess);
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorText()));
}

void KktSimLineTest::cleanupTestCase()
{
    m_sim.reset();
}

void KktSimLineTest::requestInPiecesAnsweredOnce()
{
    SimClient client;
    QVERIFY(client.connectTo(m_sim->host(), m_sim->port()));
    const QByteArray request = SimClient::request(EXTCMD_POS_GETSTATUS);
    const int third = request.size() / 3;
    QVERIFY(client.send(request.left(third)));
    QTest::qWait(100);
    QVERIFY(client.send(request.mid(third, third)));
    QTest::qWait(100);
    QVERIFY(client.readAnswer(200).isEmpty());
    QVERIFY(client.send(request.mid(2 * third)));
    QVERIFY(!client.readAnswer().isEmpty());
    QVERIFY(client.readAnswer(300).isEmpty());
}

void KktSimLineTest::twoRequestsInOneWrite()
{
    SimClient client;
    QVERIFY(client.connectTo(m_sim->host(), m_sim->port()));
    QVERIFY(client.send(SimClient::request(EXTCMD_POS_GETDATETIME)
                        + SimClient::request(EXTCMD_POS_CASH_DRAWER_STATUS)));
    ZebArmResponse first;
    first.fromString(QString::fromUtf8(client.readAnswer()));
    ZebArmResponse second;
    second.fromString(QString::fromUtf8(client.readAnswer()));
    QCOMPARE(first.commandCode(), quint32(EXTCMD_POS_GETDATETIME_RESPONSE));
    QCOMPARE(second.commandCode(), quint32(EXTCMD_POS_CASH_DRAWER_STATUS_RESPONSE));
}

void KktSimLineTest::strayBytesBeforeRequest()
{
    SimClient client;
    QVERIFY(client.connectTo(m_sim->host(), m_sim->port()));
    QVERIFY(client.send(QByteArray("\x00\xff\r\nnoise<Arm")
                        + SimClient::request(EXTCMD_POS_GETSTATUS)));
    ZebArmResponse response;
    response.fromString(QString::fromUtf8(client.readAnswer()));
    QCOMPARE(response.m_result, 0);
    QCOMPARE(response.commandCode(), quint32(EXTCMD_POS_GETSTATUS_RESPONSE));
}

void KktSimLineTest::brokenEnvelopeWithCommandGetsError()
{
    SimClient client;
    QVERIFY(client.connectTo(m_sim->host(), m_sim->port()));
    // The header lacks DateTime, but the command and the request id can still be read.
    const QByteArray broken
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ArmRequest><RequestBody>"
          "<ProtocolLabel>ZIDOZADIVAV</ProtocolLabel><ProtocolVersion>10.7</ProtocolVersion>"
          "<RequestId>{0f00}</RequestId><Command>22</Command></RequestBody>"
          "<RequestData><![CDATA[]]></RequestData></ArmRequest>";
    QVERIFY(client.send(broken));
    ZebArmResponse response;
    response.fromString(QString::fromUtf8(client.readAnswer()));
    QVERIFY(response.m_result != 0);
    QCOMPARE(response.m_errorCode, 2);
    QCOMPARE(response.commandCode(), quint32(EXTCMD_POS_GETDATETIME_RESPONSE));
    QCOMPARE(response.m_requestId, QStringLiteral("{0f00}"));
    QVERIFY(response.m_errorDescription.contains(QStringLiteral("DateTime")));
}

void KktSimLineTest::unreadableRequestDropped()
{
    SimClient client;
    QVERIFY(client.connectTo(m_sim->host(), m_sim->port()));
    QVERIFY(client.send("<ArmRequest>nothing to read here</ArmRequest>"));
    QVERIFY(client.readAnswer(500).isEmpty());
    QVERIFY(m_sim->waitForLine(QStringLiteral("unreadable request dropped")));
    ZebArmResponse response;
    QVERIFY(client.exchange(EXTCMD_POS_GETSTATUS, {}, &response));
    QCOMPARE(response.m_result, 0);
}

void KktSimLineTest::entityBombAnsweredQuickly()
{
    // Ten levels of tenfold expansion in the request id.
    QByteArray declarations = "<!ENTITY l0 \"lollollollol\">";
    for (int i = 1; i < 10; ++i)
        declarations += QStringLiteral("<!ENTITY l%1 \"%2\">")
                            .arg(i)
                            .arg(QStringLiteral("&l%1;").arg(i - 1).repeated(10))
                            .toUtf8();
    ZebArmRequest envelope;
    envelope.setCommandCode(EXTCMD_POS_GETSTATUS);
    envelope.m_requestId = QStringLiteral("BOMB");
    QByteArray request = envelope.toByteArray();
    request.replace("?>", "?><!DOCTYPE ArmRequest [" + declarations + "]>");
    request.replace("BOMB</RequestId>", "&l9;</RequestId>");

    SimClient client;
    QVERIFY(client.connectTo(m_sim->host(), m_sim->port()));
    QVERIFY(client.send(request));
    ZebArmResponse response;
    response.fromString(QString::fromUtf8(client.readAnswer(3000)));
    QVERIFY(response.m_result != 0);
    QCOMPARE(response.m_errorCode, 2);
    QVERIFY(response.m_requestId.size() < 100);
    QVERIFY(client.exchange(EXTCMD_POS_GETDATETIME, {}, &response));
    QCOMPARE(response.m_result, 0);
}

void KktSimLineTest::endlessRequestDoesNotStopServer()
{
    SimClient flood;
    QVERIFY(flood.connectTo(m_sim->host(), m_sim->port()));
    QVERIFY(flood.send(SimClient::request(EXTCMD_POS_GETSTATUS).left(200)));
    const QByteArray block(64 * 1024, 'x');
    for (int i = 0; i < 40; ++i) // 2.5 MB without a closing tag
        flood.send(block);
    QVERIFY(flood.waitForClose(5000));

    SimClient next;
    QVERIFY(next.connectTo(m_sim->host(), m_sim->port()));
    ZebArmResponse response;
    QVERIFY(next.exchange(EXTCMD_POS_GETSTATUS, {}, &response));
    QCOMPARE(response.m_result, 0);
}

void KktSimLineTest::clientGoneMidRequest()
{
    {
        SimClient gone;
        QVERIFY(gone.connectTo(m_sim->host(), m_sim->port()));
        QVERIFY(gone.send(SimClient::request(EXTCMD_POS_GETSTATUS).left(150)));
    }
    SimClient next;
    QVERIFY(next.connectTo(m_sim->host(), m_sim->port()));
    ZebArmResponse response;
    QVERIFY(next.exchange(EXTCMD_POS_GETDATETIME, {}, &response));
    QCOMPARE(response.commandCode(), quint32(EXTCMD_POS_GETDATETIME_RESPONSE));
}

void KktSimLineTest::serialDevice()
{
    const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
    if (socat.isEmpty())
        QSKIP("socat is not installed: no pty pair for the serial device");

    QProcess pair;
    pair.setProgram(socat);
    pair.setArguments({QStringLiteral("-d"), QStringLiteral("-d"), QStringLiteral("pty,raw,echo=0"),
                       QStringLiteral("pty,raw,echo=0")});
    pair.setProcessChannelMode(QProcess::MergedChannels);
    pair.start();
    QVERIFY(pair.waitForStarted());
    QStringList ptys;
    const QRegularExpression ptyLine(QStringLiteral("PTY is (\\S+)"));
    QDeadlineTimer deadline(5000);
    QByteArray output;
    while (ptys.size() < 2 && !deadline.hasExpired()) {
        pair.waitForReadyRead(100);
        output += pair.readAll();
        ptys.clear();
        auto matches = ptyLine.globalMatch(QString::fromUtf8(output));
        while (matches.hasNext())
            ptys.append(matches.next().captured(1));
    }
    QCOMPARE(ptys.size(), 2);

    {
        KktSimProcess sim({QStringLiteral("--serial"), ptys[0]});
        QVERIFY2(sim.start(), qPrintable(sim.errorText()));

        QSerialPort port(ptys[1]);
        QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
        port.write(SimClient::request(EXTCMD_POS_GETSTATUS));
        QVERIFY(port.waitForBytesWritten(2000));
        QByteArray answer;
        QDeadlineTimer answerDeadline(5000);
        while (!answer.contains("</ArmResponse>") && !answerDeadline.hasExpired()) {
            if (port.waitForReadyRead(100))
                answer += port.readAll();
        }
        ZebArmResponse response;
        response.fromString(QString::fromUtf8(answer));
        QCOMPARE(response.m_result, 0);
        QCOMPARE(response.commandCode(), quint32(EXTCMD_POS_GETSTATUS_RESPONSE));
        QVERIFY(sim.waitForLine(QStringLiteral("EXTCMD_POS_GETSTATUS(0x2) result=0")));
    }
    pair.terminate();
    pair.waitForFinished(3000);
}

void KktSimLineTest::startFails_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("listen");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::newRow("port already in use")
        << QStringList() << QStringLiteral("in use") << 2 << QStringLiteral("cannot listen on");
    QTest::newRow("serial device missing")
        << QStringList {QStringLiteral("--serial"), QStringLiteral("/dev/kktsim-no-such-tty")}
        << QStringLiteral("127.0.0.1:0") << 2 << QStringLiteral("cannot open the serial device");
    QTest::newRow("listen without a port")
        << QStringList() << QStringLiteral("127.0.0.1") << 1 << QStringLiteral("invalid --listen");
    QTest::newRow("firmware file missing")
        << QStringList {QStringLiteral("--firmware-in"), QStringLiteral("/nonexistent/fw.bin")}
        << QStringLiteral("127.0.0.1:0") << 2 << QStringLiteral("cannot read the firmware file");
}

void KktSimLineTest::startFails()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, listen);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    if (listen == QLatin1String("in use"))
        listen = QStringLiteral("%1:%2").arg(m_sim->host()).arg(m_sim->port());

    KktSimProcess sim(arguments, listen);
    QVERIFY(!sim.start());
    QCOMPARE(sim.exitCode(), exitCode);
    QVERIFY2(sim.errorOutput().contains(message), qPrintable(sim.errorOutput()));
}

QTEST_GUILESS_MAIN(KktSimLineTest)
#include "tst_kktsimline.moc"
