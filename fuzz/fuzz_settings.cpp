/*
 * Feeds arbitrary text to the settings parser, then serialises the object even when parsing
 * stopped with a std::runtime_error.
 */
#include "csettings.h"
#include "fuzzinput.h"

// Settings answers of every kind.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzText(data, size, [](const QString &text) {
        ofdfnarm::CSettings settings;
        try {
            settings.fromString(text);
        } catch (const std::runtime_error &) {
        }
        (void)settings.toByteArray();
    });
}
