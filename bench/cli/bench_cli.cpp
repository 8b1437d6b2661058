// quorvan-cli fleet over N kktsim instances that answer every request DELAY ms late: the
// wall time of the whole fleet beside N times one register's poll and beside the slowest
// single poll, and the CLI's peak resident memory.
//
//     build/bench/cli/bench_cli [REGISTERS [DELAY_MS]]

#include "kktsimprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

// Starts the simulators one after another, writes their endpoints into fleet files in a temporary
// directory and runs the CLI as a child process on those files. The first phase runs it once per
// register on a one-line file, the second on the full list with two --jobs values. The same
// simulators answer both phases, and the sum and maximum taken in the first are the divisors for
// the ratios printed in the second. A simulator that does not start or a CLI run with a nonzero
// exit code ends the benchmark with 1.
extern char **environ;

namespace {

struct Measured
{
    // Stays -1 when the spawn fails and is set to -1 when a signal ended the child, so neither
    // passes for an exit status, which is 0 to 255.
    int exitCode = -1;
    qint64 wallMs = 0;
    long maxRssKb = 0;
};

// Runs quorvan-cli with the arguments, output to /dev/null; wait4 gives its peak memory.
Measured runCli(const QStringList &arguments)
{
    // argv holds pointers into these byte arrays, so the list is filled before the first pointer
    // is taken and has to outlive the spawn.
    QList<QByteArray> storage {QByteArrayLiteral(QUORVAN_CLI_PATH)};
    for (const QString &argument : arguments)
        storage << argument.toUtf8();
    std::vector<char *> argv;
    for (QByteArray &item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The redirections apply in the child only; this process keeps its own stdout for the figures.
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
    // Usage comes from this one child, whereas getrusage(RUSAGE_CHILDREN) would give the largest
    // of all the runs so far.
    wait4(pid, &status, 0, &usage);
    measured.wallMs = timer.elapsed();
    measured.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    measured.maxRssKb = usage.ru_maxrss;
    posix_spawn_file_actions_destroy(&actions);
    return measured;
}

// One endpoint per line. The QFile is closed, and so flushed, on return, before the CLI opens the
// path.
QString writeFleet(const QTemporaryDir &dir, const QString &name, const QStringList &lines)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(lines.join('\n').toUtf8() + '\n');
    return path;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int registers = argc > 1 ? QByteArray(argv[1]).toInt() : 64;
    const int delayMs = argc > 2 ? QByteArray(argv[2]).toInt() : 200;
    QTemporaryDir dir;

    std::vector<std::unique_ptr<KktSimProcess>> sims;
    QStringList endpoints;
    for (int n = 0; n < registers; ++n) {
        sims.emplace_back(new KktSimProcess(
            {"--quiet", "--registered", "--fault", QStringLiteral("delay:*:%1").arg(delayMs)}));
        if (!sims.back()->start(30000)) {
            std::fprintf(stderr, "kktsim %d: %s\n", n, qPrintable(sims.back()->errorText()));
            return 1;
        }
        endpoints << QStringLiteral("tcp:%1:%2").arg(sims.back()->host()).arg(sims.back()->port());
    }

    // One register at a time: what a fleet check costs without parallel polls.
    qint64 singleTotal = 0;
    qint64 slowest = 0;
    long singleRss = 0;
    for (int n = 0; n < registers; ++n) {
        const Measured one = runCli(
            {"fleet", writeFleet(dir, QStringLiteral("one%1.txt").arg(n), {endpoints[n]})});
        if (one.exitCode != 0) {
            std::fprintf(stderr, "single poll of %s ended with %d\n", qPrintable(endpoints[n]),
                         one.exitCode);
            return 1;
        }
        singleTotal += one.wallMs;
        slowest = std::max(slowest, one.wallMs);
        singleRss = std::max(singleRss, one.maxRssKb);
    }

    const QString all = writeFleet(dir, QStringLiteral("all.txt"), endpoints);
    std::printf("fleet of %d registers, each answering %d ms late (two requests a register)\n",
                registers, delayMs);
    std::printf("  single polls: mean %lld ms, slowest %lld ms, sum %lld ms, peak RSS %ld kB\n",
                static_cast<long long>(singleTotal / registers), static_cast<long long>(slowest),
                static_cast<long long>(singleTotal), singleRss);
    // With 64 registers, 16 jobs need 64 / 16 = 4 waves, ideally 4 x the slowest poll and 4 / 64 =
    // 0.063 of the sum; 64 jobs need one wave, ideally 1 x and 0.016.
    for (int jobs : {16, registers}) {
        const Measured fleet = runCli({"fleet", all, "--jobs", QString::number(jobs)});
        if (fleet.exitCode != 0) {
            std::fprintf(stderr, "fleet --jobs %d ended with %d\n", jobs, fleet.exitCode);
            return 1;
        }
        std::printf("  --jobs %-3d %6lld ms wall = %.2f x the slowest single poll, %.3f x %d "
                    "single polls; peak RSS %ld kB\n",
                    jobs, static_cast<long long>(fleet.wallMs), double(fleet.wallMs) / slowest,
                    double(fleet.wallMs) / singleTotal, registers, fleet.maxRssKb);
    }
    return 0;
}
