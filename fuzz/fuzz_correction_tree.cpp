#include "ccorrection.h"
#include "fuzzinput.h"

// Tree-form answers of the current format version.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzText(data, size, [](const QString &text) {
        ofdfnarm::CCorrection message(10, 7);
        message.parseAnswer(text);
    });
}
