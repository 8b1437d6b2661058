#include "creceipt.h"
#include "fuzzinput.h"
#include "messagefields.h"

// Tree-form answers of the current format version. One that was read has its money in whole
// kopecks and reads again from what is written with the same fields (line breaks as the XML
// reader gives them), written again as the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    ofdfnarm::CReceipt message(10, 7);
    if (!parses([&] { message.parseAnswer(text); }) || !xmlCanCarry(text))
        return 0;
    const MessageFields fields(message);
    FUZZ_ASSERT(fields.wholeFixedPoint());
    const QByteArray written = message.buildBody();
    ofdfnarm::CReceipt again(10, 7);
    FUZZ_ASSERT(parses([&] { again.parseAnswer(wholeText(written)); }));
    FUZZ_ASSERT(MessageFields(again).values() == fields.values());
    FUZZ_ASSERT(again.buildBody() == xmlLineBreaks(written));
    return 0;
}
