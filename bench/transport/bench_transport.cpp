// Request/answer round trips against kktsim, each beside a raw client doing the same exchanges
// in the same run, the two taking turns and which goes first alternating:
//  - over loopback TCP: whole answers, and answers that kktsim sends in 2 and in 10 pieces
//    (1 ms apart), so a client that waits between reads shows it;
//  - over a socat pty pair: the COM transport beside a descriptor that blocks in poll().
// Each run gives a ratio; the figures are the medians, and min / max of the ratios.
//
//     build/bench/transport/bench_transport [exchanges [runs]]

#include "benchsupport.h"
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

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The raw clients read until this tag shows up, so an answer that comes in several pieces still
// counts as one exchange.
const QByteArray kEndTag = "</ArmResponse>";

QByteArray statusRequest()
{
    ofdfnarm::ZebArmRequest request;
    request.setCommandCode(ofdfnarm::EXTCMD_POS_GETSTATUS);
    return request.toByteArray();
}

// Waits in the event loop until the counter reaches the target; false on timeout.
bool waitForCount(const int &counter, int target, int timeoutMs)
{
    // The counter is raised by a slot that runs inside processEvents(), so it is read anew on each
    // pass. The result comes from the counter and not from the clock: an answer that lands in the
    // last pass still counts.
    QElapsedTimer elapsed;
    elapsed.start();
    while (counter < target && elapsed.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return counter >= target;
}

double msSince(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// Two connections to one kktsim that live through all the runs of a benchTcp() call. The raw
// socket connects in the constructor, outside the timed loops.
class TcpPair
{
public:
    explicit TcpPair(const KktSimProcess &sim)
    {
        m_client.setResponseRootName(QStringLiteral("ArmResponse"));
        m_client.setPeer(sim.host(), QString::number(sim.port()));
        QObject::connect(&m_client, &CXMLProtocolClient::answerReady, [this] { ++m_answers; });
        m_raw.connectToHost(sim.host(), sim.port());
        m_raw.waitForConnected(2000);
    }

    // Milliseconds for all the exchanges together, sent strictly one after another; -1 when a send
    // fails or an answer takes over 5 s.
    double client(int exchanges)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        for (int i = 0; i < exchanges; ++i) {
            // m_answers keeps growing from run to run, so the target is relative. It is taken
            // before the send, so that an answer counted during sendRequest() is not missed.
            const int target = m_answers + 1;
            if (!m_client.sendRequest(m_request) || !waitForCount(m_answers, target, 5000))
                return -1;
        }
        return msSince(elapsed);
    }

    // The same total as client(), but blocking in waitForReadyRead() with no event loop in
    // between.
    double raw(int exchanges)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        for (int i = 0; i < exchanges; ++i) {
            m_raw.write(m_request);
            QByteArray answer;
            // The whole buffer is searched after each read, so a tag cut in two by a piece
            // boundary is still found.
            while (!answer.contains(kEndTag)) {
                if (!m_raw.waitForReadyRead(5000))
                    return -1;
                answer += m_raw.readAll();
            }
        }
        return msSince(elapsed);
    }

private:
    CXMLProtocolClient m_client;
    QTcpSocket m_raw;
    int m_answers = 0;
    const QByteArray m_request = statusRequest();
};

// Runs a and b in turn, runs times, which goes first alternating.
template <class A, class B>
bool alternate(int runs, A a, B b, std::vector<double> &aMs, std::vector<double> &bMs)
{
    // With 5 runs, a goes first in three of them and b in two.
    for (int run = 0; run < runs; ++run) {
        double x, y;
        if (run % 2 == 0) {
            x = a();
            y = b();
        } else {
            y = b();
            x = a();
        }
        // Checked before either value is stored, so aMs and bMs stay equally long and the same
        // index means the same run in both.
        if (x < 0 || y < 0)
            return false;
        aMs.push_back(x);
        bMs.push_back(y);
    }
    return true;
}

bool benchTcp(const QStringList &faults, const char *what, int exchanges, int runs)
{
    QStringList arguments {QStringLiteral("--quiet")};
    for (const QString &fault : faults)
        arguments << QStringLiteral("--fault") << fault;
    KktSimProcess sim(arguments);
    if (!sim.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(sim.errorText()));
        return false;
    }
    // Declared after sim, so both connections are gone before the simulator is destroyed.
    TcpPair pair(sim);
    std::vector<double> client, raw;
    if (!alternate(
            runs, [&] { return pair.client(exchanges); }, [&] { return pair.raw(exchanges); },
            client, raw))
        return false;
    // client() and raw() return totals: 500 ms over 200 exchanges becomes 2.5 ms. The lambdas in
    // benchSerial() divide by themselves.
    for (double &ms : client)
        ms /= exchanges;
    for (double &ms : raw)
        ms /= exchanges;
    bench::printPair(what, "client", client, "raw", raw);
    return true;
}

