// quorvan-cli fleet over REGISTERS registers that answer every request DELAY ms late. They are
// served by eight kktfarm processes, each listening on an eighth of them, on consecutive
// loopback ports (a thousand kktsim processes would measure the machine, not the poller; one
// kktfarm alone is busier than the poller). A register's poll is
// two requests, status and factory number. Prints the wall time with --jobs 1000 and 256
// beside the ideal (the slowest single poll times the number of waves), and the CLI's peak
// resident memory and open descriptors, and the bytes each run adds to the log: one line a
// register by default, every exchange with --log-exchanges (what every run logged before).
//
//     build/bench/fleet/bench_fleet [REGISTERS [DELAY_MS [FARMS]]]

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Measured
{
    int exitCode = -1;
    qint64 wallMs = 0;
    long maxRssKb = 0;
    int maxDescriptors = 0;
};

int openDescriptors(pid_t pid)
{
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid))
                   .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                   .size());
}

// Runs quorvan-cli, output to /dev/null; its descriptors counted every 2 ms until it ends.
Measured runCli(const QStringList &arguments)
{
    QList<QByteArray> storage {QByteArrayLiteral(QUORVAN_CLI_PATH)};
    for (const QString &argument : arguments)
        storage << argument.toUtf8();
    std::vector<char *> argv;
    for (QByteArray &item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Measured measured;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        return measured;
    int status = 0;
    rusage usage {};
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        measured.maxDescriptors = std::max(measured.maxDescriptors, openDescriptors(pid));
        usleep(2000);
    }
    measured.wallMs = timer.elapsed();
    measured.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    measured.maxRssKb = usage.ru_maxrss;
    posix_spawn_file_actions_destroy(&actions);
    return measured;
}

QString writeFleet(const QTemporaryDir &dir, const QString &name, const QStringList &lines)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(lines.join('\n').toUtf8() + '\n');
    return path;
}

// Every register's quorvan_kkt_poll_duration_seconds in a metrics file.
std::vector<double> pollSeconds(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    static const QRegularExpression sample(
        QStringLiteral("^quorvan_kkt_poll_duration_seconds\\{[^}]*\\} ([0-9.]+)$"),
        QRegularExpression::MultilineOption);
    std::vector<double> values;
    auto it = sample.globalMatch(QString::fromUtf8(file.readAll()));
    while (it.hasNext())
        values.push_back(it.next().captured(1).toDouble());
    return values;
}

