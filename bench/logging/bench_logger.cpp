// Time per log line: a window-like message written through the Logger to its daily file,
// beside the same bytes appended to a file by one write() each. Figures are medians over the
// runs and the ratios' min / max.
//
//     build/bench/logging/bench_logger [lines [runs]]

#include "benchsupport.h"
#include "logger.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? QByteArray(argv[1]).toInt() : 20000;
    const int runs = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
    if (lines <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: bench_logger [lines [runs]]\n");
        return 1;
    }
    QTemporaryDir dir;
    Logger::instance().setFilePatternAndTimeFormat(Logger::defaultFilePattern(dir.path()),
                                                   QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"));
    const LogChannel channel(QStringLiteral("main"));
    const QString text = QStringLiteral("--- QuorvanWindow::kktProcessResponseConnected() begin");
    const QByteArray line = QByteArrayLiteral("2026/12/18 23:45:01.123: 0x00007f3a12345678:  INFO: "
                                              "main: --- QuorvanWindow::kktProcessResponseConnected"
                                              "() begin\r\n");
    const QByteArray rawPath = QFile::encodeName(dir.filePath(QStringLiteral("raw.log")));

    std::vector<double> loggerUs, rawUs;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < lines; ++i)
            channel.info(text);
        loggerUs.push_back(timer.nsecsElapsed() / 1e3 / lines);

        const int fd = ::open(rawPath.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return 1;
        timer.restart();
        for (int i = 0; i < lines; ++i)
            if (::write(fd, line.constData(), size_t(line.size())) != line.size())
                return 1;
        rawUs.push_back(timer.nsecsElapsed() / 1e3 / lines);
        ::close(fd);
    }
    bench::printPair("log line", "logger", loggerUs, "write", rawUs, "us");
    return 0;
}
