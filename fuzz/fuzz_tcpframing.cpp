#include "cxmlprotocolclient.h"
#include "fuzzinput.h"
#include "logger.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

const QByteArray kDeclaration("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
const QByteArray kRoot("<ArmResponse");
const QByteArray kEndTag("</ArmResponse>");
// Bytes the harness sends at most through one connection: a loopback socket per piece.
const int kLineLimit = 16 * 1024;

QTcpServer &server()
{
    static QTcpServer listening;
    if (!listening.isListening())
        FUZZ_ASSERT(listening.listen(QHostAddress::LocalHost));
    return listening;
}

// The answers the TCP client hands on when the register sends these pieces, one event loop
// pass apart, and then closes the connection.
QList<QByteArray> deliveries(const QList<QByteArray> &pieces)
{
    CXMLProtocolClient client;
    client.setPeer(QStringLiteral("127.0.0.1"), QString::number(server().serverPort()));
    client.setResponseRootName(QStringLiteral("ArmResponse"));
    QList<QByteArray> answers;
    QObject::connect(&client, &CXMLProtocolClient::answerReady,
                     [&answers](const QByteArray &answer) { answers.append(answer); });
    FUZZ_ASSERT(client.sendRequest("<?xml version=\"1.0\"?><ArmRequest/>"));
    FUZZ_ASSERT(server().waitForNewConnection(5000));
    QTcpSocket *peer = server().nextPendingConnection();
    FUZZ_ASSERT(peer);

    QEventLoop done;
    QObject::connect(&client.socket(), &QTcpSocket::disconnected, &done, &QEventLoop::quit);
    int next = 0;
    std::function<void()> writeNext = [&] {
        if (next == pieces.size()) {
            peer->disconnectFromHost();
            return;
        }
        peer->write(pieces.at(next++));
        peer->flush();
        QTimer::singleShot(0, peer, writeNext);
    };
    QTimer::singleShot(0, peer, writeNext);
    if (client.socket().state() != QAbstractSocket::UnconnectedState)
        done.exec();
    // The answers are handed on from the event loop.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    delete peer;
    return answers;
}

QByteArray without(QByteArray bytes, const QByteArray &part)
{
    while (bytes.contains(part))
        bytes.replace(part, QByteArray());
    return bytes;
}

} // namespace

// The TCP answer framing on a real loopback connection, fed whole and in random pieces.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_tcpframing";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static const bool quiet = [] {
        Logger::instance().setFilePatternAndTimeFormat(QStringLiteral("'/dev/null'"),
                                                       QStringLiteral("hh"));
        return true;
    }();
    (void)quiet;
    const QByteArray input = fuzzBytes(data, qMin<size_t>(size, kLineLimit));

    // Any bytes: how they are split does not change what is handed on, and each answer is
    // bytes of the line from a start to the first end tag after it.
    const QList<QByteArray> whole = deliveries({input});
    FUZZ_ASSERT(deliveries(randomPieces(input)) == whole);
    for (const QByteArray &answer : whole) {
        FUZZ_ASSERT(input.contains(answer));
        FUZZ_ASSERT(answer.startsWith("<?xml") || answer.startsWith(kRoot));
        FUZZ_ASSERT(answer.indexOf(kEndTag) == answer.size() - kEndTag.size());
    }

    // An answer after bytes that start none and before anything at all: it is handed on
    // once, whole, and nothing of it comes again with what follows.
    const int cut1 = size ? data[0] % (input.size() + 1) : 0;
    const int cut2 = size > 1 ? cut1 + data[1] % (input.size() - cut1 + 1) : cut1;
    const QByteArray before = without(without(without(input.left(cut1), "<?xml"), kRoot), "<");
    const QByteArray body = without(input.mid(cut1, cut2 - cut1), kEndTag);
    const QByteArray after = input.mid(cut2);
    const QByteArray answer = kDeclaration + "\n<ArmResponse>" + body + kEndTag;
    const QByteArray line = before + answer + after;
    for (const QList<QByteArray> &pieces : {QList<QByteArray> {line}, randomPieces(line)}) {
        const QList<QByteArray> answers = deliveries(pieces);
        FUZZ_ASSERT(!answers.isEmpty() && answers.first() == answer);
        for (int i = 1; i < answers.size(); ++i)
            FUZZ_ASSERT(after.contains(answers.at(i)));
    }
    return 0;
}
