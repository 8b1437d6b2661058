#include "fuzzinput.h"
#include "rememberedconnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>

namespace {

const QMap<QString, int> kMaxLengths {{QStringLiteral("kkt/address"), 15},
                                      {QStringLiteral("kkt/port"), 5},
                                      {QStringLiteral("pos/address"), 15},
                                      {QStringLiteral("pos/port"), 5},
                                      {QStringLiteral("pos/user"), 32}};

bool isPort(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok && value >= 1 && value <= 65535
        && QRegularExpression(QStringLiteral("^[0-9]+\\z")).match(text).hasMatch();
}

// An address the page connects to: nothing but letters, digits, points and hyphens, no empty
// label, and four numbers of at most 255 when it is all digits and points.
bool isAddress(const QString &text)
{
    if (text.isEmpty() || text == QLatin1String("localhost"))
        return true;
    if (!QRegularExpression(QStringLiteral("^[A-Za-z0-9.-]+\\z")).match(text).hasMatch())
        return false;
    const QStringList labels = text.split(QLatin1Char('.'));
    for (const QString &label : labels) {
        if (label.isEmpty() || label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-')))
            return false;
    }
    if (!QRegularExpression(QStringLiteral("^[0-9.]+\\z")).match(text).hasMatch())
        return true;
    if (labels.size() != 4)
        return false;
    for (const QString &label : labels) {
        if (label.toInt() > 255)
            return false;
    }
    return true;
}

} // namespace

// ~/.config/quorvan/connection.ini as the window restores it: every value it takes is one its
// field can use, and what the window saves back from the page is restored the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_connectionmemory";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static int run = 0;
    // A file per input: QSettings keeps what it read of a file for the process.
    const QString path = fuzzScratchDir() + QStringLiteral("/connection-%1.ini").arg(++run);
    {
        QFile file(path);
        FUZZ_ASSERT(file.open(QIODevice::WriteOnly));
        file.write(fuzzBytes(data, size));
    }
    const RememberedConnection remembered = RememberedConnection::read(path, kMaxLengths);
    QFile::remove(path);

    FUZZ_ASSERT(remembered.mode.isEmpty() || remembered.mode == QLatin1String("rs232")
                || remembered.mode == QLatin1String("tcp") || remembered.mode == QLatin1String("pos"));
    for (auto it = remembered.values.cbegin(); it != remembered.values.cend(); ++it) {
        FUZZ_ASSERT(kMaxLengths.contains(it.key()));
        FUZZ_ASSERT(it.value().size() <= kMaxLengths.value(it.key()));
        if (it.key().endsWith(QLatin1String("/port")))
            FUZZ_ASSERT(isPort(it.value()));
        if (it.key().endsWith(QLatin1String("/address")))
            FUZZ_ASSERT(isAddress(it.value()));
    }

    // Saved the way the window saves the page, then restored.
    const QString saved = fuzzScratchDir() + QStringLiteral("/saved-%1.ini").arg(run);
    {
        QSettings settings(saved, QSettings::IniFormat);
        settings.setValue(QStringLiteral("mode"), remembered.mode);
        for (auto it = remembered.values.cbegin(); it != remembered.values.cend(); ++it)
            settings.setValue(it.key(), it.value());
    }
    const RememberedConnection restored = RememberedConnection::read(saved, kMaxLengths);
    QFile::remove(saved);
    FUZZ_ASSERT(restored.mode == remembered.mode);
    FUZZ_ASSERT(restored.values == remembered.values);
    FUZZ_ASSERT(restored.problems.isEmpty());
    return 0;
}
