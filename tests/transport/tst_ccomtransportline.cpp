/*
 * Checks sending, answer framing, logging and failure handling of CComTransport on a line whose
 * far end is either LinePeer, written to by the test itself, or a kktsim process. Before each row
 * init() makes a fresh directory and pty pair; writeIni() then maps COM1 to the first link, and
 * startTransport() opens the port and, if asked, the peer on the second link. Test and transport
 * share one thread, so timers and port events run only while some wait spins the event loop.
 * Answers are mostly counted with a spy on readyProc, and log text is read back from the logger's
 * current file.
 */
#include "ccomtransport.h"
#include "commandcodes.h"
#include "kktsimprocess.h"
#include "logger.h"
#include "ptypair.h"
#include "zebarmrequest.h"
#include "zebarmresponse.h"

#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using ofdfnarm::CComTransport;

namespace {

const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
const QByteArray kRequest = kDeclaration + "\n<ArmRequest><Command>0</Command></ArmRequest>\n";
// The answer is 155 bytes long, and its final line feed lies after the end tag. The tests expect
// that line feed to be delivered too.
const QByteArray kAnswer = kDeclaration
    + "\n<ArmResponse><Result>0</Result><Command>1</Command>"
      "<ResponseData><![CDATA[<Status/>]]></ResponseData></ArmResponse>\n";

// Cuts bytes into at most the given number of parts, rounding the step up so that no remainder is
// left over. For 10 bytes and 3 pieces the step is 4 and the parts hold 4, 4 and 2 bytes. Rounding
// can also give fewer parts: 5 bytes in 4 pieces have step 2 and make 3 parts. Empty input gives
// an empty list; pieces must not be 0.
QList<QByteArray> splitInto(const QByteArray &bytes, int pieces)
{
    QList<QByteArray> parts;
    const int step = (bytes.size() + pieces - 1) / pieces;
    for (int offset = 0; offset < bytes.size(); offset += step)
        parts << bytes.mid(offset, step);
    return parts;
}

} // namespace

// The COM transport over a socat pty pair with a scripted KKT on the far end.
class CComTransportLineTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void exchange_data();
    void exchange();
    void kktsimOnTheLine_data();
    void kktsimOnTheLine();
    void requestSentFromAnswerHandler();
    void answerFraming_data();
    void answerFraming();
    void waitIsLoggedOnce_data();
    void waitIsLoggedOnce();
    void secondSendWhileBusyFails();
    void stoppedLineFailsTheSend();
    void shortWriteLogMasksPassword();
    void startFailures_data();
    void startFailures();
    void lineGoesAway_data();
    void lineGoesAway();

private:
    // Writes rarud-pos.ini with COM1 on the transport's end of the line.
    void writeIni(const QVariantMap &comport = QVariantMap());
    // A started transport on the line and the scripted peer on its other end.
    bool startTransport(const QVariantMap &comport = QVariantMap(), bool scriptedPeer = true);
    QString device() const { return m_line.firstEnd(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    PtyPair m_line;
    std::unique_ptr<CComTransport> m_transport;
    LinePeer m_peer;
};

void CComTransportLineTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Must be set before a transport is created, because rarud-pos.ini is looked up in this
    // directory.
    qputenv("QUORVAN_DATA_DIR", QFile::encodeName(m_dir->path()));
    Logger::instance().setFilePatternAndTimeFormat(Logger::defaultFilePattern(m_dir->path()),
                                                   QStringLiteral("hh:mm:ss.zzz"));
    QString error;
    QVERIFY2(m_line.start(m_dir->path(), &error), qPrintable(error));
}

void CComTransportLineTest::cleanup()
{
    // The order counts: the transport goes first, while its line still exists, and the directory
    // last, because stop() still has to remove the socat links in it.
    m_transport.reset();
    m_peer.close();
    m_line.stop();
    m_dir.reset();
}

