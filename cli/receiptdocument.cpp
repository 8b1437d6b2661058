/*
 * Turns the bytes of a JSON document into the fields of a receipt, a correction or a registration,
 * and refuses what it cannot take exactly. The public read functions go through readWith, which
 * parses the bytes, passes the tree to one reader and turns a thrown Refusal into false with a
 * "path: reason" text. A reader wraps each JSON object in an Object, takes the fields it knows and
 * then calls finish, which refuses the rest. Sums are compared as integers in ten-thousandths. The
 * output is filled along the way, so it may be used only after true.
 */
#include "receiptdocument.h"

#include "goodsitemmath.h"
#include "sumtext.h"

#include <QFile>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <set>
#include <vector>

using namespace ofdfnarm;
using Json = nlohmann::json;

namespace receiptdocument {

namespace {

constexpr qint64 kScale = 10000; // ten-thousandths in one rouble or unit

// A field refused: its JSON path and why.
struct Refusal
{
    // Starts at $ for the document itself, for example $.items[0].price, so a caller can point at
    // the field.
    QString path;
    QString text;
};

// Being noreturn lets the value readers end in a refusal without a return statement. Refusal does
// not derive from Json::exception, so one thrown inside the parser callback passes the catch in
// parseDocument unchanged.
[[noreturn]] void refuse(const QString &path, const QString &text)
{
    throw Refusal {path, text};
}

QString keyPath(const QString &parent, const std::string &key)
{
    // A plain name is joined with a point, $.items; any other name is quoted in brackets, $["a
    // b"], so that a point or space inside a name is not taken for part of the path.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    const QString name = QString::fromStdString(key);
    if (plain.match(name).hasMatch())
        return parent + QLatin1Char('.') + name;
    return QStringLiteral("%1[\"%2\"]").arg(parent, name);
}

// Parses; a name twice in one object is refused, as a document that says two things.
Json parseDocument(const QByteArray &bytes)
{
    // One set of names for each object still open, the innermost last. So {"a":{"a":1}} passes, as
    // the names are in different objects, while {"a":1,"a":2} is refused. The check has to happen
    // during parsing: the finished tree holds one value per name and no longer shows the
    // repetition.
    std::vector<std::set<std::string>> keys;
    const Json::parser_callback_t callback = [&keys](int, Json::parse_event_t event, Json &parsed) {
        if (event == Json::parse_event_t::object_start) {
            keys.emplace_back();
        } else if (event == Json::parse_event_t::object_end) {
            keys.pop_back();
        } else if (event == Json::parse_event_t::key && !keys.empty()) {
            const std::string key = parsed.get<std::string>();
            if (!keys.back().insert(key).second)
                refuse(QStringLiteral("$"),
                       QStringLiteral("the field \"%1\" is given twice in one object")
                           .arg(QString::fromStdString(key)));
        }
        // True keeps the element just parsed; the callback only watches and drops nothing from the
        // tree.
        return true;
    };
    try {
        return Json::parse(bytes.constData(), bytes.constData() + bytes.size(), callback);
    } catch (const Json::exception &error) {
        // A syntax error, or a number beyond a double ("1e999": out_of_range).
        // "[json.exception.parse_error.101] parse error at line 1, column 9: ..." without its
        // prefix; the excerpt it quotes may hold the bad bytes themselves.
        QString text = QString::fromUtf8(error.what());
        // The first "] " closes the library's prefix. It is cut only when the text really begins
        // with that prefix, so a message of another form is passed on whole.
        const int at = text.indexOf(QLatin1String("] "));
        if (text.startsWith(QLatin1String("[json.exception.")) && at >= 0)
            text = text.mid(at + 2);
        const int excerpt = text.indexOf(QLatin1String("; last read:"));
        if (excerpt >= 0)
            text.truncate(excerpt);
        refuse(QStringLiteral("$"), QStringLiteral("not JSON: %1").arg(text));
    }
}

// The fields of one object, each taken once; what is left is refused as unknown.
class Object
{
public:
    // Keeps a reference to the value, not a copy, so the JSON tree must outlive this object. The
    // type is checked here, before the lookups by name.
    Object(const Json &value, const QString &path)
        : m_value(value)
        , m_path(path)
    {
        if (!value.is_object())
            refuse(path, QStringLiteral("must be an object"));
    }

