/*
 * Turns an operation name and the client's JSON document into a command code and message body for
 * the register, or into a refusal saying which field is wrong and why. A path is first mapped to
 * an operation name through one table, and build() then branches on that name. Receipts and
 * corrections go through the shared document reader and request builders, which report errors by
 * return value. The smaller operations go through Fields, where a bad field throws Refused;
 * build() catches it, so callers of build() see a false return and a filled refusal either way.
 */
#include "operationrequest.h"

#include "argumenttext.h"
#include "cmoneyoperation.h"
#include "commandcodes.h"
#include "cshiftclose.h"
#include "cshiftopen.h"
#include "cxreport.h"
#include "receiptdocument.h"
#include "requestbuilders.h"

#include <nlohmann/json.hpp>

#include <set>

using namespace ofdfnarm;
using Json = nlohmann::json;

namespace {

// Stands in when a document names no cashier, in both the receipt branch of build() and
// Fields::cashier().
const QString kDefaultCashier = QStringLiteral("Кассир");

struct PathOperation
{
    const char *path;
    const char *operation;
};

// The second column has to match the strings compared in build() and buildOwn(). A row added here
// without a branch there is offered by paths() but ends in "no such operation".
const PathOperation kOperations[] = {
    {"receipts", "receipt"},      {"corrections", "correction"},
    {"shift/open", "shift-open"}, {"shift/close", "shift-close"},
    {"cash-in", "cash-in"},       {"cash-out", "cash-out"},
    {"x-report", "x-report"},     {"text", "text"},
};

// A field refused.
struct Refused
{
    // Written from the document's root: "$" is the document as a whole, "$.sum" one field of it.
    QString path;
    QString text;
};

// Being noreturn, it lets callers use a value right after the check: sumOf() dereferences its
// pointer with no else branch once null has been refused.
[[noreturn]] void refuse(const QString &path, const QString &text)
{
    throw Refused {path, text};
}

// The small documents: an object of known fields, each of one type.
class Fields
{
public:
    // Text that does not parse leaves here as Json::parse_error and not as Refused; build() tells
    // the two apart to set notJson. An array or a bare number parses well but is refused at "$".
    explicit Fields(const QByteArray &bytes)
    {
        // No body is the empty document.
        m_value = bytes.trimmed().isEmpty()
            ? Json::object()
            : Json::parse(bytes.constData(), bytes.constData() + bytes.size());
        if (!m_value.is_object())
            refuse(QStringLiteral("$"), QStringLiteral("must be an object"));
    }

    // Looking a field up also marks it as known, present or not, and finish() relies on that. Null
    // means the field is absent; a JSON null is returned as a value and then fails the caller's
    // type check.
    const Json *take(const char *key)
    {
        m_known.insert(key);
        const auto it = m_value.find(key);
        return it == m_value.end() ? nullptr : &*it;
    }

    // An absent name gives the default, but a name that is present and blank is refused, so
    // "cashier": "  " does not silently become the default. The name is returned as written,
    // untrimmed.
    QString cashier()
    {
        const Json *value = take("cashier");
        if (!value)
            return kDefaultCashier;
        const QString name = text(*value, "$.cashier");
        const QString problem = name.trimmed().isEmpty()
            ? QStringLiteral("is empty")
            : nameTextProblem(name, kCashierNameMaximum);
        if (!problem.isEmpty())
            refuse(QStringLiteral("$.cashier"), QStringLiteral("the name %1").arg(problem));
        return name;
    }

    // Numbers and booleans are not converted: 5 is refused where "5" is accepted.
    static QString text(const Json &value, const QString &path)
    {
        if (!value.is_string())
            refuse(path, QStringLiteral("must be a string"));
        return QString::fromStdString(value.get<std::string>());
    }

