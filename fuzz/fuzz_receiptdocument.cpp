#include "fuzzinput.h"
#include "receiptdocument.h"
#include "sumtext.h"

using namespace ofdfnarm;

// The receipt and correction documents of quorvan-cli receipt FILE / correction FILE: a
// refusal names a JSON path; what is accepted builds a request the page would send, with
// sums and quantities inside the page's limits.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    ReceiptFields receipt;
    QString error;
    if (receiptdocument::readReceipt(bytes, &receipt, &error)) {
        FUZZ_ASSERT(!receipt.items.isEmpty());
        for (const ReceiptItemFields &item : receipt.items) {
            FUZZ_ASSERT(item.quantity.value() > 0 && item.quantity.value() <= 100 * 10000);
            FUZZ_ASSERT(item.price.value() >= 0
                        && item.price.value() <= kMoneyFieldMaximum * 10000);
            FUZZ_ASSERT(item.taxType >= 1 && item.taxType <= 6);
        }
        QString refusal;
        FUZZ_ASSERT(buildReceipt(receipt, &refusal).has_value());
    } else {
        FUZZ_ASSERT(error.startsWith(QLatin1Char('$')));
    }
    CorrectionFields correction;
    if (receiptdocument::readCorrection(bytes, &correction, &error)) {
        QString refusal;
        FUZZ_ASSERT(buildCorrection(correction, &refusal).has_value());
    } else {
        FUZZ_ASSERT(error.startsWith(QLatin1Char('$')));
    }
    RegistrationFields registration;
    if (receiptdocument::readRegistration(bytes, &registration, &error)) {
        QString refusal;
        FUZZ_ASSERT(buildRegistration(registration, &refusal).has_value());
    } else {
        FUZZ_ASSERT(error.startsWith(QLatin1Char('$')));
    }
    return 0;
}