void CComTransportLineTest::writeIni(const QVariantMap &comport)
{
    QVariantMap values {{"port", 1},     {"baud", 115200},   {"databits", 8}, {"parity", 0},
                        {"stopbits", 1}, {"flowcontrol", 0}, {"useppp", "n"}};
    // Values given by the caller replace the defaults of the same key, so a row names only what
    // differs.
    for (auto it = comport.cbegin(); it != comport.cend(); ++it)
        values.insert(it.key(), it.value());
    QSettings ini(m_dir->filePath(QStringLiteral("rarud-pos.ini")), QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        ini.setValue(QStringLiteral("comport/") + it.key(), it.value());
    // Without this override COM1 would stand for the first serial device of the machine instead of
    // the pty.
    ini.setValue(QStringLiteral("devices/com1"), device());
    // Writes the file now, so that status() can report a failed write and the transport finds the
    // values.
    ini.sync();
    QCOMPARE(ini.status(), QSettings::NoError);
}

// The INI has to be complete before init() reads it. In init(1, -1) the 1 selects COM1 and -1
// keeps the flow control from the file, so the comport argument decides it. With scriptedPeer
// false the second end stays unopened here and is left to kktsim, as two readers on one end would
// take bytes from each other.
bool CComTransportLineTest::startTransport(const QVariantMap &comport, bool scriptedPeer)
{
    writeIni(comport);
    m_transport = std::make_unique<CComTransport>();
    // The root name sets the tags that frame an answer: the open and end tags of ArmResponse named
    // in the error texts below.
    m_transport->setResponseRootName(QStringLiteral("ArmResponse"));
    if (!m_transport->init(1, -1) || !m_transport->rs232ConnectionStart()) {
        qWarning() << m_transport->statusText();
        return false;
    }
    return !scriptedPeer || m_peer.open(m_line.secondEnd());
}

void CComTransportLineTest::exchange_data()
{
    QTest::addColumn<int>("flowControl");

    QTest::newRow("no flow control") << 0;
    // A pty has no modem lines: the DTR set-up is logged and skipped.
    QTest::newRow("hardware flow control") << 1;
    QTest::newRow("software flow control") << 2;
}

void CComTransportLineTest::exchange()
{
    QFETCH(int, flowControl);

    QVERIFY(startTransport());
    // startTransport() has opened the port with flow control 0. The row's choice is stored next,
    // and the stop and start that follow open the port again with it.
    m_transport->init(1, flowControl);
    m_transport->rs232ConnectionStop();
    QVERIFY2(m_transport->rs232ConnectionStart(), qPrintable(m_transport->statusText()));
    QCOMPARE(m_transport->statusText(),
             QStringLiteral("CComTransport::rs232ConnectionStart() - SUCCESS"));

    QSignalSpy answers(m_transport.get(), &CComTransport::readyProc);
    // The second round shows that a finished exchange leaves the line ready for another one, and
    // that nothing of the first answer is added to the second.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(m_transport->sendData(kRequest));
        QCOMPARE(m_transport->statusText(), QStringLiteral("Данные успешно отправлены"));
        QCOMPARE(m_peer.readUntil("</ArmRequest>\n", 5000), kRequest);
        QVERIFY(m_peer.write(kAnswer));
        QTRY_COMPARE_WITH_TIMEOUT(answers.count(), round + 1, 5000);
        QCOMPARE(answers.at(round).at(0).toByteArray(), kAnswer);
    }

    m_transport->rs232ConnectionStop();
    QVERIFY(!m_transport->serialPort().isOpen());
}

// Each row adds kktsim arguments. Ten pieces 220 ms apart have nine gaps, about 1980 ms, which
// fits in the 6 second wait for an answer.
void CComTransportLineTest::kktsimOnTheLine_data()
{
    QTest::addColumn<QStringList>("faults");

    QTest::newRow("plain answers") << QStringList();
    QTest::newRow("noise before every answer")
        << QStringList {"--fault", "garbage:\\x00\\xffnoise\\r\\n"};
    QTest::newRow("answers in ten pieces over two seconds")
        << QStringList {"--fault", "split:10:220"};
}

