/*
 * Starts kktsim with one or more --fault arguments and checks what reaches the client: timing, raw
 * bytes, envelope fields or the body. Most specs name the command they act on by its decimal
 * request code, and several tests also send a command the fault does not name, to show that it is
 * served as usual. Where an answer is missing or cannot be parsed as it stands, the tests use
 * send() and readAnswer() instead of exchange(). Specs that make no sense must keep the process
 * from starting.
 */
#include "kktsimprocess.h"
#include "simclient.h"

#include "cgetstatus.h"
#include "cshiftopen.h"
#include "commandcodes.h"
#include "zebarmresponse.h"

#include <QtTest>

#include <stdexcept>

using namespace ofdfnarm;

// Each --fault kind of kktsim, as a client sees it.
class KktSimFaultsTest : public QObject
{
    Q_OBJECT

private slots:
    void delayHoldsOnlyThatCommand();
    void splitSendsPiecesWithPauses();
    void garbageStandsBeforeDeclaration();
    void silentNeverAnswers();
    void closeDropsConnection();
    void badBodyDoesNotParse();
    void errorAnswersGivenCode();
    void lostCarriesOutOnlyTheNth();
    void requestIdForms_data();
    void requestIdForms();
    void answerCodeTwiceAndMangle();
    void bodyEdits();
    void invalidSpecRefused_data();
    void invalidSpecRefused();
};

namespace {

// The process has to be started first, because its host and port are asked for only afterwards.
// Tests declare the client after the process, so the client is destroyed first.
bool startWith(KktSimProcess &sim, SimClient &client)
{
    if (!sim.start())
        return false;
    return client.connectTo(sim.host(), sim.port());
}

} // namespace

void KktSimFaultsTest::delayHoldsOnlyThatCommand()
{
    KktSimProcess sim({QStringLiteral("--fault"), QStringLiteral("delay:2:1000")});
    SimClient client;
    QVERIFY2(startWith(sim, client), qPrintable(sim.errorText()));

    ZebArmResponse response;
    // The client waits 5000 ms, well beyond the delay of 1000 ms, so a slow machine does not turn
    // the delay into a missing answer.
    QVERIFY2(client.exchange(EXTCMD_POS_GETSTATUS, {}, &response, 5000),
             qPrintable(client.errorText()));
    // The clock starts in readAnswer(), after the request has been written, so the measured time
    // can fall a little short of 1000 ms; 950 leaves room for that.
    QVERIFY2(client.lastElapsedMs() >= 950, qPrintable(QString::number(client.lastElapsedMs())));
    QCOMPARE(response.m_result, 0);

    QVERIFY(client.exchange(EXTCMD_POS_GETDATETIME, {}, &response));
    // Had the delay been applied here too, the time would be near 1000 ms; 700 separates the two
    // cases with room for a slow machine.
    QVERIFY2(client.lastElapsedMs() < 700, qPrintable(QString::number(client.lastElapsedMs())));
    QCOMPARE(response.commandCode(), quint32(EXTCMD_POS_GETDATETIME_RESPONSE));
}

void KktSimFaultsTest::splitSendsPiecesWithPauses()
{
    // This spec has no command code: 4 is the number of pieces and 150 the pause in milliseconds.
    KktSimProcess sim({QStringLiteral("--fault"), QStringLiteral("split:4:150")});
    SimClient client;
    QVERIFY2(startWith(sim, client), qPrintable(sim.errorText()));

    ZebArmResponse response;
    QVERIFY(client.exchange(EXTCMD_POS_GETSTATUS, {}, &response, 5000));
    // Three pauses between four pieces; a slow reader may take two pieces at once.
    QVERIFY2(client.lastReads() >= 2, qPrintable(QString::number(client.lastReads())));
    // Three pauses of 150 ms make 450 ms, less 50 ms of tolerance.
    QVERIFY2(client.lastElapsedMs() >= 400, qPrintable(QString::number(client.lastElapsedMs())));
    CGetStatus status;
    status.fromString(response.m_responseData);
    // A value read from the body shows that the pieces join up into the unbroken answer.
    QCOMPARE(status.m_kktFwVersion, QStringLiteral("3.5.30"));
}

