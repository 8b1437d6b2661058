#include "passwordmask.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The password mask on any bytes: a password placed after them in any element form is
// never left in clear, and masking is idempotent.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const QByteArray masked = maskPasswordBytes(input);
    if (maskPasswordBytes(masked) != masked)
        abort();
    if (!input.contains("Password") && masked != input)
        abort();

    static const char *const elements[] = {
        "<Password>%1</Password>",
        "<Password xml:space=\"preserve\" >%1</Password >",
        "<Password><![CDATA[%1]]></Password>",
        "&lt;Password&gt;%1&lt;/Password&gt;",
    };
    const QByteArray secret = "Qv7secretQv7";
    for (const char *element : elements) {
        const QByteArray text = input + QByteArray(element).replace("%1", secret) + input;
        if (maskPasswordBytes(text).contains(secret))
            abort();
    }
    return 0;
}
