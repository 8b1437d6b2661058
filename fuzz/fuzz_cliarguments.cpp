#include "argumenttext.h"
#include "commandline.h"
#include "fuzzinput.h"

#include <QCommandLineParser>

#include <algorithm>

using namespace ofdfnarm;

namespace {

bool isAsciiDigits(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

// The readers one value at a time: what one takes is its own plain form.
void checkReaders(const QString &text)
{
    if (const std::optional<int> port = readPortText(text)) {
        FUZZ_ASSERT(*port >= 1 && *port <= 65535);
        FUZZ_ASSERT(QString::number(*port) == text);
    }
    if (const std::optional<qint64> number = readWholeNumberText(text, 0, 1000000)) {
        FUZZ_ASSERT(*number >= 0 && *number <= 1000000);
        FUZZ_ASSERT(QString::number(*number) == text);
    }
    if (const std::optional<int> speed = readLineSpeedText(text)) {
        FUZZ_ASSERT(lineSpeeds().contains(*speed));
        FUZZ_ASSERT(QString::number(*speed) == text);
    }
    if (const std::optional<int> ms = readSecondsText(text, 86400)) {
        FUZZ_ASSERT(*ms >= 1 && *ms <= 86400000);
        QString plain = QString::number(*ms / 1000);
        if (*ms % 1000 != 0)
            plain += QLatin1Char('.') + QString::number(*ms % 1000).rightJustified(3, '0');
        FUZZ_ASSERT(readSecondsText(plain, 86400) == ms);
        // The text itself is digits with at most one point.
        FUZZ_ASSERT(text.count(QLatin1Char('.')) <= 1);
        FUZZ_ASSERT(isAsciiDigits(QString(text).remove(QLatin1Char('.'))));
    }
    const NumberTextRule rule = sumRule(kMoneyFieldMaximum);
    if (const std::optional<CMoney> sum = readPlainSumText(text, rule)) {
        FUZZ_ASSERT(sum->value() >= 0 && sum->value() <= kMoneyFieldMaximum * 10000);
        const std::optional<CMoney> again = readPlainSumText(sum->toString(), rule);
        FUZZ_ASSERT(again && *again == *sum);
    }
    const QString problem = nameTextProblem(text, kCashierNameMaximum);
    if (problem.isEmpty()) {
        FUZZ_ASSERT(text.size() <= kCashierNameMaximum);
        for (const QChar c : text)
            FUZZ_ASSERT(c.category() != QChar::Other_Control && c != QChar::ReplacementCharacter);
    }
}

} // namespace

// quorvan-cli's command line, one argument a line: the negative-number step only moves
// arguments behind "--" and, on a line that parses, changes nothing when run again; every value the
// option readers take is within its limits and in its one plain form (a port of ASCII digits 1 to
// 65535 that reads back as itself, a listed speed, a COM number 1 to 255, a cashier of 1 to 64
// characters without control characters).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    QStringList arguments = text.split(QLatin1Char('\n'));
    for (const QString &argument : arguments)
        checkReaders(argument);
    arguments.prepend(QStringLiteral("quorvan-cli"));

    const QList<QCommandLineOption> &options = commandline::options();
    const QStringList moved = commandline::withNegativeNumbers(arguments, options);
    QStringList before = arguments;
    QStringList after = moved;
    before.removeAll(QStringLiteral("--"));
    after.removeAll(QStringLiteral("--"));
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    FUZZ_ASSERT(before == after);

    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addOptions(options);
    if (!parser.parse(moved))
        return 0;
    // Once the line parses (no option left without its value), the step is done for good.
    FUZZ_ASSERT(commandline::withNegativeNumbers(moved, options) == moved);

    int timeoutMs = 0;
    QString error;
    if (commandline::readTimeout(parser, &timeoutMs, &error))
        FUZZ_ASSERT(timeoutMs >= 1 && timeoutMs <= commandline::kMaximumTimeoutSeconds * 1000);
    else
        FUZZ_ASSERT(!error.isEmpty());

    QString cashier;
    error.clear();
    if (commandline::readCashier(parser, &cashier, &error)) {
        FUZZ_ASSERT(!cashier.trimmed().isEmpty() && cashier.size() <= kCashierNameMaximum);
        for (const QChar c : cashier)
            FUZZ_ASSERT(c.category() != QChar::Other_Control);
    } else {
        FUZZ_ASSERT(!error.isEmpty());
    }

    KktEndpoint endpoint;
    QString connectionText;
    error.clear();
    if (!commandline::readConnection(parser, &endpoint, &connectionText, &error)) {
        FUZZ_ASSERT(!error.isEmpty());
        return 0;
    }
    FUZZ_ASSERT(!connectionText.isEmpty());
    switch (endpoint.kind) {
    case KktEndpoint::Tcp:
    case KktEndpoint::Pos: {
        const QString given = parser.value(
            endpoint.kind == KktEndpoint::Tcp ? QStringLiteral("tcp") : QStringLiteral("pos"));
        FUZZ_ASSERT(endpoint.port >= 1 && endpoint.port <= 65535);
        FUZZ_ASSERT(SshTunnel::isValidPosHost(endpoint.host));
        const int colon = given.lastIndexOf(QLatin1Char(':'));
        if (colon >= 0)
            FUZZ_ASSERT(given.mid(colon + 1) == QString::number(endpoint.port));
        // The connection as a fleet file names it reads back as the same one.
        KktEndpoint again;
        QString againError;
        FUZZ_ASSERT(KktEndpoint::parse(endpoint.displayName(), &again, &againError));
        FUZZ_ASSERT(again.kind == endpoint.kind && again.host == endpoint.host
                    && again.port == endpoint.port);
        break;
    }
    case KktEndpoint::Com:
        FUZZ_ASSERT(endpoint.comNumber >= 1 && endpoint.comNumber <= 255);
        FUZZ_ASSERT(parser.value(QStringLiteral("com")) == QString::number(endpoint.comNumber));
        break;
    case KktEndpoint::Device:
        FUZZ_ASSERT(!endpoint.device.isEmpty());
        if (parser.isSet(QStringLiteral("baud"))) {
            FUZZ_ASSERT(lineSpeeds().contains(endpoint.baudRate));
            FUZZ_ASSERT(parser.value(QStringLiteral("baud")) == QString::number(endpoint.baudRate));
        }
        break;
    }
    return 0;
}