// kktsim holds the second end of the pty pair, and the two clients open the first end in turn.
// Each therefore opens the line anew in every run.
bool benchSerial(const QString &dataDir, int exchanges, int runs)
{
    PtyPair line;
    QString error;
    if (!line.start(dataDir, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    KktSimProcess sim({QStringLiteral("--quiet"), QStringLiteral("--serial"), line.secondEnd()});
    if (!sim.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(sim.errorText()));
        return false;
    }
    const QByteArray request = statusRequest();
    std::vector<double> transportMs, rawMs;
    const auto transport = [&]() -> double {
        ofdfnarm::CComTransport transport;
        // The defaults are saved first and the com1 entry is written after them. sync() puts it on
        // disk before init() is called.
        transport.SaveParamDefaults();
        QSettings ini(dataDir + QStringLiteral("/rarud-pos.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("devices/com1"), line.firstEnd());
        ini.sync();
        transport.setResponseRootName(QStringLiteral("ArmResponse"));
        if (!transport.init(1, 0) || !transport.rs232ConnectionStart()) {
            std::fprintf(stderr, "%s\n", qPrintable(transport.statusText()));
            return -1;
        }
        int answers = 0;
        QObject::connect(&transport, &ofdfnarm::CComTransport::readyProc,
                         [&answers] { ++answers; });
        // Started once the line is open and read before it is closed, so neither step is in the
        // figure.
        QElapsedTimer elapsed;
        elapsed.start();
        for (int i = 0; i < exchanges; ++i) {
            // The counter starts from zero in every call, so exchange i is complete at i + 1.
            if (!transport.sendData(request) || !waitForCount(answers, i + 1, 5000))
                return -1;
        }
        const double ms = msSince(elapsed);
        transport.rs232ConnectionStop();
        return ms / exchanges;
    };
    const auto raw = [&]() -> double {
        bench::RawLine peer;
        if (!peer.open(line.firstEnd()))
            return -1;
        QElapsedTimer elapsed;
        elapsed.start();
        for (int i = 0; i < exchanges; ++i) {
            // An empty result counts as a failure and ends the whole comparison through
            // alternate().
            if (!peer.write(request) || peer.readUntil(kEndTag, 5000).isEmpty())
                return -1;
        }
        return msSince(elapsed) / exchanges;
    };
    if (!alternate(runs, transport, raw, transportMs, rawMs))
        return false;
    bench::printPair("pty status, per exchange", "COM", transportMs, "raw", rawMs);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Line buffering makes each result appear as soon as it is printed, even when stdout is a
    // pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // toInt() gives 0 for text that is not a number, which the check below turns into the usage
    // message.
    const int exchanges = argc > 1 ? QByteArray(argv[1]).toInt() : 200;
    const int runs = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
    if (exchanges <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: bench_transport [exchanges [runs]]\n");
        return 1;
    }

    QTemporaryDir dir;
    // The same directory is passed to benchSerial(), which writes its ini file there.
    qputenv("QUORVAN_DATA_DIR", QFile::encodeName(dir.path()));
    Logger::instance().setFilePatternAndTimeFormat(Logger::defaultFilePattern(dir.path()),
                                                   QStringLiteral("hh:mm:ss.zzz"));

    // A split answer costs the raw client its pieces' own arrival (1 ms apart); fewer exchanges
    // keep a stalling client's run short.
    const int splitExchanges = qMax(1, exchanges / 10);
    // The first failure skips the remaining cases. By default this makes 200 whole, 20 split and
    // 66 serial exchanges per run; qMax() keeps small arguments from reaching zero.
    const bool ok = benchTcp({}, "TCP status, per exchange", exchanges, runs)
        && benchTcp({QStringLiteral("split:2:1")}, "TCP status in 2 pieces", splitExchanges, runs)
        && benchTcp({QStringLiteral("split:10:1")}, "TCP status in 10 pieces", splitExchanges,
                    runs)
        && benchSerial(dir.path(), qMax(1, exchanges / 3), runs);
    return ok ? 0 : 1;
}
