#include "cmoney.h"
#include "fuzzinput.h"
#include "sumtext.h"

using namespace ofdfnarm;

// The sum reader of the cash pages and quorvan-cli: whatever a rule accepts is whole kopecks
// within the rule's limits and round-trips through CMoney's own text exactly, and the typing
// check says Acceptable for exactly the texts the reader takes, with the same value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    NumberTextRule signedRule = sumRule();
    signedRule.sign = true;
    for (const NumberTextRule &rule :
         {sumRule(), signedRule, moneyFieldReadRule(), moneyFieldTypingRule()}) {
        const std::optional<CMoney> money = readSumText(text, rule);
        qint64 checked = 0;
        const NumberTextState state = checkNumberText(text, rule, &checked);
        if (!money) {
            FUZZ_ASSERT(state != NumberTextState::Acceptable || text.trimmed().isEmpty());
            continue;
        }
        FUZZ_ASSERT(money->value() % 100 == 0);
        FUZZ_ASSERT(money->value() >= rule.minimum && money->value() <= rule.maximum);
        if (state == NumberTextState::Acceptable)
            FUZZ_ASSERT(checked == money->value());
        const QString written = money->toString();
        bool ok = false;
        FUZZ_ASSERT(CMoney::fromString(written, &ok) == *money && ok);
        if (rule.sign || money->value() >= 0) {
            const std::optional<CMoney> again = readSumText(written, rule);
            FUZZ_ASSERT(again && *again == *money);
        }
    }
    return 0;
}
