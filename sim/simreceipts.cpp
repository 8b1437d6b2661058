// The simulated register's receipts and correction receipts.
#include "simmodel.h"
#include "simmodelsupport.h"

#include "ccorrection.h"
#include "creceipt.h"

using namespace ofdfnarm;
using namespace simmodel;

namespace {

using Counters = CModelKktCounters;

// The counters one means of payment moves: in the shift for a sale and for a return, and the
// grand total (sales only).
struct PaymentCounters
{
    // The fields are pointers to members, so one table row can be applied to any counters object;
    // applyPayments uses them through c.* on its working copy.
    CMoney Counters::*saleSum;
    // Goes up by one for a receipt that used this means of payment, whatever the amount.
    int Counters::*saleCount;
    CMoney Counters::*returnSum;
    int Counters::*returnCount;
    CMoney Counters::*cumulative;
};

// Cash, cashless, prepayment, postpayment, oncoming provision.
const PaymentCounters kPaymentCounters[] = {
    {&Counters::m_shiftSumCashSale, &Counters::m_shiftCashCountSale,
     &Counters::m_shiftSumCashReturn, &Counters::m_shiftCashCountReturn,
     &Counters::m_cumulativeTotalCash},
    {&Counters::m_shiftSumCashlessSale, &Counters::m_shiftCashlessCountSale,
     &Counters::m_shiftSumCashlessReturn, &Counters::m_shiftCashlessCountReturn,
     &Counters::m_cumulativeTotalCashless},
    {&Counters::m_shiftSumPrepaySale, &Counters::m_shiftPrepayCountSale,
     &Counters::m_shiftSumPrepayReturn, &Counters::m_shiftPrepayCountReturn,
     &Counters::m_cumulativeTotalPrepay},
    {&Counters::m_shiftSumPostpaySale, &Counters::m_shiftPostpayCountSale,
     &Counters::m_shiftSumPostpayReturn, &Counters::m_shiftPostpayCountReturn,
     &Counters::m_cumulativeTotalPostpay},
    {&Counters::m_shiftSumOncomingSale, &Counters::m_shiftOncomingCountSale,
     &Counters::m_shiftSumOncomingReturn, &Counters::m_shiftOncomingCountReturn,
     &Counters::m_cumulativeTotalOncoming},
};

} // namespace

