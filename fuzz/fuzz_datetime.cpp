#include "fuzzinput.h"
#include "xmlelements.h"

#include <QDateTime>

#include <cstring>

using namespace ofdfnarm;

// The date reader of every message: whatever the text, it reads what the format parser reads.
// Bytes of the format's characters stand for themselves and other ASCII bytes for one of them,
// so that near-dates are common; other bytes give an Arabic-Indic digit or a control character.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const char kChars[] = "0123456789- :T/x";
    QString text;
    for (size_t i = 0; i < size && i < 32; ++i) {
        const uint8_t b = data[i];
        if (b >= 0x80)
            text += b & 1 ? QChar(0x0662) : QChar(ushort(b & 0x1f));
        else if (b != 0 && std::strchr(kChars, b))
            text += QLatin1Char(char(b));
        else
            text += QLatin1Char(kChars[b % (sizeof kChars - 1)]);
    }
    const QDateTime expected = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QDateTime read = dateTimeFromText(text);
    FUZZ_ASSERT(read.isValid() == expected.isValid());
    if (expected.isValid())
        FUZZ_ASSERT(read == expected && read.timeSpec() == expected.timeSpec());
    return 0;
}