void KktSimFaultsTest::garbageStandsBeforeDeclaration()
{
    // The doubled backslashes pass the escapes on as text, and kktsim turns them into bytes. The
    // comparison below holds the real bytes 0x01 and line feed.
    KktSimProcess sim({QStringLiteral("--fault"), QStringLiteral("garbage:NOISE\\x01\\n")});
    SimClient client;
    QVERIFY2(startWith(sim, client), qPrintable(sim.errorText()));

    QVERIFY(client.send(SimClient::request(EXTCMD_POS_GETDATETIME)));
    const QByteArray raw = client.readAnswer();
    QVERIFY(raw.startsWith(QByteArray("NOISE\x01\n<?xml ")));
    ZebArmResponse response;
    // readAnswer() cuts only at the closing tag, so the noise is still in front and has to be
    // skipped before parsing.
    response.fromString(QString::fromUtf8(raw.mid(raw.indexOf("<?xml"))));
    QCOMPARE(response.m_result, 0);
}

void KktSimFaultsTest::silentNeverAnswers()
{
    KktSimProcess sim({QStringLiteral("--fault"), QStringLiteral("silent:40")});
    SimClient client;
    QVERIFY2(startWith(sim, client), qPrintable(sim.errorText()));

    QVERIFY(client.send(SimClient::request(EXTCMD_POS_GET_KKT_COUNTERS)));
    QVERIFY(client.readAnswer(1000).isEmpty());
    // The connection still serves other commands.
    ZebArmResponse response;
    QVERIFY(client.exchange(EXTCMD_POS_GETSTATUS, {}, &response));
    // The code matters here: a late answer to the counters request would be read first and show up
    // as a different one.
    QCOMPARE(response.commandCode(), quint32(EXTCMD_POS_GETSTATUS_RESPONSE));
    // 0x28 is the 40 of the spec; the log writes codes in hexadecimal.
    QVERIFY(sim.waitForLine(QStringLiteral("EXTCMD_POS_GET_KKT_COUNTERS(0x28) no answer")));
}

void KktSimFaultsTest::closeDropsConnection()
{
    KktSimProcess sim({QStringLiteral("--fault"), QStringLiteral("close:2")});
    SimClient client;
    QVERIFY2(startWith(sim, client), qPrintable(sim.errorText()));

    QVERIFY(client.send(SimClient::request(EXTCMD_POS_GETSTATUS)));
    QVERIFY(client.waitForClose());
    // waitForClose() keeps what it read, so an empty result means that no whole answer came before
    // the close either.
    QVERIFY(client.readAnswer(100).isEmpty());

    SimClient next;
    QVERIFY(next.connectTo(sim.host(), sim.port()));
    ZebArmResponse response;
    // Dropping one connection leaves the process running for new ones. The command differs because
    // close:2 would act on another status request.
    QVERIFY(next.exchange(EXTCMD_POS_GETDATETIME, {}, &response));
    QCOMPARE(response.m_result, 0);
}

void KktSimFaultsTest::badBodyDoesNotParse()
{
    // The asterisk takes the place of a command code and matches the status request below.
    KktSimProcess sim({QStringLiteral("--fault"), QStringLiteral("badbody:*")});
    SimClient client;
    QVERIFY2(startWith(sim, client), qPrintable(sim.errorText()));

    ZebArmResponse response;
    QVERIFY(client.exchange(EXTCMD_POS_GETSTATUS, {}, &response));
    // The envelope is intact and reports success; only the body inside it is broken, so the error
    // appears first in CGetStatus.
    QCOMPARE(response.m_result, 0);
    QVERIFY(!response.m_responseData.isEmpty());
    CGetStatus status;
    QVERIFY_EXCEPTION_THROWN(status.fromString(response.m_responseData), std::runtime_error);
}

