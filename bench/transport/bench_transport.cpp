// Request/answer round trips per second against kktsim, over loopback TCP and
// over a socat pty pair, each beside a raw client doing the same exchanges.
//
//     build/bench/transport/bench_transport [exchanges]

#include "ccomtransport.h"
#include "commandcodes.h"
#include "cxmlprotocolclient.h"
#include "kktsimprocess.h"
#include "logger.h"
#include "ptypair.h"
#include "zebarmrequest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

namespace {

const QByteArray kEndTag = "</ArmResponse>";

QByteArray statusRequest()
{
    ofdfnarm::ZebArmRequest request;
    request.setCommandCode(ofdfnarm::EXTCMD_POS_GETSTATUS);
    return request.toByteArray();
}

void report(const char *what, int exchanges, qint64 elapsedMs)
{
    std::printf("%-28s %6d exchanges %8lld ms %10.1f per second\n", what, exchanges,
                static_cast<long long>(elapsedMs),
                elapsedMs > 0 ? exchanges * 1000.0 / elapsedMs : 0.0);
}

// Waits in the event loop until the counter reaches the target; false on timeout.
bool waitForCount(const int &counter, int target, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (counter < target && elapsed.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return counter >= target;
}

qint64 benchTcpClient(const KktSimProcess &sim, int exchanges)
{
    CXMLProtocolClient client;
    client.setResponseRootName(QStringLiteral("ArmResponse"));
    client.setPeer(sim.host(), QString::number(sim.port()));
    int answers = 0;
    QObject::connect(&client, &CXMLProtocolClient::answerReady, [&answers] { ++answers; });

    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < exchanges; ++i) {
        if (!client.sendRequest(statusRequest()) || !waitForCount(answers, i + 1, 5000))
            return -1;
    }
    return elapsed.elapsed();
}

qint64 benchTcpRaw(const KktSimProcess &sim, int exchanges)
{
    QTcpSocket socket;
    socket.connectToHost(sim.host(), sim.port());
    if (!socket.waitForConnected(2000))
        return -1;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < exchanges; ++i) {
        socket.write(statusRequest());
        QByteArray answer;
        while (!answer.contains(kEndTag)) {
            if (!socket.waitForReadyRead(5000))
                return -1;
            answer += socket.readAll();
        }
    }
    return elapsed.elapsed();
}

qint64 benchSerialTransport(const QString &device, const QString &dataDir, int exchanges)
{
    ofdfnarm::CComTransport transport;
    transport.SaveParamDefaults();
    QSettings ini(dataDir + QStringLiteral("/rarud-pos.ini"), QSettings::IniFormat);
    ini.setValue(QStringLiteral("devices/com1"), device);
    ini.sync();
    transport.setResponseRootName(QStringLiteral("ArmResponse"));
    if (!transport.init(1, 0) || !transport.rs232ConnectionStart()) {
        std::fprintf(stderr, "%s\n", qPrintable(transport.statusText()));
        return -1;
    }
    int answers = 0;
    QObject::connect(&transport, &ofdfnarm::CComTransport::readyProc, [&answers] { ++answers; });

    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < exchanges; ++i) {
        if (!transport.sendData(statusRequest()) || !waitForCount(answers, i + 1, 5000))
            return -1;
    }
    const qint64 ms = elapsed.elapsed();
    transport.rs232ConnectionStop();
    return ms;
}

qint64 benchSerialRaw(const QString &device, int exchanges)
{
    LinePeer line;
    if (!line.open(device))
        return -1;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < exchanges; ++i) {
        if (!line.write(statusRequest()) || !line.readUntil(kEndTag, 5000).contains(kEndTag))
            return -1;
    }
    return elapsed.elapsed();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int exchanges = argc > 1 ? QByteArray(argv[1]).toInt() : 300;
    if (exchanges <= 0) {
        std::fprintf(stderr, "usage: bench_transport [exchanges]\n");
        return 1;
    }

    QTemporaryDir dir;
    qputenv("QUORVAN_DATA_DIR", QFile::encodeName(dir.path()));
    Logger::instance().setFilePatternAndTimeFormat(Logger::defaultFilePattern(dir.path()),
                                                   QStringLiteral("hh:mm:ss.zzz"));

    int status = 0;
    {
        KktSimProcess sim({QStringLiteral("--quiet")});
        if (!sim.start()) {
            std::fprintf(stderr, "%s\n", qPrintable(sim.errorText()));
            return 1;
        }
        const qint64 client = benchTcpClient(sim, exchanges);
        const qint64 raw = benchTcpRaw(sim, exchanges);
        report("TCP CXMLProtocolClient", exchanges, client);
        report("TCP raw socket", exchanges, raw);
        if (client > 0 && raw > 0)
            std::printf("TCP client time / raw time: %.2f\n\n", double(client) / double(raw));
        else
            status = 1;
    }
    {
        PtyPair line;
        QString error;
        if (!line.start(dir.path(), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        KktSimProcess sim(
            {QStringLiteral("--quiet"), QStringLiteral("--serial"), line.secondEnd()});
        if (!sim.start()) {
            std::fprintf(stderr, "%s\n", qPrintable(sim.errorText()));
            return 1;
        }
        const int serialExchanges = qMax(1, exchanges / 3);
        const qint64 transport = benchSerialTransport(line.firstEnd(), dir.path(), serialExchanges);
        const qint64 raw = benchSerialRaw(line.firstEnd(), serialExchanges);
        report("pty CComTransport", serialExchanges, transport);
        report("pty raw descriptor", serialExchanges, raw);
        if (transport > 0 && raw > 0)
            std::printf("COM transport time / raw time: %.2f\n", double(transport) / double(raw));
        else
            status = 1;
    }
    return status;
}