// The bytes of the log files below directory, which are then removed.
qint64 takeLogBytes(const QString &directory)
{
    qint64 bytes = 0;
    QDirIterator files(directory, {QStringLiteral("*.log")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        bytes += QFileInfo(files.next()).size();
        QFile::remove(files.filePath());
    }
    return bytes;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int registers = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    const int delayMs = argc > 2 ? QByteArray(argv[2]).toInt() : 200;
    const int kFarms = argc > 3 ? std::max(1, QByteArray(argv[3]).toInt()) : 8;
    QTemporaryDir dir;
    // The log of the runs, and nothing of the user's.
    const QString data = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    qputenv("QUORVAN_DATA_DIR", QFile::encodeName(data));
    qunsetenv("QUORVAN_LOG");

    std::vector<std::unique_ptr<QProcess>> farms;
    QStringList endpoints;
    for (int f = 0; f < kFarms; ++f) {
        const int count = registers / kFarms + (f < registers % kFarms ? 1 : 0);
        if (count == 0)
            continue;
        farms.emplace_back(new QProcess);
        QProcess &farm = *farms.back();
        farm.start(QStringLiteral(KKTFARM_PATH),
                   {QString::number(count), QString::number(delayMs)});
        if (!farm.waitForReadyRead(60000)) {
            std::fprintf(stderr, "kktfarm did not start: %s\n",
                         farm.readAllStandardError().constData());
            return 1;
        }
        const QStringList words = QString::fromUtf8(farm.readLine()).trimmed().split(' ');
        const int first = words.value(4).toInt();
        for (int n = 0; n < count; ++n)
            endpoints << QStringLiteral("tcp:127.0.0.1:%1").arg(first + n);
    }

    // Single polls, one register at a time, over the first 50: the slowest is the ideal wave.
    const int singles = std::min(registers, 50);
    const QString singlesMetrics = dir.filePath("single.prom");
    const Measured single
        = runCli({"fleet", writeFleet(dir, "single.txt", endpoints.mid(0, singles)), "--jobs", "1",
                  "--quiet", "--prometheus", singlesMetrics});
    const std::vector<double> singlePolls = pollSeconds(singlesMetrics);
    if (single.exitCode != 0 || int(singlePolls.size()) != singles) {
        std::fprintf(stderr, "single polls ended with %d\n", single.exitCode);
        return 1;
    }
    takeLogBytes(data);
    const double slowest = *std::max_element(singlePolls.begin(), singlePolls.end());
    double mean = 0;
    for (double value : singlePolls)
        mean += value / singles;

    const QString all = writeFleet(dir, "all.txt", endpoints);
    std::printf(
        "fleet of %d registers served by %d kktfarm processes, every request answered %d ms late "
        "(a poll is two requests)\n",
        registers, int(farms.size()), delayMs);
    std::printf("  single polls (%d, --jobs 1): mean %.0f ms, slowest %.0f ms\n", singles,
                mean * 1000, slowest * 1000);
    for (int jobs : {1000, 256}) {
        const QString metrics = dir.filePath(QStringLiteral("jobs%1.prom").arg(jobs));
        const Measured fleet = runCli(
            {"fleet", all, "--jobs", QString::number(jobs), "--quiet", "--prometheus", metrics});
        const std::vector<double> polls = pollSeconds(metrics);
        const qint64 logBytes = takeLogBytes(data);
        if (fleet.exitCode != 0 || int(polls.size()) != registers) {
            std::fprintf(stderr, "fleet --jobs %d ended with %d, %zu registers in the metrics\n",
                         jobs, fleet.exitCode, polls.size());
            return 1;
        }
        const int waves = int(std::ceil(double(registers) / std::min(jobs, registers)));
        const double ideal = slowest * waves * 1000;
        std::printf("  --jobs %-4d %6lld ms wall, ideal %d x %.0f = %.0f ms: %.2f x the ideal; "
                    "peak RSS %ld kB, peak %d open descriptors, log %lld bytes\n",
                    jobs, static_cast<long long>(fleet.wallMs), waves, slowest * 1000, ideal,
                    fleet.wallMs / ideal, fleet.maxRssKb, fleet.maxDescriptors,
                    static_cast<long long>(logBytes));
    }
    // The log of one run as the timer makes it (every 5 minutes: 288 runs a day).
    const Measured logged = runCli({"fleet", all, "--jobs", "256", "--quiet", "--log-exchanges"});
    const qint64 exchangeBytes = takeLogBytes(data);
    const Measured summary = runCli({"fleet", all, "--jobs", "256", "--quiet"});
    const qint64 summaryBytes = takeLogBytes(data);
    if (logged.exitCode != 0 || summary.exitCode != 0) {
        std::fprintf(stderr, "the log runs ended with %d and %d\n", logged.exitCode,
                     summary.exitCode);
        return 1;
    }
    std::printf("  log of a run: %lld bytes with every exchange (--log-exchanges), %lld bytes "
                "by default (%.0f bytes a register); a day at 5 minutes: %.1f MB and %.1f MB\n",
                static_cast<long long>(exchangeBytes), static_cast<long long>(summaryBytes),
                double(summaryBytes) / registers, exchangeBytes * 288 / 1e6,
                summaryBytes * 288 / 1e6);
    for (auto &farm : farms) {
        farm->kill();
        farm->waitForFinished();
    }
    return 0;
}