void KktSimFaultsTest::errorAnswersGivenCode()
{
    KktSimProcess sim({QStringLiteral("--fault"), QStringLiteral("error:22:77")});
    SimClient client;
    QVERIFY2(startWith(sim, client), qPrintable(sim.errorText()));

    ZebArmResponse response;
    QVERIFY(client.exchange(EXTCMD_POS_GETDATETIME, {}, &response));
    QVERIFY(response.m_result != 0);
    QCOMPARE(response.m_errorCode, 77);
    // The forced error still travels under the answer code that belongs to the request, 22 + 1.
    QCOMPARE(response.commandCode(), quint32(EXTCMD_POS_GETDATETIME_RESPONSE));
    QVERIFY(!response.m_errorDescription.isEmpty());
    QVERIFY(sim.waitForLine(QStringLiteral("EXTCMD_POS_GETDATETIME(0x16) result=1 error=77")));

    // Other commands are not touched.
    QVERIFY(client.exchange(EXTCMD_POS_GETSTATUS, {}, &response));
    QCOMPARE(response.m_result, 0);
}

void KktSimFaultsTest::lostCarriesOutOnlyTheNth()
{
    // The part after @ picks which request with code 4 is hit, counted from 1. --registered lets
    // the shift be opened without a registration command first.
    KktSimProcess sim({"--registered", "--fault", "lost:4@1"});
    SimClient client;
    QVERIFY2(startWith(sim, client), qPrintable(sim.errorText()));
    CShiftOpen shiftOpen;
    shiftOpen.m_userLoginName = QStringLiteral("Иванов");
    shiftOpen.m_dateTime = QDateTime::currentDateTime();
    // The same bytes serve as the body of both openings, as when a client repeats a command that
    // got no answer.
    const QByteArray open = shiftOpen.toByteArray();
    QVERIFY(client.send(SimClient::request(EXTCMD_POS_SHIFTOPEN, open)));
    QCOMPARE(client.readAnswer(1500), QByteArray());
    // The second opening is answered, and refused: the first one opened the shift.
    ZebArmResponse response;
    QVERIFY2(client.exchange(EXTCMD_POS_SHIFTOPEN, open, &response), qPrintable(client.errorText()));
    QVERIFY(response.m_result != 0);
    // The text must say that the shift is open, so that a refusal for some other reason does not
    // pass.
    QVERIFY2(response.m_errorDescription.contains(QStringLiteral("открыта")),
             qPrintable(response.m_errorDescription));
}

void KktSimFaultsTest::requestIdForms_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("empty") << "empty";
    QTest::newRow("wrong") << "wrong";
    QTest::newRow("plain") << "plain";
}

void KktSimFaultsTest::requestIdForms()
{
    QFETCH(QString, form);
    KktSimProcess sim({"--fault", "requestid:2:" + form});
    SimClient client;
    QVERIFY2(startWith(sim, client), qPrintable(sim.errorText()));
    const QByteArray request = SimClient::request(EXTCMD_POS_GETSTATUS);
    // The identifier is taken from the request's own bytes, since request() returns nothing else
    // to compare with.
    const QString sent = QRegularExpression(QStringLiteral("<RequestId>([^<]*)</RequestId>"))
                             .match(QString::fromUtf8(request))
                             .captured(1);
    // 36 characters and two braces make 38. The check also catches a failed match, which would
    // give an empty string.
    QCOMPARE(sent.size(), 38);
    QVERIFY(client.send(request));
    ZebArmResponse response;
    response.fromString(QString::fromUtf8(client.readAnswer()));
    // An empty form comes back as no text, the plain one without braces and in upper case (mid(1,
    // 36) drops the first and last character), and the wrong one has full length but another
    // value.
    if (form == QLatin1String("empty"))
        QCOMPARE(response.m_requestId, QString());
    else if (form == QLatin1String("plain"))
        QCOMPARE(response.m_requestId, sent.mid(1, 36).toUpper());
    else
        QVERIFY(response.m_requestId.size() == 38 && response.m_requestId != sent);
}

