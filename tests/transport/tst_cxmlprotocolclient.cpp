/*
 * Drives a TCP request and answer client through good, slow, broken and noisy exchanges and checks
 * what it reports. A test points a fresh client at a loopback port, sends requests and watches its
 * signals, status text and socket state. The far end is either a kktsim child process with fault
 * options or a server object inside the test. That server shares the test's thread, so it answers
 * only while an event loop runs, as it does in the QTRY macros and qWait(). Dropped bytes are
 * counted from the log file, which is set up before the first test.
 */
#include "commandcodes.h"
#include "cxmlprotocolclient.h"
#include "invalidnames.h"
#include "kktsimprocess.h"
#include "logger.h"
#include "zebarmrequest.h"
#include "zebarmresponse.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

#include <poll.h>

namespace {

// Sets nothing but the command code; the rest of the envelope keeps its defaults.
QByteArray request(quint32 code)
{
    ofdfnarm::ZebArmRequest envelope;
    envelope.setCommandCode(code);
    return envelope.toByteArray();
}

// Ends in a line feed behind the root end tag, so the peer sends one byte more than the client
// hands on. kFramed is built from this constant and has to stay below it.
const QByteArray kAnswer = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<ArmResponse><Result>0</Result><Command>3</Command></ArmResponse>\n";
// The answer as it is handed on: up to its root end tag.
const QByteArray kFramed = kAnswer.trimmed();

// The sum of the byte counts in the log's lines about bytes dropped outside an answer.
int droppedBytesLogged(QStringList *texts = nullptr)
{
    // A log that cannot be opened counts as nothing dropped.
    QFile file(Logger::instance().currentFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // Splitting at the line feed leaves the carriage return on the log line, and the pattern
    // demands it: a line without one is not counted. The return stays out of the captured text.
    static const QRegularExpression line(QStringLiteral(
        "\\[CXMLProtocolClient\\] (\\d+) byte\\(s\\) outside an answer dropped: (.*)\r$"));
    int sum = 0;
    for (const QByteArray &bytes : file.readAll().split('\n')) {
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(bytes));
        if (!match.hasMatch())
            continue;
        // Adding up the counts makes the result independent of how the bytes were grouped: one
        // line for 8 bytes or two lines for 7 and 1 both give 8.
        sum += match.captured(1).toInt();
        if (texts)
            *texts << match.captured(2);
    }
    return sum;
}

// A peer that answers the first request of every connection with a fixed script.
class ScriptedPeer : public QTcpServer
{
public:
    // The values pass through the test table as int and are cast back in scriptedPeers().
    enum Script {
        TwoAnswersAtOnce,
        FloodWithoutEndTag,
        TrickleWithoutEndTag,
        AnswerInTwoPiecesThenClose,
        HalfAnswerThenClose
    };

    explicit ScriptedPeer(Script script)
        : m_script(script)
    {
        // One signal may stand for several waiting connections, so the queue is emptied.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                serve(socket);
        });
    }

    bool peerClosed() const { return m_peerClosed; }

private:
    void serve(QTcpSocket *socket)
    {
        // The signal comes whichever side closes. In the flood and trickle scripts the server does
        // not hang up by itself, so there the flag shows that the client did. It is not reset, so
        // a test needs a new peer.
        connect(socket, &QTcpSocket::disconnected, this, [this] { m_peerClosed = true; });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            socket->readAll();
            if (m_script == TwoAnswersAtOnce) {
                // One write lets both answers arrive in a single read, so the client has to find
                // the second in bytes it already holds.
                socket->write(kAnswer + kAnswer);
                return;
            }
            if (m_script == AnswerInTwoPiecesThenClose || m_script == HalfAnswerThenClose) {
                // kAnswer has 105 bytes, so half is 52: the XML declaration with its line feed
                // (39) and "<ArmResponse>" (13). The first piece thus ends right behind the root
                // start tag, and 53 bytes follow.
                const int half = kAnswer.size() / 2;
                socket->write(kAnswer.left(half));
                const QByteArray rest
                    = m_script == HalfAnswerThenClose ? QByteArray() : kAnswer.mid(half);
                // The pause makes the two pieces arrive in separate reads. With the socket as
                // context, the callback is dropped if the socket is deleted first.
                QTimer::singleShot(150, socket, [socket, rest] {
                    socket->write(rest);
                    // Closes after the pending bytes have been written, so the second piece still
                    // goes out, directly followed by the close.
                    socket->disconnectFromHost();
                });
                return;
            }
            socket->write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ArmResponse>");
            if (m_script == TrickleWithoutEndTag) {
                auto *trickle = new QTimer(socket);
                connect(trickle, &QTimer::timeout, socket, [socket] { socket->write("x"); });
                // At 50 ms the gaps stay far below the read limit of 1500 ms, so a window
                // restarted by each byte would not run out. The row passes only if the client also
                // limits the time of the whole answer.
                trickle->start(50);
                return;
            }
            auto *flood = new QTimer(socket);
            connect(flood, &QTimer::timeout, socket, [socket] {
                // Holds back while 1 MiB is still unsent, so a client that has stopped reading
                // does not make the test's memory grow without bound.
                if (socket->bytesToWrite() < 1024 * 1024)
                    socket->write(QByteArray(65536, 'x'));
            });
            // Sixteen blocks of 65536 bytes make 1048576, the size limit set in scriptedPeers().
            // At one block per 5 ms that takes about 80 ms, well ahead of the 1500 ms read limit,
            // so the size limit is the one that strikes.
            flood->start(5);
        });
    }

    Script m_script;
    bool m_peerClosed = false;
};

} // namespace