// Checks the receipt and prices its items first, then lets applyPayments check and count the
// money, and only after that changes the shift and adds the document, so a refusal leaves the
// register's state as it was. The request doubles as the answer: sums, taxes and numbers are
// written into it and its body is built from it.
SimAnswer SimModel::receipt(CReceipt &request)
{
    if (request.m_receiptType < 1 || request.m_receiptType > 4)
        return SimAnswer::failure(SimError::badReceiptType(request.m_receiptType));
    if (request.m_items.isEmpty())
        return SimAnswer::failure(SimError::noItems());

    // A discounted price of exactly minus one asks the register to work the sum out from the price
    // and the discounts; other negative values are refused below.
    const qint64 computeMarker = CMoney::fromInt(-1).value();
    ReceiptTax tax;
    qint64 total = 0;
    for (int i = 0; i < request.m_items.size(); ++i) {
        CReceiptItem &item = *request.m_items[i];
        const int index = i + 1;
        if (item.m_quantity.value() <= 0)
            return SimAnswer::failure(
                SimError::badItem(index, QStringLiteral("количество должно быть больше нуля")));
        if (item.m_price.value() < 0)
            return SimAnswer::failure(
                SimError::badItem(index, QStringLiteral("цена не может быть отрицательной")));
        __int128 exact = 0;
        if (item.m_priceWithDiscount.value() == computeMarker) {
            // Price and quantity both count ten-thousandths, so the product is in units of 1e-8
            // and a discount is multiplied by 10000 to match. A discount applies to the whole item
            // and lowers it by being negative: 100.00 times 2 is 1000000 * 20000 = 2e10, a
            // discount of -10.00 adds -1e9, and 1.9e10 becomes 190.00.
            exact = __int128(item.m_price.value()) * item.m_quantity.value();
            for (const QSharedPointer<CDiscount> &discount : item.m_itemDiscounts)
                exact += __int128(discount->m_value.value()) * 10000;
        } else if (item.m_priceWithDiscount.value() < 0) {
            return SimAnswer::failure(SimError::badItem(
                index, QStringLiteral("цена со скидкой не может быть отрицательной")));
        } else {
            // The given price is final here: the item's discounts are not applied to it again.
            exact = __int128(item.m_priceWithDiscount.value()) * item.m_quantity.value();
        }
        // Each item is rounded before it is summed: 0.99 times 0.5 is 49500000, that is 49.5
        // kopecks, and becomes 50 kopecks, held as 5000.
        const __int128 wideTotal = toKopecks(exact);
        // The second test keeps the running total within 64 bits, so the plain addition at the end
        // of the loop cannot overflow.
        if (!fitsMoney(wideTotal) || !fitsMoney(__int128(total) + wideTotal))
            return SimAnswer::failure(SimError::sumOverflow());
        const qint64 itemTotal = qint64(wideTotal);
        // Only discounts can make the sum negative. The test follows the rounding, so an excess of
        // less than half a kopeck has already become zero and passes.
        if (itemTotal < 0)
            return SimAnswer::failure(
                SimError::badItem(index, QStringLiteral("скидка превышает стоимость позиции")));

        qint64 itemTax = 0;
        bool fits = true;
        // The tax is taken out of a sum that includes it: 118.00 of type 1 gives 1180000 * 18 /
        // 11800 = 1800 kopecks, so 18.00. Types 1 and 5, like 2 and 6, are computed alike but
        // summed apart.
        switch (item.m_taxType) {
        case 1:
            itemTax = taxOf(itemTotal, 18, 118);
            fits = add(tax.m_nds18, itemTax);
            break;
        case 2:
            itemTax = taxOf(itemTotal, 10, 110);
            fits = add(tax.m_nds10, itemTax);
            break;
        case 3:
            // Types 3 and 4 collect the item sums themselves, and the item's tax stays zero.
            fits = add(tax.m_nds00, itemTotal);
            break;
        case 4:
            fits = add(tax.m_ndsNo, itemTotal);
            break;
        case 5:
            itemTax = taxOf(itemTotal, 18, 118);
            fits = add(tax.m_nds18_118, itemTax);
            break;
        case 6:
            itemTax = taxOf(itemTotal, 10, 110);
            fits = add(tax.m_nds10_110, itemTax);
            break;
        default:
            return SimAnswer::failure(SimError::badItem(
                index, QStringLiteral("неверная ставка НДС %1").arg(item.m_taxType)));
        }
        if (!fits)
            return SimAnswer::failure(SimError::sumOverflow());
        item.m_itemTotal = CMoney(itemTotal);
        item.m_tax = CMoney(itemTax);
        total += itemTotal;
    }

    const SimAnswer paid
        = applyPayments(request.m_receiptType, total, request.m_cashSumm.value(),
                        request.m_nonCashSumm.value(), request.m_prepaymentSumm.value(),
                        request.m_postpaymentSumm.value(), request.m_oncomingSumm.value());
    if (!paid.ok)
        return paid;

    // Receipts and corrections share this count; its value after the increment is the receipt
    // number in the answer.
    ++m_state.m_shiftReceipts;
    const SimDocument &document = addDocument(QStringLiteral("receipt"), total);
    request.m_total = CMoney(total);
    // Assigns just the ReceiptTax part of the message's tax object, replacing the sums the request
    // brought.
    static_cast<ReceiptTax &>(*request.m_tax) = tax;
    stamp(request, document);
    request.m_shiftNumber = qint16(m_state.m_shiftNumber);
    request.m_receiptNumber = m_state.m_shiftReceipts;
    // The receipt message holds the number as a signed int: written as the register writes it.
    QString answer = QString::fromUtf8(request.buildBody());
    // The minus sign is allowed for because a number above 2147483647 comes out negative:
    // 4294967295 would be written as -1.
    static const QRegularExpression number(
        QStringLiteral("<FiscalDocNumber>-?[0-9]+</FiscalDocNumber>"));
    answer.replace(number,
                   QStringLiteral("<FiscalDocNumber>%1</FiscalDocNumber>").arg(document.number));
    return SimAnswer::success(answer.toUtf8());
}