void CComTransportLineTest::kktsimOnTheLine()
{
    QFETCH(QStringList, faults);

    // start() also waits for kktsim's serial line, so the far end is in use before the first
    // request is sent.
    KktSimProcess sim(QStringList {"--serial", m_line.secondEnd()} + faults);
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    QVERIFY(startTransport(QVariantMap(), false));
    QSignalSpy answers(m_transport.get(), &CComTransport::readyProc);

    const quint32 codes[]
        = {ofdfnarm::EXTCMD_POS_GETSTATUS, ofdfnarm::EXTCMD_POS_GET_COMMAND_STATUS};
    for (quint32 code : codes) {
        ofdfnarm::ZebArmRequest request;
        request.setCommandCode(code);
        // A quick answer is delivered while the send still waits.
        const int expected = answers.count() + 1;
        QVERIFY2(m_transport->sendData(request.toByteArray()),
                 qPrintable(m_transport->statusText()));
        QTRY_COMPARE_WITH_TIMEOUT(answers.count(), expected, 6000);

        // The answer has to begin with the declaration in the noise row too, so the transport must
        // have dropped the bytes in front of it.
        const QByteArray answer = answers.last().at(0).toByteArray();
        QVERIFY2(answer.startsWith(kDeclaration), answer.left(60).constData());
        ofdfnarm::ZebArmResponse response;
        response.fromString(QString::fromUtf8(answer));
        // An answer carries the code of its request plus one. Together with the request id this
        // ties it to the request just sent, not to an earlier one.
        QCOMPARE(response.commandCode(), code + 1);
        QCOMPARE(response.m_requestId, request.m_requestId);
    }
    // Two requests were sent; the extra wait gives a duplicate or a leftover time to show up as a
    // third answer.
    QTest::qWait(100);
    QCOMPARE(answers.count(), 2);
}

void CComTransportLineTest::requestSentFromAnswerHandler()
{
    // As the connect sequence does: the handler of one answer sends the next request,
    // and kktsim answers that before the handler has returned.
    KktSimProcess sim({"--serial", m_line.secondEnd()});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    QVERIFY(startTransport(QVariantMap(), false));

    QList<QByteArray> answers;
    connect(m_transport.get(), &CComTransport::readyProc, this,
            [this, &answers](const QByteArray &answer) {
                answers << answer;
                // Only the first answer triggers a new request; otherwise the handler would go on
                // sending for as long as answers came.
                if (answers.size() == 1) {
                    ofdfnarm::ZebArmRequest next;
                    next.setCommandCode(ofdfnarm::EXTCMD_POS_GET_COMMAND_STATUS);
                    QVERIFY(m_transport->sendData(next.toByteArray()));
                    // Runs the event loop while the handler is still on the stack, so the second
                    // answer can arrive inside it. The transport must neither lose that answer nor
                    // mix it with the one being delivered.
                    QTest::qWait(50);
                }
            });

    ofdfnarm::ZebArmRequest first;
    first.setCommandCode(ofdfnarm::EXTCMD_POS_GETSTATUS);
    QVERIFY(m_transport->sendData(first.toByteArray()));
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, 5000);
    QVERIFY(answers.at(1).contains("<Command>1</Command>"));
}