// The TCP client against kktsim on a loopback port, and two scripted peers.
class CXMLProtocolClientTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void exchange_data();
    void exchange();
    void lateAnswerIsDropped();
    void reconnectAfterPeerClosed();
    void writeToClosedConnectionFails();
    void requestSentFromAnswerHandler();
    void connectFailures_data();
    void connectFailures();
    void scriptedPeers_data();
    void scriptedPeers();
    void bytesAroundAnswersDropped_data();
    void bytesAroundAnswersDropped();

private:
    // Declared before the client, so the folder is removed after the client has been destroyed.
    QTemporaryDir m_logDir;
    std::unique_ptr<CXMLProtocolClient> m_client;
};

void CXMLProtocolClientTest::initTestCase()
{
    QVERIFY(m_logDir.isValid());
    // Has to come before any client logs something, because droppedBytesLogged() reads the
    // logger's current file.
    Logger::instance().setFilePatternAndTimeFormat(Logger::defaultFilePattern(m_logDir.path()),
                                                   QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"));
}

void CXMLProtocolClientTest::init()
{
    // Runs before every data row too, so no connection, limit or status text carries over from one
    // row to the next.
    m_client = std::make_unique<CXMLProtocolClient>();
    // Names the element whose end tag completes an answer; the tests expect answers cut right
    // behind "</ArmResponse>".
    m_client->setResponseRootName(QStringLiteral("ArmResponse"));
}

void CXMLProtocolClientTest::exchange_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QString>("host");

    QTest::newRow("one answer in one piece") << QStringList() << "127.0.0.1";
    QTest::newRow("host text localhost is the loopback address") << QStringList() << "localhost";
    // N pieces have N - 1 gaps: 5 x 150 ms = 750 ms in this row, 99 x 5 ms = 495 ms in the next.
    QTest::newRow("answer in six pieces within the read window")
        << QStringList {"--fault", "split:6:150"} << "127.0.0.1";
    QTest::newRow("answer in a hundred pieces")
        << QStringList {"--fault", "split:100:5"} << "127.0.0.1";
    // Each piece restarts the read window; the whole answer takes 2.75 s.
    QTest::newRow("answer in twelve pieces 250 ms apart")
        << QStringList {"--fault", "split:12:250"} << "127.0.0.1";
}