// A correction has no items to price: its total comes from the request, and no tax is computed
// here. The order is that of a receipt: refusals, payments, then the number and the document.
SimAnswer SimModel::correction(CCorrection &request)
{
    // The codes are those applyPayments takes, so a correction moves the same counters as a
    // receipt of its type.
    if (request.m_paymentType != 1 && request.m_paymentType != 3)
        return SimAnswer::failure(SimError::badCorrectionType(request.m_paymentType));
    const qint64 total = request.m_total.value();
    if (total <= 0)
        return SimAnswer::failure(SimError::zeroCorrection());

    const SimAnswer paid
        = applyPayments(request.m_paymentType, total, request.m_cashSumm.value(),
                        request.m_nonCashSumm.value(), request.m_prepaymentSumm.value(),
                        request.m_postpaymentSumm.value(), request.m_oncomingSumm.value());
    if (!paid.ok)
        return paid;

    ++m_state.m_shiftReceipts;
    stamp(request, addDocument(QStringLiteral("correction"), total));
    request.m_shiftNumber = quint16(m_state.m_shiftNumber);
    request.m_receiptNumber = quint32(m_state.m_shiftReceipts);
    return SimAnswer::success(request.buildBody());
}

SimAnswer SimModel::applyPayments(int type, qint64 total, qint64 cash, qint64 nonCash,
                                  qint64 prepay, qint64 postpay, qint64 oncoming)
{
    if (cash < 0 || nonCash < 0 || prepay < 0 || postpay < 0 || oncoming < 0)
        return SimAnswer::failure(SimError::badAmount());
    const __int128 wideCashless = __int128(nonCash) + prepay + postpay + oncoming;
    // Also covers the 64-bit sums of cash and cashless further down.
    if (!fitsMoney(wideCashless) || !fitsMoney(wideCashless + cash))
        return SimAnswer::failure(SimError::sumOverflow());
    const qint64 cashless = qint64(wideCashless);
    // Change can come only out of cash, so the other means may not exceed the total. With a total
    // of 100.00, 30.00 cashless and 100.00 in cash, 70.00 counts as cash and 30.00 is change.
    if (cashless > total)
        return SimAnswer::failure(SimError::cashlessExceedsTotal(money(total), money(cashless)));
    if (cash + cashless < total)
        return SimAnswer::failure(
            SimError::insufficientPayment(money(total), money(cash + cashless)));
    // Cash beyond the total is change handed back.
    const qint64 cashPart = total - cashless;
    // Counted on a copy: a counter that cannot hold the sum leaves every counter as it was.
    CModelKktCounters c = m_counters;
    bool fits = true;
    // These two types pay cash out, so the drawer must already hold it.
    const bool cashOut = type == 2 || type == 3;
    if (cashOut && cashPart > c.m_cashDrawerSumCash.value())
        return SimAnswer::failure(
            SimError::drawerShort(money(cashPart), c.m_cashDrawerSumCash.toString()));

    // Income and return of income move the shift's sale or return counters, income the grand
    // totals too; expense pays cash out of the drawer, return of expense puts it back.
    if (type == 1 || type == 2) {
        const bool sale = type == 1;
        // The order must match the rows of kPaymentCounters, which the loop reads by the same
        // index.
        const qint64 amounts[] = {cashPart, nonCash, prepay, postpay, oncoming};
        for (int i = 0; i < 5; ++i) {
            const PaymentCounters &counters = kPaymentCounters[i];
            fits &= add(c.*(sale ? counters.saleSum : counters.returnSum), amounts[i]);
            // The comparison adds one or zero, so a means that was not used keeps its count.
            c.*(sale ? counters.saleCount : counters.returnCount) += amounts[i] > 0;
            if (sale)
                fits &= add(c.*counters.cumulative, amounts[i]);
        }
        ++(sale ? c.m_shiftReceiptCountSale : c.m_shiftReceiptCountReturn);
        if (sale)
            fits &= add(c.m_cumulativeTotal, total);
    }
    // The drawer moves for all four types, by the cash left after change.
    fits &= add(c.m_cashDrawerSumCash, cashOut ? -cashPart : cashPart);
    if (!fits)
        return SimAnswer::failure(SimError::sumOverflow());
    // The checked copy replaces the counters in one assignment, after the last possible refusal.
    static_cast<CModelKktCounters &>(m_counters) = c;
    return SimAnswer::success();
}
