// Writes a file through WholeFile for tst_wholefile, which runs it under the faults it injects.
// Usage: wholefileprobe PATH BYTES [--target-becomes-folder]. Prints "open: REASON",
// "write: REASON" or "commit: REASON" and exits 1 when that call fails.
#include "wholefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3)
        return 2;
    const QString path = arguments.at(1);
    QByteArray bytes;
    for (int n = 0, size = arguments.at(2).toInt(); n < size; ++n)
        bytes.append(char('0' + n % 10));

    WholeFile file(path);
    const auto failed = [&](const char *call) {
        std::printf("%s: %s\n", call, qPrintable(file.errorString()));
        return 1;
    };
    if (!file.open())
        return failed("open");
    if (!file.write(bytes))
        return failed("write");
    if (arguments.contains(QStringLiteral("--target-becomes-folder"))) {
        // Someone puts a folder where the file was: the rename over it fails.
        if (!QFile::remove(path) || !QDir().mkdir(path)
            || !QFile(path + QStringLiteral("/inside")).open(QIODevice::WriteOnly))
            return 2;
    }
    if (!file.commit())
        return failed("commit");
    return 0;
}