void CXMLProtocolClientTest::exchange()
{
    QFETCH(QStringList, faults);
    QFETCH(QString, host);

    KktSimProcess sim(faults);
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    m_client->setPeer(host, QString::number(sim.port()));
    // The address is known straight after setPeer(), before there is a connection.
    QCOMPARE(m_client->peerAddress(), QHostAddress(QHostAddress::LocalHost));
    QSignalSpy answers(m_client.get(), &CXMLProtocolClient::answerReady);

    // The client's own port identifies the connection: a reconnect would normally come from
    // another one.
    quint16 localPort = 0;
    for (int round = 1; round <= 2; ++round) {
        QVERIFY(m_client->sendRequest(request(ofdfnarm::EXTCMD_POS_GETSTATUS)));
        // Has to be checked before waiting, since the arrival of the answer replaces this text
        // with the "Size:" form compared below.
        QCOMPARE(m_client->statusText(), QStringLiteral("Запрос отправлен"));
        QTRY_COMPARE_WITH_TIMEOUT(answers.count(), round, 10000);

        const QByteArray answer = answers.last().at(0).toByteArray();
        QVERIFY(answer.startsWith("<?xml"));
        QVERIFY(answer.endsWith("</ArmResponse>"));
        ofdfnarm::ZebArmResponse response;
        response.fromString(QString::fromUtf8(answer));
        QCOMPARE(response.commandCode(), quint32(ofdfnarm::EXTCMD_POS_GETSTATUS_RESPONSE));
        QCOMPARE(m_client->statusText(),
                 QStringLiteral("Size: %1 Data: ").arg(answer.size()) + QString::fromUtf8(answer));

        // The second request goes over the same connection.
        if (round == 1)
            localPort = m_client->socket().localPort();
        else
            QCOMPARE(m_client->socket().localPort(), localPort);
    }
    // Leaves time for a surplus answer to show up, such as the same one delivered twice.
    QTest::qWait(100);
    QCOMPARE(answers.count(), 2);
}

