/*
 * Runs one input through the simulator's state handling twice: directly through SimState, then as
 * a file opened by SimModel. In both cases accepted state must serialise, load again and serialise
 * to the same bytes. The model must also open a second time on the file the first one left.
 */
#include "fuzzinput.h"
#include "simmodel.h"
#include "simstate.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as a failure too, since write returns the number of bytes taken.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// kktsim's --state file: whatever the model accepts it keeps in a file that opens again and
// reads back as it was written.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_simstate";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const QByteArray input = fuzzBytes(data, size);

    SimState parsed;
    QString error;
    if (parsed.fromBytes(input, &error)) {
        const QByteArray written = parsed.toBytes();
        SimState again;
        FUZZ_ASSERT(again.fromBytes(written, &error));
        FUZZ_ASSERT(again.toBytes() == written);
    }

    const QString statePath = QDir(fuzzScratchDir()).filePath(QStringLiteral("state.json"));
    // The path is the same on each run, so truncation is what removes the previous input's bytes.
    FUZZ_ASSERT(writeFile(statePath, input));
    SimModel::Options options;
    options.statePath = statePath;
    options.firmwareOutPath = QDir(fuzzScratchDir()).filePath(QStringLiteral("firmware.bin"));
    SimModel model(options);
    if (!model.open(&error))
        return 0;
    // Read back after open, so the checks apply to what the model left on disk, not to the raw
    // input.
    const QByteArray saved = readFile(statePath);
    SimState state;
    FUZZ_ASSERT(state.fromBytes(saved, &error));
    FUZZ_ASSERT(state.toBytes() == saved);
    SimModel reopened(options);
    FUZZ_ASSERT(reopened.open(&error));
    return 0;
}