// Pieces are written pauseMs apart. A filled delivered column means exactly these bytes must
// arrive as one answer; an empty one means no answer, and status is then the expected error with
// the device in place of %1.
void CComTransportLineTest::answerFraming_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<QByteArray>("delivered");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("receiveTimeoutMs");

    // Complete and well closed, but the attribute means the literal open tag ArmResponse without
    // attributes does not occur in it.
    const QByteArray openTagLess
        = kDeclaration + "<ArmResponse version=\"1\"><Result>0</Result></ArmResponse>";
    const QByteArray unfinished = kDeclaration + "<ArmResponse><Result>0</Result>";

    QTest::newRow("answer in one write")
        << QList<QByteArray> {kAnswer} << 0 << kAnswer << QString() << 30000;
    // The 155 bytes are cut with step 8 into 19 pieces of 8 bytes and one of 3. The last is
    // written after 1900 ms, so the transport has to keep a partial answer across many reads.
    QTest::newRow("answer in twenty pieces over two seconds")
        << splitInto(kAnswer, 20) << 100 << kAnswer << QString() << 30000;
    // The length of 10 is given because the text starts with a null byte; taken as a plain C
    // string it would be empty.
    QTest::newRow("stray bytes before the declaration are dropped")
        << QList<QByteArray> {QByteArray("\x00\xff noise\r\n", 10), kAnswer} << 50 << kAnswer
        << QString() << 30000;
    // The first piece stops in the middle of the Result end tag. The declaration that follows must
    // still count as a new start, although the earlier one was never closed.
    QTest::newRow("the rest of a broken answer before the answer is dropped")
        << QList<QByteArray> {unfinished.left(unfinished.size() - 5), kAnswer} << 50 << kAnswer
        << QString() << 30000;
    // The line end after the end tag belongs to the delivered bytes, while the next declaration
    // and what follows it do not.
    QTest::newRow("bytes after the end tag in the same read are dropped")
        << QList<QByteArray> {kAnswer + "\r\n" + kDeclaration + "<ArmResp"} << 0
        << kAnswer + "\r\n"
        << QString() << 30000;
    QTest::newRow("no declaration")
        << QList<QByteArray> {kAnswer.mid(kDeclaration.size())} << 0 << QByteArray()
        << "Port %1, error: Incomplete data - start tag \"<?xml version=\"1.0\" "
           "encoding=\"UTF-8\"?>\" not found"
        << 30000;
    QTest::newRow("open tag with attributes")
        << QList<QByteArray> {openTagLess} << 0 << QByteArray()
        << "Port %1, error: incomplete data - open tag \"<ArmResponse>\" not found" << 30000;
    // The timeout is cut from 30000 to 1500 ms, so the error appears well within the 8 seconds the
    // test waits for it.
    QTest::newRow("no end tag within the read window")
        << QList<QByteArray> {unfinished} << 0 << QByteArray()
        << "Port %1, error: incomplete data - end tag \"</ArmResponse>\" not found" << 1500;

    // A flood without an end tag ends at the read limit like any unfinished answer.
    QList<QByteArray> flood {kDeclaration + "<ArmResponse>"};
    // Together 3276800 bytes. The chunks are 20 ms apart and the last is due at 2000 ms, later
    // than the 1500 ms receive timeout, so data is still being written when the window ends.
    for (int i = 0; i < 100; ++i)
        flood << QByteArray(32768, 'x');
    QTest::newRow("flood without an end tag")
        << flood << 20 << QByteArray()
        << "Port %1, error: incomplete data - end tag \"</ArmResponse>\" not found" << 1500;
}

void CComTransportLineTest::answerFraming()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, pauseMs);
    QFETCH(QByteArray, delivered);
    QFETCH(QString, status);
    QFETCH(int, receiveTimeoutMs);

    QVERIFY(startTransport());
    m_transport->setReceiveTimeout(receiveTimeoutMs);
    QSignalSpy answers(m_transport.get(), &CComTransport::readyProc);

    // Writes still pending when the row ends die with it.
    QObject pending;
    // All writes are scheduled before the first wait. They fire from the event loop inside the
    // waits below, so pieces arrive while the transport is reading. The piece is captured by value
    // because the timer outlives the loop step.
    for (int i = 0; i < pieces.size(); ++i) {
        const QByteArray piece = pieces.at(i);
        QTimer::singleShot(i * pauseMs, &pending, [this, piece] { m_peer.write(piece); });
    }

    if (!delivered.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 1, 5000);
        QCOMPARE(answers.at(0).at(0).toByteArray(), delivered);
        // Nothing left over comes as a second answer.
        QTest::qWait(200);
        QCOMPARE(answers.count(), 1);
    } else {
        // A broken answer gives no readyProc signal, so the status text is the only thing to poll.
        QTRY_COMPARE_WITH_TIMEOUT(m_transport->statusText(), status.arg(device()), 8000);
        QCOMPARE(answers.count(), 0);
    }
}