void CXMLProtocolClientTest::lateAnswerIsDropped()
{
    // The second half of the answer comes 2.5 s after the first.
    KktSimProcess sim({"--fault", "split:2:2500"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    m_client->setPeer(sim.host(), QString::number(sim.port()));
    QSignalSpy answers(m_client.get(), &CXMLProtocolClient::answerReady);

    QVERIFY(m_client->sendRequest(request(ofdfnarm::EXTCMD_POS_GETSTATUS)));
    // The first half alone must not keep the client waiting: its read window has to run out before
    // the second half comes.
    QTRY_COMPARE_WITH_TIMEOUT(m_client->statusText(),
                              QStringLiteral("Превышен интервал ожидания запроса"), 5000);
    // The connection has to go as well. On a kept one, the late half would run into the answer to
    // the next request.
    QTRY_COMPARE_WITH_TIMEOUT(m_client->socket().state(), QAbstractSocket::UnconnectedState, 3000);
    // Gives the late half a further second to turn up in the spy, if it were delivered after all.
    QTest::qWait(1000);
    QCOMPARE(answers.count(), 0);
}

void CXMLProtocolClientTest::reconnectAfterPeerClosed()
{
    // The fault has to hit the first request alone: the GETSTATUS requests further down need a
    // kktsim that still accepts connections and answers.
    KktSimProcess sim({"--fault", "close:0"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    m_client->setPeer(sim.host(), QString::number(sim.port()));
    QSignalSpy answers(m_client.get(), &CXMLProtocolClient::answerReady);
    QSignalSpy lost(m_client.get(), &CXMLProtocolClient::connectionLost);

    QVERIFY(m_client->sendRequest(request(ofdfnarm::EXTCMD_POS_GET_COMMAND_STATUS)));
    // Read while the connection stands, because a closed socket reports port 0. A different port
    // after the next request then proves a new connection.
    const quint16 firstPort = m_client->socket().localPort();
    // Reported as soon as the peer has closed, not when some timer runs out.
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 5000);
    QVERIFY2(lost.at(0).at(0).toString().startsWith(
                 QStringLiteral("Соединение закрыто ККТ до ответа (")),
             qPrintable(lost.at(0).at(0).toString()));
    QCOMPARE(m_client->statusText(), lost.at(0).at(0).toString());
    QVERIFY(!m_client->isAwaitingAnswer());
    QCOMPARE(m_client->socket().state(), QAbstractSocket::UnconnectedState);

    QVERIFY(m_client->sendRequest(request(ofdfnarm::EXTCMD_POS_GETSTATUS)));
    QVERIFY(m_client->socket().localPort() != firstPort);
    QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 1, 5000);
    QVERIFY(answers.at(0).at(0).toByteArray().contains("<Command>3</Command>"));
    QVERIFY(!m_client->isAwaitingAnswer());

    // Closed by either side after the answer, or by us while waiting: nothing was lost.
    QVERIFY(m_client->sendRequest(request(ofdfnarm::EXTCMD_POS_GETSTATUS)));
    m_client->disconnectFromHost();
    // Lets a loss reported late come in; the count has to stay at the 1 from the first part of the
    // test.
    QTest::qWait(200);
    QCOMPARE(lost.count(), 1);

    // Nor when the client goes while an answer is awaited (its owner is going too).
    int lostOnDestruction = 0;
    // Counts a signal sent while the client is being destroyed, when its handlers may belong to an
    // owner that is itself half gone.
    connect(m_client.get(), &CXMLProtocolClient::connectionLost, this,
            [&lostOnDestruction] { ++lostOnDestruction; });
    QVERIFY(m_client->sendRequest(request(ofdfnarm::EXTCMD_POS_GETSTATUS)));
    QVERIFY(m_client->isAwaitingAnswer());
    m_client.reset();
    QCOMPARE(lostOnDestruction, 0);
}

void CXMLProtocolClientTest::writeToClosedConnectionFails()
{
    KktSimProcess sim({"--fault", "close:0"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    m_client->setPeer(sim.host(), QString::number(sim.port()));
    QSignalSpy answers(m_client.get(), &CXMLProtocolClient::answerReady);

    QVERIFY(m_client->sendRequest(request(ofdfnarm::EXTCMD_POS_GET_COMMAND_STATUS)));
    // kktsim closes the connection; the event loop does not run, so the client still
    // takes it for open and writes the next request to it.
    pollfd closed {int(m_client->socket().socketDescriptor()), POLLIN | POLLRDHUP, 0};
    // poll() asks the kernel and leaves Qt's event loop alone, whereas qWait() or a QTRY macro
    // would let the socket notice the close. The result is 1 once the close has arrived and 0
    // after 5 s without it.
    QCOMPARE(::poll(&closed, 1, 5000), 1);
    // Confirms the starting point: without a socket that still looks connected, the next call
    // would simply reconnect and test nothing.
    QCOMPARE(m_client->socket().state(), QAbstractSocket::ConnectedState);

    // The failure has to come back from sendRequest() itself, not later through a signal.
    QVERIFY(!m_client->sendRequest(request(ofdfnarm::EXTCMD_POS_GETSTATUS)));
    const QString status = m_client->statusText();
    QVERIFY2(
        status.startsWith(QStringLiteral("Ошибка отправки запроса (127.0.0.1:%1 ").arg(sim.port())),
        qPrintable(status));
    QVERIFY2(status.endsWith(QLatin1Char(')')) && status.size() > 40, qPrintable(status));
    QCOMPARE(m_client->socket().state(), QAbstractSocket::UnconnectedState);

    // The next request goes over a new connection; the failed one never reached kktsim.
    QVERIFY(m_client->sendRequest(request(ofdfnarm::EXTCMD_POS_GETSTATUS)));
    QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 1, 5000);
    QVERIFY(answers.at(0).at(0).toByteArray().contains("<Command>3</Command>"));
    // An answer's code is the request's plus one, so a GETSTATUS answered with 3 was sent as 0x2.
    // Two such lines would mean that the failed request had arrived as well.
    QCOMPARE(sim.outputLines().filter(QStringLiteral("(0x2) ")).size(), 1);
}

void CXMLProtocolClientTest::requestSentFromAnswerHandler()
{
    // As the connect sequence does: the handler of one answer sends the next request,
    // and kktsim answers that before the handler has returned.
    KktSimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    m_client->setPeer(sim.host(), QString::number(sim.port()));

    QList<QByteArray> answers;
    connect(m_client.get(), &CXMLProtocolClient::answerReady, this,
            [this, &answers](const QByteArray &answer) {
                answers << answer;
                // Only the first answer triggers another request; otherwise the exchange would go
                // on without end.
                if (answers.size() == 1) {
                    QVERIFY(
                        m_client->sendRequest(request(ofdfnarm::EXTCMD_POS_GET_COMMAND_STATUS)));
                    // Runs a nested event loop inside the handler, so the second answer is
                    // delivered while the signal for the first is still being handled. The client
                    // has to be ready for that re-entry.
                    QTest::qWait(50);
                }
            });

    QVERIFY(m_client->sendRequest(request(ofdfnarm::EXTCMD_POS_GETSTATUS)));
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, 5000);
    // The code 1 belongs to GET_COMMAND_STATUS, so this is the second request's answer and not the
    // first one repeated.
    QVERIFY(answers.at(1).contains("<Command>1</Command>"));
}

void CXMLProtocolClientTest::connectFailures_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("shownAddress");
    // Tells whether the row has to go through the resolver; a numeric address must not.
    QTest::addColumn<bool>("nameLookup");

    QTest::newRow("connection refused") << "127.0.0.1"
                                        << "127.0.0.1" << false;
    // Answered by the test's own resolver: no DNS query leaves the machine.
    QTest::newRow("a host name that does not resolve") << "no-such-kkt.invalid"
                                                       << "no-such-kkt.invalid" << true;
}

void CXMLProtocolClientTest::connectFailures()
{
    QFETCH(QString, host);
    QFETCH(QString, shownAddress);
    QFETCH(bool, nameLookup);
    // The counter runs on for the whole process, so a row compares against its value at the start.
    const int lookupsBefore = invalidNameLookups();

    // A port that was free a moment ago: nobody listens there.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    // Read before close(), after which the server reports port 0.
    const QString port = QString::number(probe.serverPort());
    probe.close();

    m_client->setPeer(host, port);
    // Connecting happens inside sendRequest(), so both a refusal and a failed lookup show in its
    // result without waiting for a signal.
    QVERIFY(!m_client->sendRequest(request(ofdfnarm::EXTCMD_POS_GETSTATUS)));
    const QString status = m_client->statusText();
    QVERIFY2(
        status.startsWith(QStringLiteral("Ошибка подключения (%1:%2 ").arg(shownAddress, port)),
        qPrintable(status));
    QVERIFY2(status.endsWith(QLatin1Char(')')) && status.size() > 25, qPrintable(status));
    QCOMPARE(m_client->socket().state(), QAbstractSocket::UnconnectedState);
    // Checks whether a lookup took place, not how many: a single connect may ask more than once.
    QCOMPARE(invalidNameLookups() > lookupsBefore, nameLookup);
}

void CXMLProtocolClientTest::scriptedPeers_data()
{
    QTest::addColumn<int>("script");
    // An empty list sends scriptedPeers() into its failure branch. Rows that deliver answers
    // expect no loss, so their empty status is not compared.
    QTest::addColumn<QList<QByteArray>>("delivered");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("lostCount");

    QTest::newRow("two answers in one read come one by one")
        << int(ScriptedPeer::TwoAnswersAtOnce) << QList<QByteArray> {kFramed, kFramed} << QString()
        << 0;
    // The number in the text is the 1 << 20 set in scriptedPeers(), so the two have to change
    // together.
    QTest::newRow("flood without an end tag stops at the size limit")
        << int(ScriptedPeer::FloodWithoutEndTag) << QList<QByteArray>()
        << "Превышен допустимый размер ответа (1048576 байт)" << 1;
    QTest::newRow("trickle without an end tag stops at the time limit")
        << int(ScriptedPeer::TrickleWithoutEndTag) << QList<QByteArray>()
        << "Превышен интервал ожидания запроса" << 1;
    QTest::newRow("close right after the last piece loses nothing")
        << int(ScriptedPeer::AnswerInTwoPiecesThenClose) << QList<QByteArray> {kFramed} << QString()
        << 0;
    // The part in parentheses is Qt's own English error text.
    QTest::newRow("close after half an answer")
        << int(ScriptedPeer::HalfAnswerThenClose) << QList<QByteArray>()
        << "Соединение закрыто ККТ до ответа (The remote host closed the connection)" << 1;
}

void CXMLProtocolClientTest::scriptedPeers()
{
    QFETCH(int, script);
    QFETCH(QList<QByteArray>, delivered);
    QFETCH(QString, status);
    QFETCH(int, lostCount);

    ScriptedPeer peer {ScriptedPeer::Script(script)};
    QVERIFY(peer.listen(QHostAddress::LocalHost));
    // Both limits have to be in place before the request goes out. They are kept small so that the
    // failing rows end quickly.
    m_client->setReadTimeLimit(1500);
    m_client->setAnswerSizeLimit(1 << 20);
    m_client->setPeer(QStringLiteral("127.0.0.1"), QString::number(peer.serverPort()));
    QSignalSpy answers(m_client.get(), &CXMLProtocolClient::answerReady);
    QSignalSpy lost(m_client.get(), &CXMLProtocolClient::connectionLost);

    QVERIFY(m_client->sendRequest(request(ofdfnarm::EXTCMD_POS_GETSTATUS)));
    if (!delivered.isEmpty()) {
        // Two answers read at once still have to give two signals, each with one answer and
        // without the line feed behind it.
        QTRY_COMPARE_WITH_TIMEOUT(answers.count(), delivered.size(), 5000);
        for (int i = 0; i < delivered.size(); ++i)
            QCOMPARE(answers.at(i).at(0).toByteArray(), delivered.at(i));
        // Time for a surplus answer, and for the peer's close right behind the last piece, which
        // must not count as a loss.
        QTest::qWait(300);
        QCOMPARE(answers.count(), delivered.size());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(m_client->statusText(), status, 10000);
        // Reporting the error is not enough: the connection must really end. Otherwise the flood
        // and the trickle would go on.
        QTRY_VERIFY_WITH_TIMEOUT(peer.peerClosed(), 5000);
        QCOMPARE(answers.count(), 0);
    }
    // A dropped answer is reported with the client's reason.
    QCOMPARE(lost.count(), lostCount);
    // The signal has to carry the same text as the status, so a handler need not ask the client
    // for the reason.
    if (lostCount > 0)
        QCOMPARE(lost.at(0).at(0).toString(), status);
}

void CXMLProtocolClientTest::bytesAroundAnswersDropped_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QByteArray>("stray");

    QTest::newRow("final line feed 300 ms late")
        << QStringList {"--fault", "late-tail:300"} << QByteArray();
    // The argument carries the escapes as text, while the column holds the 10 bytes meant by them.
    // The "<?" looks like the start of an answer, so a client that trusts the first such bytes
    // would cut wrongly.
    QTest::newRow("stray bytes before every answer")
        << QStringList {"--fault", "garbage:noise\\x01<?\\r\\n"} << QByteArray("noise\x01<?\r\n");
    // Here the noise resembles the start of the root tag. Its zero byte would end a plain string,
    // which is why the expected value is given with its length of 7.
    QTest::newRow("stray bytes, late line feeds, answers in pieces")
        << QStringList {"--fault",   "garbage:<Arm \\x00\\n", "--fault", "late-tail:300", "--fault",
                        "split:7:30"}
        << QByteArray("<Arm \0\n", 7);
}

