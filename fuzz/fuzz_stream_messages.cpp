/*
 * Sends one text through a series of message classes, each time parsing it into a new object and
 * serialising the result. No output is compared; the run looks for crashes and for exceptions
 * other than the std::runtime_error that parsing may throw. Since parseAs builds its own object on
 * each call, no class sees state left by another.
 */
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

using namespace ofdfnarm;

namespace {

// Parses the text with one message class and writes what was read back out.
template <typename Message, typename... Args> void parseAs(const QString &text, Args... args)
{
    // Declared outside the try block so that it outlives a failed parse and is still serialised
    // with whatever fields were set by then.
    Message message(args...);
    try {
        message.fromString(text);
    } catch (const std::runtime_error &) {
    }
    (void)message.toByteArray();
}

} // namespace

// Every stream-form answer body: the same text goes through each class.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzText(data, size, [](const QString &text) {
        parseAs<CGetStatus>(text);
        // The casts matter to the template: Args is deduced from the argument, so a bare 10 would
        // travel as int.
        parseAs<CKktCounters>(text, quint8(10), quint8(4));
        parseAs<CReceipt>(text, quint8(10), quint8(4));
        parseAs<CCorrection>(text, quint8(10), quint8(4));
        parseAs<CShiftOpen>(text);
        // Run with both values of the constructor flag, so the text is tried against each setup.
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
    });
}