void KktSimFaultsTest::answerCodeTwiceAndMangle()
{
    // Each fault names a different command, so the three can share one process without affecting
    // each other.
    KktSimProcess sim({"--fault", "answer-code:22:5", "--fault", "twice:2:300", "--fault",
                       "mangle:40"});
    SimClient client;
    QVERIFY2(startWith(sim, client), qPrintable(sim.errorText()));
    ZebArmResponse response;
    QVERIFY(client.exchange(EXTCMD_POS_GETDATETIME, {}, &response));
    // The usual answer code would be 23; the spec puts 5 there, which is the answer to a shift
    // opening. exchange() does not compare codes, so it succeeds.
    QCOMPARE(response.commandCode(), quint32(EXTCMD_POS_SHIFTOPEN_RESPONSE));

    QVERIFY(client.send(SimClient::request(EXTCMD_POS_GETSTATUS)));
    const QByteArray first = client.readAnswer();
    // No second request is sent: this is the copy that follows 300 ms later. If both copies were
    // read together, it comes from the client's buffer.
    const QByteArray second = client.readAnswer();
    QVERIFY(!first.isEmpty());
    QCOMPARE(second, first);

    QVERIFY(client.send(SimClient::request(EXTCMD_POS_GET_KKT_COUNTERS)));
    const QByteArray damaged = client.readAnswer();
    // The damage must leave the closing tag whole, because readAnswer() finds the end of an answer
    // by it.
    QVERIFY2(damaged.endsWith("</ArmResponse>"), damaged.constData());
    QVERIFY_EXCEPTION_THROWN(response.fromString(QString::fromUtf8(damaged)),
                             std::runtime_error);
}

void KktSimFaultsTest::bodyEdits()
{
    // set names a command, an element and the new text, which may contain spaces; drop names a
    // command and the element to leave out.
    KktSimProcess sim({"--fault", "set:22:DateTime:not a time", "--fault", "drop:2:LastDocNumber"});
    SimClient client;
    QVERIFY2(startWith(sim, client), qPrintable(sim.errorText()));
    ZebArmResponse response;
    QVERIFY(client.exchange(EXTCMD_POS_GETDATETIME, {}, &response));
    QVERIFY2(response.m_responseData.contains(QStringLiteral("<DateTime>not a time</DateTime>")),
             qPrintable(response.m_responseData));
    QVERIFY(client.exchange(EXTCMD_POS_GETSTATUS, {}, &response));
    // Editing the body leaves the envelope's result alone, so the client sees success with an
    // element missing.
    QCOMPARE(response.m_result, 0);
    QVERIFY(!response.m_responseData.contains(QStringLiteral("LastDocNumber")));
}

// Each row breaks one rule of the spec syntax: kind, number of parts, range of a number, escape or
// keyword. Counting of requests starts at 1, which makes lost:8@0 invalid.
void KktSimFaultsTest::invalidSpecRefused_data()
{
    QTest::addColumn<QString>("spec");
    QTest::newRow("unknown kind") << QStringLiteral("slow:2:100");
    QTest::newRow("delay without time") << QStringLiteral("delay:2");
    QTest::newRow("split into zero pieces") << QStringLiteral("split:0:10");
    QTest::newRow("code not a number") << QStringLiteral("silent:status");
    QTest::newRow("error code zero") << QStringLiteral("error:2:0");
    QTest::newRow("garbage with a broken escape") << QStringLiteral("garbage:\\xZZ");
    QTest::newRow("upload-number without the number named") << QStringLiteral("upload-number:1");
    QTest::newRow("download part negative") << QStringLiteral("download-checksum:-1");
    QTest::newRow("request zero of a code") << QStringLiteral("lost:8@0");
    QTest::newRow("unknown identifier form") << QStringLiteral("requestid:8:upper");
    QTest::newRow("set without an element") << QStringLiteral("set:8::1");
}

void KktSimFaultsTest::invalidSpecRefused()
{
    QFETCH(QString, spec);
    KktSimProcess sim({QStringLiteral("--fault"), spec});
    // The spec is checked at startup, so a mistyped one cannot leave a test running without its
    // fault. The error output has to repeat the spec, which tells the user which argument was
    // refused.
    QVERIFY(!sim.start());
    QCOMPARE(sim.exitCode(), 1);
    QVERIFY2(sim.errorOutput().contains(spec), qPrintable(sim.errorOutput()));
}

QTEST_GUILESS_MAIN(KktSimFaultsTest)
#include "tst_kktsimfaults.moc"