void CXMLProtocolClientTest::bytesAroundAnswersDropped()
{
    QFETCH(QStringList, faults);
    QFETCH(QByteArray, stray);

    KktSimProcess sim(faults);
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    m_client->setPeer(sim.host(), QString::number(sim.port()));
    QSignalSpy answers(m_client.get(), &CXMLProtocolClient::answerReady);
    QSignalSpy lost(m_client.get(), &CXMLProtocolClient::connectionLost);
    // Taken before the first request, since the log still holds the dropped bytes of earlier rows
    // and tests.
    const int droppedBefore = droppedBytesLogged();

    // Each request goes out as soon as the answer before it is in: the late line feed of one
    // answer comes while the next is awaited.
    const quint32 codes[] = {ofdfnarm::EXTCMD_POS_GETSTATUS, ofdfnarm::EXTCMD_POS_GET_KKT_COUNTERS,
                             ofdfnarm::EXTCMD_POS_GETSTATUS};
    for (int i = 0; i < 3; ++i) {
        QVERIFY(m_client->sendRequest(request(codes[i])));
        // Returns as soon as the answer is in, without waiting for its line feed, so the loop
        // sends the next request ahead of it.
        QTRY_COMPARE_WITH_TIMEOUT(answers.count(), i + 1, 10000);
        const QByteArray answer = answers.at(i).at(0).toByteArray();
        QVERIFY2(answer.startsWith("<?xml ") && answer.endsWith("</ArmResponse>"),
                 answer.constData());
        ofdfnarm::ZebArmResponse response;
        response.fromString(QString::fromUtf8(answer));
        // Request and answer codes differ by one, which shows that the stray bytes have not
        // shifted answers to the wrong request.
        QCOMPARE(response.commandCode(), codes[i] + 1);
    }
    // Every byte outside the three answers is logged as dropped: the stray bytes before each
    // and the line feed after each.
    const int expected = 3 * (stray.size() + 1);
    // Read again until the sum fits, because the line feed of the third answer may still be on its
    // way.
    QTRY_COMPARE_WITH_TIMEOUT(droppedBytesLogged() - droppedBefore, expected, 5000);
    // Dropping bytes must not cost the connection or produce a further answer.
    QCOMPARE(lost.count(), 0);
    QCOMPARE(m_client->socket().state(), QAbstractSocket::ConnectedState);
    QCOMPARE(answers.count(), 3);
}

// Sockets, timers and child processes need the event loop of the application object made here; no
// display is needed.
QTEST_GUILESS_MAIN(CXMLProtocolClientTest)
#include "tst_cxmlprotocolclient.moc"