    // Call it after the last take() of the operation, since a field not yet taken counts as
    // unknown. It stops a misspelt optional field, such as "z_reprot", from being ignored and the
    // default used in its place.
    void finish() const
    {
        for (auto it = m_value.begin(); it != m_value.end(); ++it) {
            if (!m_known.count(it.key()))
                refuse(QStringLiteral("$.%1").arg(QString::fromStdString(it.key())),
                       QStringLiteral("is not a known field"));
        }
    }

private:
    Json m_value;
    std::set<std::string> m_known;
};

// As quorvan-cli's receipt documents write money: a decimal string or integer kopecks.
CMoney sumOf(const Json *value)
{
    const QString path = QStringLiteral("$.sum");
    if (!value)
        refuse(path, QStringLiteral("is missing"));
    const QString range = QStringLiteral("must be from 0.01 to 9999999.00");
    // Tested before the integer branch because a binary fraction cannot hold most kopeck amounts
    // exactly. An integer too large for 64 bits is also parsed as floating point and ends here.
    if (value->is_number_float())
        refuse(path,
               QStringLiteral("is a floating-point number: write money as a decimal string "
                              "(\"184.00\") or integer kopecks (18400)"));
    if (value->is_number_integer()) {
        // The parser stores non-negative integers as unsigned and negative ones as signed, so each
        // kind is compared in its own type. A huge unsigned value fails here before it could wrap
        // to a negative qint64.
        const bool inRange = value->is_number_unsigned()
            ? value->get<quint64>() <= quint64(kMoneyFieldMaximum) * 100
            : value->get<qint64>() >= 1 && value->get<qint64>() <= kMoneyFieldMaximum * 100;
        // Zero arrives as unsigned and passes the upper bound above, so the lower bound is tested
        // again here.
        if (!inRange || value->get<qint64>() < 1)
            refuse(
                path,
                QStringLiteral("%1 kopecks %2").arg(QString::fromStdString(value->dump()), range));
        // CMoney is constructed from hundredths of a kopeck: 18400 kopecks, which is 184.00,
        // becomes 1840000.
        return CMoney(value->get<qint64>() * 100);
    }
    const QString text = Fields::text(*value, path);
    const std::optional<CMoney> read = readPlainSumText(text, sumRule(kMoneyFieldMaximum));
    // Zero and negative sums can be readable text, so the sign is tested apart from the parse.
    if (!read || read->value() <= 0)
        refuse(path, QStringLiteral("\"%1\" %2 (two decimals at most)").arg(text, range));
    return *read;
}

// Each branch takes its fields, calls finish() and only then writes to request, so a refused
// document leaves request untouched. False means that the name matched no branch; a bad document
// throws instead. The document is parsed before the name is looked at, so bad JSON is reported
// even for an unknown operation.
bool buildOwn(const QString &operation, const QByteArray &document, const QDateTime &now,
              OperationRequest *request)
{
    Fields fields(document);
    if (operation == QLatin1String("shift-open")) {
        CShiftOpen open;
        open.m_userLoginName = fields.cashier();
        open.m_dateTime = now;
        fields.finish();
        request->command = EXTCMD_POS_SHIFTOPEN;
        request->body = open.toByteArray();
        return true;
    }
    if (operation == QLatin1String("shift-close")) {
        // With no z_report field the shift is closed with the report; a client has to send false
        // to get the plain close command.
        bool withReport = true;
        if (const Json *report = fields.take("z_report")) {
            if (!report->is_boolean())
                refuse(QStringLiteral("$.z_report"), QStringLiteral("must be true or false"));
            withReport = report->get<bool>();
        }
        // The same flag goes into the body here and picks the command below, so the two have to
        // stay in step.
        CShiftClose close(withReport);
        close.m_userLoginName = fields.cashier();
        close.m_dateTime = now;
        fields.finish();
        request->command = withReport ? EXTCMD_POS_SHIFTCLOSE_Z_REPORT : EXTCMD_POS_SHIFTCLOSE;
        request->body = close.toByteArray();
        return true;
    }
    if (operation == QLatin1String("cash-in") || operation == QLatin1String("cash-out")) {
        CMoneyOperation money;
        money.m_userLoginName = fields.cashier();
        money.m_dateTime = now;
        money.m_moneyOperationType = operation == QLatin1String("cash-in") ? 1 : 2;
        money.m_cashSumm = sumOf(fields.take("sum"));
        fields.finish();
        request->command = EXTCMD_POS_MONEY_OPERATION;
        request->body = money.toByteArray();
        return true;
    }
    if (operation == QLatin1String("x-report")) {
        CXReport report;
        report.m_userLoginName = fields.cashier();
        report.m_dateTime = now;
        fields.finish();
        request->command = EXTCMD_POS_SX_REPORT;
        request->body = report.toByteArray();
        return true;
    }
    if (operation == QLatin1String("text")) {
        const Json *text = fields.take("text");
        if (!text)
            refuse(QStringLiteral("$.text"), QStringLiteral("is missing"));
        const QString lines = Fields::text(*text, QStringLiteral("$.text"));
        fields.finish();
        request->command = EXTCMD_POS_NONFISCAL_PRINT;
        request->body = nonFiscalBody(lines);
        return true;
    }
    return false;
}

// "$.items[1].price: text" without its path.
QString withoutPath(const QString &error, const QString &path)
{
    // For path "$.sum" the error "$.sum: is missing" becomes "is missing". An error without that
    // prefix is returned whole.
    const QString prefix = path + QStringLiteral(": ");
    return error.startsWith(prefix) ? error.mid(prefix.size()) : error;
}

} // namespace

