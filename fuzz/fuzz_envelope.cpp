#include "fuzzinput.h"
#include "zebarmrequest.h"
#include "zebarmresponse.h"

// Answer envelopes as they come from the KKT; request envelopes as kktsim reads them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzText(data, size, [](const QString &text) {
        ofdfnarm::ZebArmResponse response;
        try {
            response.fromString(text);
        } catch (const std::runtime_error &) {
        }
        if (response.m_result == 0)
            (void)response.toByteArray();
        ofdfnarm::ZebArmRequest request;
        request.fromString(text);
        (void)request.toByteArray();
    });
}
