// kktsim keeping its state in a file: a status read and a receipt with one document in the
// archive beside the same exchanges with many (100,000 by default), the two registers taking
// turns and which goes first alternating. Each run gives a ratio (long / short archive).
//
//     build/bench/sim/bench_kktsim [documents [exchanges [runs]]]

#include "benchsupport.h"
#include "commandcodes.h"
#include "kktsimprocess.h"
#include "simbodies.h"
#include "zebarmrequest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Builds two state files, one with a long archive and one with only its registration, and runs a
// simulator on each. A register is driven over one TCP socket, strictly one request and then its
// answer, and each exchange is timed on its own. The means of the two registers are collected
// pairwise per run, first for the status read and then for the receipt, and handed over for
// printing. A failure at any step travels up as -1 or false and ends the program with 1.
const QByteArray kEndTag = "</ArmResponse>";

QByteArray envelope(quint32 command, const QByteArray &body = QByteArray())
{
    ofdfnarm::ZebArmRequest request;
    request.setCommandCode(command);
    request.setBody(body);
    return request.toByteArray();
}

// A registered register whose archive holds the registration and then `extra` confirmed
// receipts of a closed shift.
bool makeState(const QString &path, int extra)
{
    {
        // The inner scope destroys the maker before its state file is read and rewritten below.
        KktSimProcess maker({QStringLiteral("--state"), path, QStringLiteral("--registered"),
                             QStringLiteral("--quiet")});
        if (!maker.start()) {
            std::fprintf(stderr, "%s\n", qPrintable(maker.errorText()));
            return false;
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonArray documents = state.value(QStringLiteral("documents")).toArray();
    // The registration serves as the template, so a receipt keeps each of its fields that is not
    // overwritten here.
    QJsonObject receipt = documents.last().toObject();
    receipt[QStringLiteral("type")] = QStringLiteral("receipt");
    receipt[QStringLiteral("amount")] = QStringLiteral("500000");
    receipt[QStringLiteral("confirmed")] = true;
    receipt[QStringLiteral("ofdSign")] = QStringLiteral("0BADF00D");
    receipt[QStringLiteral("confirmedAt")] = receipt.value(QStringLiteral("dateTime"));
    for (int i = 0; i < extra; ++i) {
        // Taken before the append, so numbers run on without a gap: after the registration alone,
        // i = 0 gives number 2 and fiscal sign 100000.
        receipt[QStringLiteral("number")] = documents.size() + 1;
        receipt[QStringLiteral("fiscalSign")] = qint64(100000 + i);
        documents.append(receipt);
    }
    state[QStringLiteral("documents")] = documents;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The file is flushed and closed by its destructor on return, before a register is started on
    // it.
    return file.write(QJsonDocument(state).toJson()) > 0;
}

class Register
{
public:
    bool start(const QString &path)
    {
        m_sim = std::make_unique<KktSimProcess>(
            QStringList {QStringLiteral("--state"), path, QStringLiteral("--quiet"),
                         QStringLiteral("--ofd-delay"), QStringLiteral("1")});
        if (!m_sim->start()) {
            std::fprintf(stderr, "%s\n", qPrintable(m_sim->errorText()));
            return false;
        }
        m_socket.connectToHost(m_sim->host(), m_sim->port());
        // The shift is opened here, outside the measured exchanges; its time is dropped and only a
        // failure counts.
        return m_socket.waitForConnected(2000) && exchange(m_shiftOpen) >= 0;
    }

    // ms for one exchange; -1 on a refusal or no answer.
    double exchange(const QByteArray &request)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        m_socket.write(request);
        QByteArray answer;
        // An answer may come in several pieces, so they are gathered until the end tag is in. The
        // 30 s limit applies to each wait for more bytes, not to the whole answer.
        while (!answer.contains(kEndTag)) {
            if (!m_socket.waitForReadyRead(30000))
                return -1;
            answer += m_socket.readAll();
        }
        if (!answer.contains("<Result>0</Result>")) {
            std::fprintf(stderr, "refused: %s\n", answer.constData());
            return -1;
        }
        return elapsed.nsecsElapsed() / 1e6;
    }

    // Mean ms of `count` exchanges.
    double exchanges(const QByteArray &request, int count)
    {
        double total = 0;
        for (int i = 0; i < count; ++i) {
            const double ms = exchange(request);
            // One failed exchange voids the whole mean. Going on after a timeout could take the
            // late answer for that of the next request.
            if (ms < 0)
                return -1;
            total += ms;
        }
        return total / count;
    }

private:
    const QByteArray m_shiftOpen = envelope(ofdfnarm::EXTCMD_POS_SHIFTOPEN, simbodies::shiftOpen());
    // Declared before the socket, so the socket is destroyed first and the simulator object after
    // it.
    std::unique_ptr<KktSimProcess> m_sim;
    QTcpSocket m_socket;
};

bool alternate(int runs, Register &longer, Register &shorter, const QByteArray &request, int count,
               std::vector<double> &longMs, std::vector<double> &shortMs)
{
    for (int run = 0; run < runs; ++run) {
        double x = 0;
        double y = 0;
        // Run 0 starts with the long archive, run 1 with the short one; x stays the long figure in
        // both branches.
        if (run % 2 == 0) {
            x = longer.exchanges(request, count);
            y = shorter.exchanges(request, count);
        } else {
            y = shorter.exchanges(request, count);
            x = longer.exchanges(request, count);
        }
        // Checked before either push, so equal indexes in the two vectors belong to the same run.
        if (x < 0 || y < 0)
            return false;
        longMs.push_back(x);
        shortMs.push_back(y);
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int documents = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    const int count = argc > 2 ? QByteArray(argv[2]).toInt() : 20;
    const int runs = argc > 3 ? QByteArray(argv[3]).toInt() : 5;
    // toInt gives 0 for text that is not a number, so "abc" ends here as well.
    if (documents <= 0 || count <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: bench_kktsim [documents [exchanges [runs]]]\n");
        return 1;
    }
    // Declared before the registers, so the directory with their state files is removed only after
    // both are destroyed.
    QTemporaryDir dir;
    const QString longPath = dir.filePath(QStringLiteral("long.json"));
    const QString shortPath = dir.filePath(QStringLiteral("short.json"));
    // With 0 extra receipts the short file still goes through the same rewriting as the long one.
    if (!makeState(longPath, documents) || !makeState(shortPath, 0))
        return 1;
    Register longer;
    Register shorter;
    if (!longer.start(longPath) || !shorter.start(shortPath))
        return 1;

    std::printf("kktsim with its state in a file, %d documents beside 1, mean of %d exchanges\n",
                documents + 1, count);
    // Status is measured before any sale is sent. By default the receipt part then sends 5 x 20 =
    // 100 sales to each register.
    const QByteArray status = envelope(ofdfnarm::EXTCMD_POS_GETSTATUS);
    std::vector<double> longMs, shortMs;
    if (!alternate(runs, longer, shorter, status, count, longMs, shortMs))
        return 1;
    bench::printPair("  status", "long", longMs, "short", shortMs);

    simbodies::Payments cash;
    cash.cash = QStringLiteral("50.00");
    const QByteArray sale
        = envelope(ofdfnarm::EXTCMD_POS_RECEIPT, simbodies::receipt(1, {{"50.00", "1"}}, cash));
    // alternate() only appends, so the status figures must go before the receipt ones come in.
    longMs.clear();
    shortMs.clear();
    if (!alternate(runs, longer, shorter, sale, count, longMs, shortMs))
        return 1;
    bench::printPair("  receipt", "long", longMs, "short", shortMs);
    return 0;
}