// The waits column counts the silent stretches inside an answer. Halves of 78 and 77 bytes have
// one gap, thirds of 52, 52 and 51 bytes have two, and a lone half has one that lasts until the
// timeout.
void CComTransportLineTest::waitIsLoggedOnce_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<bool>("delivered");
    QTest::addColumn<int>("waits");

    const QList<QByteArray> halves = splitInto(kAnswer, 2);
    const QList<QByteArray> thirds = splitInto(kAnswer, 3);
    QTest::newRow("one pause inside the answer") << halves << true << 1;
    QTest::newRow("two pauses inside the answer") << thirds << true << 2;
    QTest::newRow("half an answer until the read timeout")
        << QList<QByteArray> {halves.first()} << false << 1;
}

void CComTransportLineTest::waitIsLoggedOnce()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, delivered);
    QFETCH(int, waits);

    QVERIFY(startTransport());
    // Has to be longer than the pauses: three pieces need 800 ms in all, while the lone half runs
    // into the timeout after 1500 ms.
    m_transport->setReceiveTimeout(1500);
    QSignalSpy answers(m_transport.get(), &CComTransport::readyProc);
    // Each piece after the first comes 400 ms later: about 40 reads find nothing.
    QObject pending;
    for (int i = 0; i < pieces.size(); ++i) {
        const QByteArray piece = pieces.at(i);
        QTimer::singleShot(i * 400, &pending, [this, piece] { m_peer.write(piece); });
    }
    if (delivered)
        QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 1, 8000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(m_transport->statusText().contains(QStringLiteral("end tag")),
                                 8000);

    QFile file(Logger::instance().currentFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    // Catches both forms of the message, the plain one and the one with a count; the loop below
    // sorts them by the pattern.
    const QStringList failed = lines.filter(QStringLiteral("bufferReceive() failed"));
    QStringList first;
    QList<int> counts;
    // Anchored at the line end only, because the log line begins with a time stamp or other prefix
    // that varies.
    static const QRegularExpression count(QStringLiteral(
        "WARNING: hw: CComTransport::handleReadyRead\\(\\) - m_serialPort.bufferReceive\\(\\) "
        "failed (\\d+) times in a row$"));
    for (const QString &line : failed) {
        const QRegularExpressionMatch match = count.match(line);
        if (match.hasMatch())
            counts << match.captured(1).toInt();
        else
            first << line;
    }
    // One line when a wait starts and one with its count when it ends.
    QCOMPARE(first.size(), waits);
    for (const QString &line : first)
        QVERIFY2(line.endsWith(QStringLiteral("WARNING: hw: CComTransport::handleReadyRead() - "
                                              "m_serialPort.bufferReceive() failed")),
                 qPrintable(line));
    QCOMPARE(counts.size(), waits);
    // A count above 1 shows that repeated empty reads were really folded into one line, not that
    // only a single read failed.
    for (int repeats : counts)
        QVERIFY2(repeats > 1, qPrintable(QString::number(repeats)));
    // The timeout is logged once for the unfinished answer and not at all when the answer came
    // through.
    QCOMPARE(lines.filter(QStringLiteral("read timeout exceeded")).size(), delivered ? 0 : 1);
}