// The comparison is exact, so case and a leading or trailing slash matter: "/receipts" gives an
// empty string.
QString OperationRequest::operationOfPath(const QString &path)
{
    for (const PathOperation &entry : kOperations) {
        if (path == QLatin1String(entry.path))
            return QString::fromLatin1(entry.operation);
    }
    return QString();
}

QStringList OperationRequest::paths()
{
    QStringList all;
    for (const PathOperation &entry : kOperations)
        all << QString::fromLatin1(entry.path);
    return all;
}

// Request is filled on true and refusal on false. The notJson flag is not written on every failing
// branch, so pass a freshly made Refusal.
bool OperationRequest::build(const QString &operation, const QByteArray &document,
                             const QDateTime &now, OperationRequest *request, Refusal *refusal)
{
    QString error;
    QString path;
    if (operation == QLatin1String("receipt") || operation == QLatin1String("correction")) {
        const bool receipt = operation == QLatin1String("receipt");
        bool read = false;
        // Stays empty when the document was read but the builder turned its contents down, which
        // is a different refusal from a failed read.
        std::optional<QByteArray> body;
        if (receipt) {
            ReceiptFields fields;
            read = receiptdocument::readReceipt(document, &fields, &error, &path);
            if (read) {
                if (fields.cashier.isEmpty())
                    fields.cashier = kDefaultCashier;
                // The time of the request is the caller's now, set after reading so that it
                // replaces whatever the reader left there.
                fields.dateTime = now;
                if (const std::optional<CReceipt> built = buildReceipt(fields, &error))
                    body = built->buildBody();
            }
        } else {
            CorrectionFields fields;
            read = receiptdocument::readCorrection(document, &fields, &error, &path);
            if (read) {
                if (fields.cashier.isEmpty())
                    fields.cashier = kDefaultCashier;
                fields.dateTime = now;
                if (const std::optional<CCorrection> built = buildCorrection(fields, &error))
                    body = built->buildBody();
            }
        }
        if (!read) {
            refusal->path = path;
            refusal->text = withoutPath(error, path);
            // The reader has no separate flag for this case, so it is recognised by its message.
            // Changing the "not JSON" wording in the reader would break this test.
            refusal->notJson
                = path == QLatin1String("$") && refusal->text.startsWith(QLatin1String("not JSON"));
            return false;
        }
        // The builder's error comes without a path, so the refusal is placed on the whole
        // document.
        if (!body) {
            refusal->path = QStringLiteral("$");
            refusal->text = error;
            return false;
        }
        request->command = receipt ? EXTCMD_POS_RECEIPT : EXTCMD_POS_CORRECTION;
        request->body = *body;
        return true;
    }
    // The parse_error handler has to stay ahead of the Json::exception one: parse_error derives
    // from it and would otherwise be caught there, without notJson being set.
    try {
        if (buildOwn(operation, document, now, request))
            return true;
        refusal->path = QStringLiteral("$");
        refusal->text = QStringLiteral("no such operation");
        return false;
    } catch (const Json::parse_error &parseError) {
        refusal->notJson = true;
        refusal->path = QStringLiteral("$");
        refusal->text = QStringLiteral("not JSON: %1").arg(QString::fromUtf8(parseError.what()));
    } catch (const Json::exception &typeError) {
        refusal->path = QStringLiteral("$");
        refusal->text = QString::fromUtf8(typeError.what());
    } catch (const Refused &refused) {
        refusal->path = refused.path;
        refusal->text = refused.text;
    }
    return false;
}
