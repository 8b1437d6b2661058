/*
 * Decodes the input once and offers the same text to the response reader and then to the request
 * reader, whatever the first made of it. Text a reader refuses is skipped; an envelope that parses
 * goes to its check, which compares a fresh object read from the written bytes with the first.
 */
#include "fuzzinput.h"
#include "zebarmrequest.h"
#include "zebarmresponse.h"

using namespace ofdfnarm;

namespace {

// An envelope that was read is written and read again: the same fields (line breaks as the
// XML reader gives them), and the second writing the same bytes.
void checkResponse(const ZebArmResponse &read)
{
    const QByteArray written = read.toByteArray();
    ZebArmResponse again;
    // The reader has to accept whatever the writer produced from an envelope it took before.
    FUZZ_ASSERT(parses([&] { again.fromString(wholeText(written)); }));
    // XML parsing turns CR LF and a lone CR into LF, so a field holding "a\r\nb" is expected back
    // as "a\nb".
    FUZZ_ASSERT(again.m_protocolLabel == xmlLineBreaks(read.m_protocolLabel));
    FUZZ_ASSERT(again.m_protocolVersion == xmlLineBreaks(read.m_protocolVersion));
    FUZZ_ASSERT(again.m_requestId == xmlLineBreaks(read.m_requestId));
    FUZZ_ASSERT(again.m_result == read.m_result);
    FUZZ_ASSERT(again.m_errorCategory == read.m_errorCategory);
    FUZZ_ASSERT(again.m_errorSource == xmlLineBreaks(read.m_errorSource));
    FUZZ_ASSERT(again.m_errorCode == read.m_errorCode);
    FUZZ_ASSERT(again.m_errorDescription == xmlLineBreaks(read.m_errorDescription));
    FUZZ_ASSERT(again.m_command == xmlLineBreaks(read.m_command));
    FUZZ_ASSERT(again.m_responseData == xmlLineBreaks(read.m_responseData));
    // The first writing may still carry a CR that the second object has lost, hence the conversion
    // here too.
    FUZZ_ASSERT(again.toByteArray() == xmlLineBreaks(written));
}

void checkRequest(const ZebArmRequest &read)
{
    const QByteArray written = read.toByteArray();
    ZebArmRequest again;
    FUZZ_ASSERT(parses([&] { again.fromString(wholeText(written)); }));
    FUZZ_ASSERT(again.m_protocolLabel == xmlLineBreaks(read.m_protocolLabel));
    FUZZ_ASSERT(again.m_protocolVersion == xmlLineBreaks(read.m_protocolVersion));
    FUZZ_ASSERT(again.m_requestId == xmlLineBreaks(read.m_requestId));
    FUZZ_ASSERT(again.m_dateTime.isValid() == read.m_dateTime.isValid());
    // An invalid date must stay invalid; the times are compared only when there is one.
    FUZZ_ASSERT(!read.m_dateTime.isValid() || again.m_dateTime == read.m_dateTime);
    FUZZ_ASSERT(again.m_command == xmlLineBreaks(read.m_command));
    FUZZ_ASSERT(again.m_requestData == xmlLineBreaks(read.m_requestData));
    FUZZ_ASSERT(again.toByteArray() == xmlLineBreaks(written));
}

} // namespace

// Answer envelopes as they come from the KKT; request envelopes as kktsim reads them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The explicit size keeps a NUL byte from ending the text early, and malformed UTF-8 becomes
    // replacement characters.
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    ZebArmResponse response;
    if (parses([&] { response.fromString(text); }))
        checkResponse(response);
    ZebArmRequest request;
    if (parses([&] { request.fromString(text); }))
        checkRequest(request);
    return 0;
}