void CComTransportLineTest::secondSendWhileBusyFails()
{
    QVERIFY(startTransport());
    const QByteArray second = kDeclaration + "<ArmRequest><Command>2</Command></ArmRequest>";

    // Fires inside the nested wait of the first send.
    bool secondResult = true;
    QString secondStatus;
    // secondResult starts as true, so the check below also fails if this timer never ran.
    QTimer::singleShot(0, this, [&] {
        secondResult = m_transport->sendData(second);
        secondStatus = m_transport->statusText();
    });
    QVERIFY(m_transport->sendData(kRequest));
    QCOMPARE(m_transport->statusText(), QStringLiteral("Данные успешно отправлены"));
    QCOMPARE(secondResult, false);
    QCOMPARE(
        secondStatus,
        QStringLiteral("Ошибка при отправке данных: линия занята отправкой предыдущего запроса"));

    // Gives bytes of the refused request time to reach the peer, so that their absence means
    // something.
    QTest::qWait(200);
    QCOMPARE(m_peer.readAvailable(), kRequest);

    // The line is free again afterwards.
    QVERIFY(m_transport->sendData(second));
    QCOMPARE(m_peer.readUntil("</ArmRequest>", 5000), second);
}

void CComTransportLineTest::stoppedLineFailsTheSend()
{
    // Flow control 2 is the software kind, which makes the transport's end obey the XOFF byte sent
    // below.
    QVERIFY(startTransport({{"flowcontrol", 2}}));
    // Short limits keep the failing send brief; the stopped line would otherwise hold it for the
    // default time.
    m_transport->setSendTimeouts(300, 300);
    QVERIFY(m_peer.write("\x13")); // XOFF: the line stops taking bytes
    QTest::qWait(100);

    // The payload is large, so that it cannot simply vanish into buffers while the line is
    // stopped.
    const QByteArray big
        = kDeclaration + "<ArmRequest>" + QByteArray(256 * 1024, 'x') + "</ArmRequest>\n";
    QVERIFY(!m_transport->sendData(big));
    QVERIFY2(m_transport->statusText().startsWith(QStringLiteral("Port %1, error: ").arg(device())),
             qPrintable(m_transport->statusText()));
    // A send that times out is not a lost line: the port stays open for the next request.
    QVERIFY(m_transport->serialPort().isOpen());

    // Once the line runs again only the next request arrives whole, nothing of the dropped one
    // is left queued behind it.
    QVERIFY(m_peer.write("\x11")); // XON
    QVERIFY2(m_transport->sendData(kRequest), qPrintable(m_transport->statusText()));
    // Part of the dropped request may already have left before the failure, so the received bytes
    // are not compared as a whole. They must end with the new request and hold one end tag, which
    // is that request's own.
    const QByteArray received = m_peer.readUntil(kRequest, 5000);
    QVERIFY(received.endsWith(kRequest));
    QCOMPARE(received.count("</ArmRequest>"), 1);
}

