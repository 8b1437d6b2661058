#include "ccashdrawer.h"
#include "ccorrection.h"
#include "ccustomerdisplay.h"
#include "cfnclose.h"
#include "cgetdatetime.h"
#include "cgetdocument.h"
#include "cgetstatus.h"
#include "ckktcounters.h"
#include "cmoneyoperation.h"
#include "cnonfiscaldoc.h"
#include "cofdconfirmation.h"
#include "creceipt.h"
#include "cregistration.h"
#include "cregistrationreport.h"
#include "csetdatetime.h"
#include "csettlementreport.h"
#include "cshiftclose.h"
#include "cshiftopen.h"
#include "cuploader.h"
#include "cxreport.h"
#include "fuzzinput.h"
#include "messagefields.h"

using namespace ofdfnarm;

namespace {

// Parses the text with one message class and writes what was read back out. A message that
// was read has its money in whole kopecks and reads again from what was written with the same
// fields (line breaks as the XML reader gives them), written again as the same bytes.
template <typename Message, typename... Args> void parseAs(const QString &text, Args... args)
{
    Message message(args...);
    const bool read = parses([&] { message.fromString(text); });
    const QByteArray written = message.toByteArray();
    if (!read)
        return;
    const MessageFields fields(message);
    FUZZ_ASSERT(fields.wholeFixedPoint());
    Message again(args...);
    FUZZ_ASSERT(parses([&] { again.fromString(wholeText(written)); }));
    FUZZ_ASSERT(MessageFields(again).values() == fields.values());
    FUZZ_ASSERT(again.toByteArray() == xmlLineBreaks(written));
}

} // namespace

// Every stream-form answer body: the same text goes through each class.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    {
        parseAs<CGetStatus>(text);
        parseAs<CKktCounters>(text, quint8(10), quint8(4));
        parseAs<CReceipt>(text, quint8(10), quint8(4));
        parseAs<CCorrection>(text, quint8(10), quint8(4));
        parseAs<CShiftOpen>(text);
        parseAs<CShiftClose>(text, false);
        parseAs<CShiftClose>(text, true);
        parseAs<CXReport>(text);
        parseAs<CMoneyOperation>(text);
        parseAs<CSettlementReport>(text);
        parseAs<COFDConfirmation>(text);
        parseAs<CGetDocument>(text);
        parseAs<CRegistration>(text);
        parseAs<CRegistrationReport>(text);
        parseAs<CFNClose>(text);
        parseAs<CGetDateTime>(text);
        parseAs<CSetDateTime>(text);
        parseAs<CNonFiscalDoc>(text);
        parseAs<CCustomerDisplay>(text);
        parseAs<CCashDrawer>(text);
        parseAs<CUploader>(text);
    }
    return 0;
}