    // Returns null when the field is absent. A field written as JSON null is present and gives a
    // pointer to that null, which the value readers then refuse for its type. The name is noted as
    // known in either case, so an optional field must be taken even when its value is not needed.
    const Json *take(const char *key)
    {
        m_known.insert(key);
        const auto it = m_value.find(key);
        return it == m_value.end() ? nullptr : &*it;
    }
    const Json &required(const char *key)
    {
        const Json *value = take(key);
        if (!value)
            refuse(path(key), QStringLiteral("is missing"));
        return *value;
    }
    QString path(const char *key) const { return keyPath(m_path, key); }
    const QString &path() const { return m_path; }

    // Every field not taken is refused.
    void finish() const
    {
        // Must run after the last take, or a valid field taken later would be refused as unknown.
        for (auto it = m_value.begin(); it != m_value.end(); ++it) {
            if (!m_known.count(it.key()))
                refuse(keyPath(m_path, it.key()), QStringLiteral("is not a known field"));
        }
    }

private:
    const Json &m_value;
    QString m_path;
    std::set<std::string> m_known;
};

QString text(const Json &value, const QString &path)
{
    // The type is tested before get, here and in the other readers: get on a wrong type throws a
    // library exception, which readWith does not catch.
    if (!value.is_string())
        refuse(path, QStringLiteral("must be a string"));
    return QString::fromStdString(value.get<std::string>());
}

// An absent field and an empty string both come out empty, so callers that test isEmpty treat them
// alike.
QString optionalText(Object &object, const char *key)
{
    const Json *value = object.take(key);
    return value ? text(*value, object.path(key)) : QString();
}

bool flag(const Json &value, const QString &path)
{
    if (!value.is_boolean())
        refuse(path, QStringLiteral("must be true or false"));
    return value.get<bool>();
}

// A whole number in a range, written as a JSON integer.
qint64 integer(const Json &value, const QString &path, qint64 minimum, qint64 maximum)
{
    // The library calls both signed and unsigned values integers and stores a parsed number
    // without a minus as unsigned. A value above the qint64 maximum would turn negative when
    // converted, so it is caught first. A number written as 3.0 is a float and gets the refusal at
    // the end.
    if (value.is_number_integer()) {
        const bool negative = value.is_number_unsigned() ? false : value.get<qint64>() < 0;
        const bool tooLarge = value.is_number_unsigned()
            && value.get<quint64>() > quint64(std::numeric_limits<qint64>::max());
        if (!tooLarge) {
            const qint64 number = negative ? value.get<qint64>() : qint64(value.get<quint64>());
            if (number >= minimum && number <= maximum)
                return number;
        }
        refuse(path, QStringLiteral("must be from %1 to %2").arg(minimum).arg(maximum));
    }
    refuse(path, QStringLiteral("must be a whole number from %1 to %2").arg(minimum).arg(maximum));
}

QString roubles(qint64 tenThousandths)
{
    return CMoney(tenThousandths).toString();
}

// Money: "184.00" (up to two decimals) or integer kopecks 18400; never a float, which cannot
// say 0.10 exactly.
CMoney money(const Json &value, const QString &path, const NumberTextRule &rule)
{
    const QString range
        = QStringLiteral("must be from %1 to %2").arg(roubles(rule.minimum), roubles(rule.maximum));
    // Tested first so that 184.00 without quotes gets advice on how to write it instead of a
    // general type message.
    if (value.is_number_float())
        refuse(path,
               QStringLiteral("is a floating-point number: write money as a decimal "
                              "string (\"184.00\") or integer kopecks (18400)"));
    if (value.is_number_integer()) {
        // Integer kopecks.
        const qint64 maximum = std::min<qint64>(rule.maximum / 100, qint64(1) << 50);
        // An unsigned value is compared as unsigned, so one above the qint64 maximum is refused
        // and not read as negative. The signed branch is where a minus sign leads.
        const bool inRange = value.is_number_unsigned()
            ? value.get<quint64>() <= quint64(maximum)
            : value.get<qint64>() >= rule.minimum / 100 && value.get<qint64>() <= maximum;
        if (!inRange)
            refuse(
                path,
                QStringLiteral("%1 kopecks %2").arg(QString::fromStdString(value.dump()), range));
        // 18400 kopecks become 1840000 ten-thousandths, the same value as "184.00".
        return CMoney(value.get<qint64>() * 100);
    }
    if (!value.is_string())
        refuse(path, QStringLiteral("must be a decimal string (\"184.00\") or integer kopecks"));
    // The form needs a digit on both sides of the point, so ".5", "5." and "1e3" are refused. A
    // minus sign passes here, and the rule given to readSumText decides about it.
    static const QRegularExpression form(QStringLiteral("^-?[0-9]+(\\.([0-9]+))?$"));
    const QString written = QString::fromStdString(value.get<std::string>());
    const QRegularExpressionMatch match = form.match(written);
    if (!match.hasMatch())
        refuse(path,
               QStringLiteral("\"%1\" is not a sum: digits with a point and up to two "
                              "decimals, as \"184.00\"")
                   .arg(written));
    // Counts the digits written, not their value: "1.000" is refused like "1.005". Checking this
    // before readSumText gives the user the precise reason.
    if (match.captured(2).size() > 2)
        refuse(path,
               QStringLiteral("\"%1\" has more than two decimals: a kopeck is the "
                              "smallest amount")
                   .arg(written));
    // The rule's limits are applied here; no value means the text has the right form but cannot be
    // taken, so the message names the range.
    const std::optional<CMoney> read = readSumText(written, rule);
    if (!read)
        refuse(path, QStringLiteral("\"%1\" %2").arg(written, range));
    return *read;
}

// A quantity: "1.5" (up to three decimals) or a whole number of units; above 0.
CQuantity quantity(const Json &value, const QString &path)
{
    const NumberTextRule rule = quantityRule(100, 3);
    const QString range = QStringLiteral("must be above 0 and at most 100");
    // A float is refused for the same reason as in money: the decimal text is read exactly, a
    // binary fraction is not.
    if (value.is_number_float())
        refuse(path,
               QStringLiteral("is a floating-point number: write a quantity as a decimal "
                              "string (\"0.250\") or a whole number"));
    // Whole units are scaled to ten-thousandths: 3 becomes 30000. The lower bound of 1 already
    // rules out zero and negative numbers.
    if (value.is_number_integer())
        return CQuantity(integer(value, path, 1, rule.maximum / kScale) * kScale);
    if (!value.is_string())
        refuse(path, QStringLiteral("must be a decimal string (\"0.250\") or a whole number"));
    static const QRegularExpression form(QStringLiteral("^-?[0-9]+(\\.([0-9]+))?$"));
    const QString written = QString::fromStdString(value.get<std::string>());
    const QRegularExpressionMatch match = form.match(written);
    if (!match.hasMatch())
        refuse(path,
               QStringLiteral("\"%1\" is not a quantity: digits with a point and up to "
                              "three decimals, as \"0.250\"")
                   .arg(written));
    if (match.captured(2).size() > 3)
        refuse(path, QStringLiteral("\"%1\" has more than three decimals").arg(written));
    const std::optional<CQuantity> read = readQuantityText(written, rule);
    // Zero has a valid form, so "0.000" gets this far and is refused by its value.
    if (!read || read->value() <= 0)
        refuse(path, QStringLiteral("\"%1\" %2").arg(written, range));
    return *read;
}

// A name of a list, or its number.
int choice(const Json &value, const QString &path, const QStringList &names, int firstNumber)
{
    // The result is an index from 0 for both ways of writing. With four names and firstNumber 1,
    // the number 3 gives 2, and so does the third name. Callers that need the number add 1 back.
    if (value.is_number_integer())
        return int(integer(value, path, firstNumber, firstNumber + names.size() - 1)) - firstNumber;
    if (value.is_string()) {
        // The comparison is exact, including case. A string that is not in the list falls through
        // to the refusal, as does a value that is neither string nor integer.
        const int index = names.indexOf(text(value, path));
        if (index >= 0)
            return index;
    }
    refuse(path,
           QStringLiteral("must be one of %1 (or %2 to %3)")
               .arg(names.join(QStringLiteral(", ")))
               .arg(firstNumber)
               .arg(firstNumber + names.size() - 1));
}

const QStringList kTaxSystems = {"general", "simplified-income", "simplified-income-expense",
                                 "imputed", "agricultural",      "patent"};

// The tax system by name, or by its bit (1, 2, 4, ... 32) as the message carries it.
int taxSystemIndex(const Json &value, const QString &path)
{
    // Integers are handled before choice, which would take them for positions in the list. Here 4
    // stands for the bit of the third system and gives index 2, while 3 is two bits at once and is
    // refused.
    if (value.is_number_integer()) {
        for (int index = 0; index < kTaxSystemCount; ++index) {
            if (value.is_number_unsigned() && value.get<quint64>() == taxSystemBit(index))
                return index;
        }
        refuse(path, QStringLiteral("must be one bit: 1, 2, 4, 8, 16 or 32"));
    }
    return choice(value, path, kTaxSystems, 0);
}

struct Payments
{
    CMoney cash, nonCash, prepayment, postpayment, oncoming;
};

// Cash has a rule of its own because a correction limits it differently from the other sums; a
// receipt passes the same rule twice.
Payments payments(Object &document, const NumberTextRule &cashRule, const NumberTextRule &otherRule)
{
    Object object(document.required("payments"), document.path("payments"));
    Payments result;
    // A payment left out counts as zero, so a document needs to name only those it uses.
    const auto read = [&object](const char *key, const NumberTextRule &rule) {
        const Json *value = object.take(key);
        return value ? money(*value, object.path(key), rule) : CMoney();
    };
    // The document's names differ from the field names in two places: "electronic" fills nonCash
    // and "other" fills oncoming.
    result.cash = read("cash", cashRule);
    result.nonCash = read("electronic", otherRule);
    result.prepayment = read("prepayment", otherRule);
    result.postpayment = read("postpayment", otherRule);
    result.oncoming = read("other", otherRule);
    object.finish();
    // Tested after finish, so a misspelt payment name is reported as an unknown field and not as a
    // missing payment.
    const CMoney none;
    if (result.cash == none && result.nonCash == none && result.prepayment == none
        && result.postpayment == none && result.oncoming == none)
        refuse(object.path(),
               QStringLiteral("no payment: at least one of cash, electronic, "
                              "prepayment, postpayment, other above 0"));
    return result;
}

// Stops a correction from being read as a receipt, or the reverse, before any other field is
// looked at.
void documentKind(Object &document, const char *kind)
{
    const Json &value = document.required("document");
    if (!value.is_string() || value.get<std::string>() != kind)
        refuse(document.path("document"), QStringLiteral("must be \"%1\"").arg(kind));
}

// What the KKT computes for a position: price with discount × quantity, or price × quantity
// plus the discount, rounded to the kopeck half away from zero.
__int128 positionTotal(const ReceiptItemFields &item)
{
    // Price and quantity are both in ten-thousandths, so the product counts hundred-millionths.
    // The discount is for the whole position, not per unit, and is scaled to match before it is
    // added; it is negative for a discount and positive for a markup.
    const __int128 exact = item.priceWithDiscount
        ? __int128(item.priceWithDiscount->value()) * item.quantity.value()
        : __int128(item.price.value()) * item.quantity.value()
            + __int128(item.discount.value()) * kScale;
    // In this scale a kopeck is 1000000 and half of one 500000. For 0.10 x 0.250 the product is
    // 1000 x 2500 = 2500000; adding half gives 3000000, which is 3 kopecks, returned as 300.
    // Integer division cuts toward zero, so a negative amount needs half subtracted to round the
    // same way.
    const __int128 half = 500000;
    return (exact > 0 ? exact + half : exact - half) / 1000000 * 100;
}

// The receipt page's table row of a goods item dialog entry, read back as the page reads it.
ReceiptItemFields pageRow(const GoodsItemEntry &entry)
{
    // The dialog's figures are doubles. Writing them with two decimals, or three for the quantity,
    // and reading the text back gives exact decimal values that positionTotal can use.
    ReceiptItemFields row;
    row.article = entry.article;
    row.name = entry.name;
    row.price = CMoney::fromString(QString::number(entry.price, 'f', 2));
    // -1.0 marks an entry without a price with discount; priceWithDiscount then stays unset, and
    // positionTotal uses price and discount instead.
    if (entry.priceWithDiscount != -1.0)
        row.priceWithDiscount
            = CMoney::fromString(QString::number(entry.priceWithDiscount, 'f', 2));
    row.quantity = CQuantity::fromString(QString::number(entry.quantity, 'f', 3));
    row.discount = CMoney::fromString(QString::number(entry.discount, 'f', 2));
    row.taxType = entry.tax;
    row.description = entry.description;
    return row;
}

// The order gives the tax number, from 1: "no-vat" is the fourth name and becomes 4.
const QStringList kItemTaxes = {"vat18", "vat10", "vat0", "no-vat", "vat18/118", "vat10/110"};

// Returns a list because one item of the document can become more than one row when its price with
// discount is "computed"; in the other cases it holds one row.
QList<ReceiptItemFields> item(const Json &value, const QString &path)
{
    Object object(value, path);
    const NumberTextRule amount = [] {
        NumberTextRule rule = sumRule(kMoneyFieldMaximum);
        rule.maxDigits = 2;
        return rule;
    }();
    GoodsItemEntry entry;
    entry.article = text(object.required("article"), object.path("article"));
    entry.name = text(object.required("name"), object.path("name"));
    if (entry.article.isEmpty())
        refuse(object.path("article"), QStringLiteral("must not be empty"));
    if (entry.name.isEmpty())
        refuse(object.path("name"), QStringLiteral("must not be empty"));
    const CMoney price = money(object.required("price"), object.path("price"), amount);
    const CQuantity count = quantity(object.required("quantity"), object.path("quantity"));
    entry.tax = quint8(choice(object.required("tax"), object.path("tax"), kItemTaxes, 1) + 1);
    // Both are taken before they are compared, so that finish knows both names.
    const Json *discount = object.take("discount");
    const Json *markup = object.take("markup");
    if (discount && markup)
        refuse(object.path("markup"),
               QStringLiteral("an item has a discount or a markup, "
                              "not both"));
    // Stays zero when neither is given. A discount is written as a positive sum and stored
    // negated, so "5.00" becomes -50000, while a markup keeps its sign.
    CMoney change;
    if (discount)
        change = CMoney(-money(*discount, object.path("discount"), amount).value());
    else if (markup)
        change = money(*markup, object.path("markup"), amount);
    entry.description = optionalText(object, "description");
    // Taken before finish so the name counts as known; its value is read later, once the other
    // fields have been checked.
    const Json *withDiscount = object.take("price_with_discount");
    object.finish();

    ReceiptItemFields fields;
    fields.article = entry.article;
    fields.name = entry.name;
    fields.price = price;
    fields.quantity = count;
    fields.discount = change;
    fields.taxType = entry.tax;
    fields.description = entry.description;
    // Without this field priceWithDiscount stays unset, and the position is price x quantity plus
    // the signed change.
    if (!withDiscount)
        return {fields};
    // This one word is matched before money sees the value, which would refuse it as not a sum.
    if (withDiscount->is_string() && withDiscount->get<std::string>() == "computed") {
        // As the goods item dialog computes it, a position it cannot spread split in two.
        entry.price = price.value() / double(kScale);
        // The dialog's calculation works on doubles in whole roubles and units, so the
        // ten-thousandths are divided out: 1840000 becomes 184.0.
        entry.quantity = count.value() / double(kScale);
        entry.discount = change.value() / double(kScale);
        QList<ReceiptItemFields> rows;
        for (const GoodsItemEntry &position : GoodsItemMath::calculatePrice(entry))
            rows << pageRow(position);
        return rows;
    }
    const QString withDiscountPath = object.path("price_with_discount");
    const CMoney given = money(*withDiscount, withDiscountPath, amount);
    // The KKT charges the price with discount, the document also carries the discount: both
    // must come to the position the goods item dialog computes.
    const __int128 meant = positionTotal(fields);
    // Must be set after meant is computed, because positionTotal switches to this price as soon as
    // it is present. For price 100.00, quantity 2 and discount 10.00, meant is 190.00, and 95.00
    // is accepted. With quantity 3, meant is 290.00, but 96.67 x 3 is 290.01, so it is refused.
    fields.priceWithDiscount = given;
    const __int128 charged = positionTotal(fields);
    if (charged != meant)
        refuse(withDiscountPath,
               QStringLiteral("%1 x quantity is %2, not the position's %3 (price x quantity "
                              "+ markup - discount); \"computed\" computes it")
                   .arg(given.toString(), roubles(qint64(charged)), roubles(qint64(meant))));
    return {fields};
}

// The order gives the receipt type from 1 to 4, and the names shown in the question of runReceipt
// follow the same order.
const QStringList kReceiptTypes = {"income", "income-return", "expense", "expense-return"};

void readReceiptFields(const Json &root, ReceiptFields *fields)
{
    Object document(root, QStringLiteral("$"));
    documentKind(document, "receipt");
    // choice returns an index from 0 and the message counts from 1, so "income-return" gives 1 + 1
    // = 2.
    fields->receiptType
        = quint16(choice(document.required("type"), document.path("type"), kReceiptTypes, 1) + 1);
    fields->taxSystemIndex
        = taxSystemIndex(document.required("tax_system"), document.path("tax_system"));
    fields->cashier = optionalText(document, "cashier");
    fields->customerAddress = optionalText(document, "customer_contact");
    fields->headerText = optionalText(document, "header");
    fields->footer = optionalText(document, "footer");

    const Json &items = document.required("items");
    const QString itemsPath = document.path("items");
    if (!items.is_array())
        refuse(itemsPath, QStringLiteral("must be a list of items"));
    if (items.empty())
        refuse(itemsPath, QStringLiteral("no items: a receipt needs at least one"));
    // Added up from positions already rounded to the kopeck one by one, so it can differ from a
    // total rounded once at the end.
    __int128 total = 0;
    for (std::size_t n = 0; n < items.size(); ++n) {
        const QString path = QStringLiteral("%1[%2]").arg(itemsPath).arg(n);
        // The path names the item in the document, counted from 0, even when the item becomes two
        // rows; an error in either row points to the same place.
        for (const ReceiptItemFields &row : item(items[n], path)) {
            const __int128 position = positionTotal(row);
            // A position of exactly zero passes: a discount may take off the whole price, but no
            // more.
            if (position < 0)
                refuse(path, QStringLiteral("the discount is larger than the position"));
            total += position;
            // The maximum is in roubles and is scaled to compare. Testing after each row keeps the
            // total small enough for the conversions to qint64 further down.
            if (total > __int128(kMoneyFieldMaximum) * kScale)
                refuse(path, QStringLiteral("the receipt's total exceeds 9999999.00"));
            fields->items << row;
        }
    }

    const NumberTextRule rule = moneyFieldReadRule();
    const Payments paid = payments(document, rule, rule);
    fields->cash = paid.cash;
    fields->nonCash = paid.nonCash;
    fields->prepayment = paid.prepayment;
    fields->postpayment = paid.postpayment;
    fields->oncoming = paid.oncoming;

    // Optional, and only a cross-check: the stated total is compared with the computed one and is
    // not stored in fields.
    if (const Json *stated = document.take("total")) {
        const CMoney wanted = money(*stated, document.path("total"), sumRule(kMoneyFieldMaximum));
        if (wanted.value() != qint64(total))
            refuse(document.path("total"),
                   QStringLiteral("%1 is not the items' total %2")
                       .arg(wanted.toString(), roubles(qint64(total))));
    }
    document.finish();
}

void readCorrectionFields(const Json &root, CorrectionFields *fields)
{
    Object document(root, QStringLiteral("$"));
    documentKind(document, "correction");
    // By name, or by the PaymentType the message carries: 1 income, 3 expense.
    const Json &type = document.required("type");
    // The type test comes first, so 1.0 is refused although it equals 1. Unlike a receipt, a
    // correction knows just two directions, and 2 and 4 are refused.
    if (type.is_number_integer() && (type == 1 || type == 3))
        fields->income = type == 1;
    else if (type.is_string() && (type == "income" || type == "expense"))
        fields->income = type == "income";
    else
        refuse(document.path("type"), QStringLiteral("must be income or expense (or 1 and 3)"));
    fields->taxSystemIndex
        = taxSystemIndex(document.required("tax_system"), document.path("tax_system"));
    fields->cashier = optionalText(document, "cashier");
    // The page's cash field has the money validator; its other sums take what CMoney holds.
    NumberTextRule other = sumRule();
    // Half the qint64 range lets a single sum be very large. Two such sums still fit together but
    // three may not, which is why the sum of the payments is checked below.
    other.maximum = std::numeric_limits<qint64>::max() / 2;
    const Payments paid = payments(document, moneyFieldReadRule(), other);
    fields->cash = paid.cash;
    fields->nonCash = paid.nonCash;
    fields->prepayment = paid.prepayment;
    fields->postpayment = paid.postpayment;
    fields->oncoming = paid.oncoming;
    // A correction has no items, so its total comes from the payments alone.
    const std::optional<CMoney> total
        = addSums({paid.cash, paid.nonCash, paid.prepayment, paid.postpayment, paid.oncoming});
    if (!total)
        refuse(document.path("payments"), QStringLiteral("the payments' total is too large"));
    // Checked against the payments, where a receipt's stated total is checked against its items.
    if (const Json *stated = document.take("total")) {
        const CMoney wanted = money(*stated, document.path("total"), other);
        if (wanted != *total)
            refuse(document.path("total"),
                   QStringLiteral("%1 is not the payments' total %2")
                       .arg(wanted.toString(), total->toString()));
    }
    document.finish();
}

void readRegistrationFields(const Json &root, RegistrationFields *fields)
{
    Object document(root, QStringLiteral("$"));
    // What "registration --json" prints besides the fields sent.
    for (const char *answerOnly :
         {"format_version", "command", "DateTime", "FiscalDocNumber", "FiscalSign"})
        document.take(answerOnly);
    // The reason is first held to the known range; the one for the KKT's settings lies inside that
    // range and is refused separately, with a message of its own.
    const QString reasonPath = document.path("Reason");
    fields->reason
        = int(integer(document.required("Reason"), reasonPath, 0, kRegistrationReasonCount - 1));
    if (fields->reason == kReasonKktSettings)
        refuse(reasonPath,
               QStringLiteral("4 (a change of the KKT's settings) is not made after "
                              "the registration"));
    // 1 to 63 admits any combination of six bits except none: 5 is 1 and 4 together. The
    // tax_system of a receipt takes a single bit.
    fields->taxingScheme
        = quint8(integer(document.required("TaxingScheme"), document.path("TaxingScheme"), 1, 63));
    fields->cashier = optionalText(document, "UserLoginName");
    fields->enterpriseName = optionalText(document, "EnterpriseName");
    fields->address = optionalText(document, "Address");
    fields->inn = optionalText(document, "INN");
    fields->kktRegistrationNumber = optionalText(document, "KKTRegistrationNumber");
    // A flag left out reads as false, but one that is present must be a JSON boolean; 0, 1 or
    // "true" are refused.
    const auto readFlag = [&document](const char *key) {
        const Json *value = document.take(key);
        return value ? flag(*value, document.path(key)) : false;
    };
    fields->autonomousMode = readFlag("AutonomousMode");
    fields->service = readFlag("Service");
    fields->encription = readFlag("Encription");
    fields->internetMode = readFlag("InternetMode");
    fields->ofdInn = optionalText(document, "OFD_INN");
    fields->checkUrl1 = optionalText(document, "CheckUrl1");
    fields->checkUrl2 = optionalText(document, "CheckUrl2");
    fields->ofdHost = optionalText(document, "OFDHost");
    // Checked as a number and then kept as text. When the port is absent, ofdPortText is left as
    // the caller had it.
    if (const Json *port = document.take("OFDPort"))
        fields->ofdPortText = QString::number(integer(*port, document.path("OFDPort"), 0, 65535));
    document.finish();
}

template <class Fields, class Reader>
bool readWith(const QByteArray &bytes, Fields *fields, QString *errorText, QString *errorPath,
              Reader reader)
{
    // Only Refusal is caught. Syntax errors already arrive as one from parseDocument, and a reader
    // has to test a type before it converts. The parsed tree is a temporary that lives until the
    // reader returns, which is long enough for the references held by Object.
    try {
        reader(parseDocument(bytes), fields);
        return true;
    } catch (const Refusal &refusal) {
        *errorText = QStringLiteral("%1: %2").arg(refusal.path, refusal.text);
        // The path is also inside the text; a caller that does not need it separately passes null.
        if (errorPath)
            *errorPath = refusal.path;
        return false;
    }
}

} // namespace

// Only the size is checked here; the contents are up to the caller, as runText also reads plain
// text through this function.
bool readDocumentFile(const QString &path, QByteArray *bytes, QString *errorText)
{
    QFile file(path);
    const bool fromStdin = path == QLatin1String("-");
    if (!(fromStdin ? file.open(stdin, QIODevice::ReadOnly) : file.open(QIODevice::ReadOnly))) {
        *errorText = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    // A pipe hands its bytes over in parts.
    bytes->clear();
    // Asks for one byte more than the limit: a file of exactly the limit ends with an empty part
    // and passes, while a larger one leaves the loop with that extra byte and is refused below.
    // Input of any length is thus not read further than this.
    while (bytes->size() <= kMaxDocumentBytes) {
        const QByteArray part = file.read(kMaxDocumentBytes + 1 - bytes->size());
        if (part.isEmpty())
            break;
        bytes->append(part);
    }
    if (bytes->size() > kMaxDocumentBytes) {
        *errorText = QStringLiteral("$: larger than 1 MiB, not a document of this kind");
        return false;
    }
    return true;
}

// Rows are appended to fields->items, so the caller must pass fields with an empty list, or old
// rows would stay in the receipt.
bool readReceipt(const QByteArray &bytes, ReceiptFields *fields, QString *errorText,
                 QString *errorPath)
{
    return readWith(bytes, fields, errorText, errorPath, readReceiptFields);
}

bool readCorrection(const QByteArray &bytes, CorrectionFields *fields, QString *errorText,
                    QString *errorPath)
{
    return readWith(bytes, fields, errorText, errorPath, readCorrectionFields);
}

bool readRegistration(const QByteArray &bytes, RegistrationFields *fields, QString *errorText,
                      QString *errorPath)
{
    return readWith(bytes, fields, errorText, errorPath, readRegistrationFields);
}

} // namespace receiptdocument