void CComTransportLineTest::shortWriteLogMasksPassword()
{
    // The peer reads nothing: the line takes only what its buffers hold.
    QVERIFY(startTransport());
    m_transport->setSendTimeouts(300, 300);
    const QByteArray secret = "Qv7-line-secret";
    // The password stands near the start, so it lies in the part the line accepts, and 4 MiB of
    // filler make sure the write stays incomplete.
    const QByteArray big = kDeclaration + "<ArmRequest><Password>" + secret + "</Password>"
        + QByteArray(4 * 1024 * 1024, 'x') + "</ArmRequest>\n";
    QVERIFY(!m_transport->sendData(big));

    QFile file(Logger::instance().currentFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    const int at = log.indexOf("incomplete write");
    QVERIFY(at >= 0);
    // Zero bytes written would mean the line took nothing, and the case of a partly written
    // request would not have been reached.
    QVERIFY2(!log.contains("bytes_written=0 "), log.mid(at, 200).constData());
    QVERIFY(log.contains("<Password>********</Password>"));
    QVERIFY(!log.contains(secret));
    // The password must not appear as hex digits either, as it would in a byte dump.
    QVERIFY(!log.contains(secret.toHex()));
}

// The status column holds only the beginning of the message. Two rows stop at the opening bracket,
// because the text after it comes from the failed call.
void CComTransportLineTest::startFailures_data()
{
    QTest::addColumn<QVariantMap>("comport");
    QTest::addColumn<bool>("secondOpener");
    QTest::addColumn<QString>("status");

    QTest::newRow("useppp leaves the port alone")
        << QVariantMap {{"useppp", "y"}} << false
        << "CComTransport::rs232ConnectionStart() - error: unfinished";
    QTest::newRow("device already open elsewhere")
        << QVariantMap() << true
        << "CComTransport::rs232ConnectionStart() FAILED: %1 - error: m_serialPort.open() failed (";
    QTest::newRow("baud rate 0") << QVariantMap {{"baud", 0}} << false
                                 << "CComTransport::rs232ConnectionStart() FAILED: %1 - error: "
                                    "m_serialPort.setBaudRate(0) failed (";
}

// Uses writeIni() and its own transports, since startTransport() treats a failed start as an
// error. The holder lives until the end of the function, so the device is still open when the
// second transport tries it.
void CComTransportLineTest::startFailures()
{
    QFETCH(QVariantMap, comport);
    QFETCH(bool, secondOpener);
    QFETCH(QString, status);

    writeIni(comport);
    CComTransport holder;
    if (secondOpener) {
        holder.init(1, -1);
        QVERIFY(holder.rs232ConnectionStart());
    }

    CComTransport transport;
    transport.init(1, -1);
    QVERIFY(!transport.rs232ConnectionStart());
    // replace() leaves a text without %1 as it is, which the useppp row needs; arg() would print a
    // warning there.
    QVERIFY2(transport.statusText().startsWith(status.replace(QStringLiteral("%1"), device())),
             qPrintable(transport.statusText()));
    // With useppp set, start() refuses before it opens anything, and stop() reports false too.
    if (comport.contains(QStringLiteral("useppp"))) {
        QVERIFY(!transport.serialPort().isOpen());
        QVERIFY(!transport.rs232ConnectionStop());
    }
}

// A payload size of 0 selects the idle case, where no send is running when the line goes; its
// sendStatus is unused.
void CComTransportLineTest::lineGoesAway_data()
{
    QTest::addColumn<int>("payloadSize");
    QTest::addColumn<QString>("sendStatus");

    QTest::newRow("while idle") << 0 << QString();
    QTest::newRow("during a send") << 4 * 1024
            * 1024 << "Ошибка при отправке данных: %1: CSerialPortTest - ERROR port is not open";
}

void CComTransportLineTest::lineGoesAway()
{
    QFETCH(int, payloadSize);
    QFETCH(QString, sendStatus);

    // The spy can record the error argument only if its type is known to the meta-object system.
    qRegisterMetaType<QSerialPort::SerialPortError>();
    QVERIFY(startTransport());
    QSignalSpy errors(&m_transport->serialPort(), &QSerialPort::errorOccurred);

    if (payloadSize > 0) {
        // The peer reads nothing, so the send is still queued when socat goes.
        QTimer::singleShot(300, this, [this] { m_line.stop(); });
        // The timer above fires in the nested wait of this call. The content does not matter here,
        // only that 4 MiB are more than the line takes without a reader.
        QVERIFY(!m_transport->sendData(QByteArray(payloadSize, 'z')));
        QCOMPARE(m_transport->statusText(), sendStatus.arg(device()));
    } else {
        m_line.stop();
    }

    // The loss is noticed through port events, so the port may close only after the event loop has
    // run.
    QTRY_VERIFY_WITH_TIMEOUT(!m_transport->serialPort().isOpen(), 3000);
    // Once closed, the dead line stops signalling.
    const int signalled = errors.count();
    QTest::qWait(300);
    QCOMPARE(errors.count(), signalled);
    // A hung-up descriptor can report itself ready again and again. The limit makes sure the port
    // was closed after a few errors and not after a flood.
    QVERIFY2(signalled < 50, qPrintable(QString::number(signalled)));

    // A send on the closed port has to fail with a reason in the status text.
    QVERIFY(!m_transport->sendData(kRequest));
    QVERIFY(!m_transport->statusText().isEmpty());
}

// A console main with an event loop is enough, so the tests need no display.
QTEST_GUILESS_MAIN(CComTransportLineTest)
#include "tst_ccomtransportline.moc"
