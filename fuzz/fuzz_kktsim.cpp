#include "fuzzinput.h"
#include "requestframer.h"
#include "simfaults.h"
#include "simmodel.h"
#include "simservice.h"
#include "simstate.h"
#include "zebarmrequest.h"
#include "zebarmresponse.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

using namespace ofdfnarm;

namespace {

const QString kRequestId = QStringLiteral("{00000000-0000-0000-0000-00000000f0zz}");

// A command code from one byte: 0 to 249 as they are, the rest the firmware and FN codes.
quint32 commandCode(quint8 byte)
{
    static const quint32 high[] = {500, 501, 502, 503, 900, 901};
    return byte < 250 ? byte : high[byte - 250];
}

// The line bytes of one input: a chunk that starts with "<" goes on the line as it is; any
// other is a command code (its first byte) and a body, sent in a request envelope.
QByteArray lineBytes(const QByteArray &input)
{
    QByteArray line;
    for (const QByteArray &chunk : input.split('\0')) {
        if (chunk.isEmpty())
            continue;
        if (chunk.startsWith('<')) {
            line += chunk;
            continue;
        }
        ZebArmRequest request;
        request.m_requestId = kRequestId;
        request.setCommandCode(commandCode(quint8(chunk.at(0))));
        request.setBody(chunk.mid(1));
        line += request.toByteArray();
    }
    return line;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    FUZZ_ASSERT(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_ASSERT(file.write(bytes) == bytes.size());
}

} // namespace

// kktsim end to end: the line's bytes in random pieces through its request framing, each
// request through the service and the register model, as kktsim's line handling does; the
// register's state in memory, then kept in its file and opened again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The register's clock in one zone on every machine, so that an input behaves alike
    // everywhere; the C library also reads a zone named this way once, not at every local time.
    static const bool zone = qputenv("TZ", "Europe/Moscow");
    (void)zone;
    static int argc = 1;
    static char name[] = "fuzz_kktsim";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    const QByteArray line = lineBytes(fuzzBytes(data, size));
    RequestFramer whole;
    const QList<QByteArray> requests = whole.feed(line);
    RequestFramer pieces;
    QList<QByteArray> framed;
    for (const QByteArray &piece : randomPieces(line))
        framed += pieces.feed(piece);
    FUZZ_ASSERT(framed == requests);

    SimModel::Options options;
    options.firmwareOutPath = QDir(fuzzScratchDir()).filePath(QStringLiteral("firmware.bin"));
    options.registered = size > 0 && (data[size - 1] & 1);
    SimModel model(options);
    QString error;
    FUZZ_ASSERT(model.open(&error));
    QString printed;
    QTextStream out(&printed);
    // The printed lines go nowhere; printing them is part of the handling.
    SimService service(&model, SimFaults(), &out, false);
    service.setPrintRequests(true);

    for (const QByteArray &request : requests) {
        FUZZ_ASSERT(request.endsWith("</ArmRequest>"));
        const SimReply reply = service.handle(request);
        FUZZ_ASSERT(!reply.close);
        if (reply.pieces.isEmpty())
            continue; // a request whose command cannot be read is dropped
        QByteArray answer;
        for (const SimReply::Piece &piece : reply.pieces)
            answer += piece.bytes;
        // Every answer is one envelope the window reads, for the command that was asked.
        ZebArmResponse response;
        try {
            response.fromString(QString::fromUtf8(answer));
        } catch (const std::exception &) {
            FUZZ_ASSERT(!"kktsim's answer is not an envelope");
        }
        ZebArmRequest envelope;
        try {
            envelope.fromString(QString::fromUtf8(request));
            FUZZ_ASSERT(response.commandCode() == envelope.m_command.trimmed().toUInt() + 1);
            FUZZ_ASSERT(response.m_requestId == envelope.m_requestId);
        } catch (const std::exception &) {
        }
    }

    // The state it would keep reads back as it was written, and opens again as the same
    // register. Writing and reading the state costs several times the requests: one input in
    // eight checks it, chosen by its bytes, so that a failing input fails again.
    if (qHash(fuzzBytes(data, size)) % 8 != 0)
        return 0;
    const QByteArray saved = model.stateBytes();
    SimState state;
    FUZZ_ASSERT(state.fromBytes(saved, &error));
    FUZZ_ASSERT(state.toBytes() == saved);
    options.statePath = QDir(fuzzScratchDir()).filePath(QStringLiteral("state.json"));
    writeFile(options.statePath, saved);
    SimModel reopened(options);
    FUZZ_ASSERT(reopened.open(&error));
    FUZZ_ASSERT(reopened.stateBytes() == saved);
    return 0;
}
