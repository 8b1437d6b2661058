/*
 * Works out the price with discount of a goods item in integer ten-thousandths, rounding money to
 * whole kopecks and quantities to thousandths. calculatePrice turns the typed doubles into these
 * integers, forms the position total and hands it to splitItemForDiscount. That tries one rounded
 * unit price and, where it misses the total, can move part of the quantity to a second position
 * with a price of its own. Products and scaled dividends are held in 128 bits, so they do not
 * overflow.
 */
#include "goodsitemmath.h"

#include <stdexcept>

namespace GoodsItemMath {

namespace {

using Wide = __int128;

constexpr qint64 kOne = 10000; // 1.0 in ten-thousandths
constexpr qint64 kThousandth = 10; // 0.001 in ten-thousandths

Wide roundedDivideWide(Wide value, Wide divisor)
{
    const Wide half = divisor / 2;
    // Integer division truncates towards zero, so half the divisor is added with the sign of the
    // value: 150 / 100 gives 2 and -150 / 100 gives -2.
    return (value > 0 ? value + half : value - half) / divisor;
}

// a × 100000 ÷ b truncated, then to ten-thousandths with rounding, then to whole kopecks.
qint64 divideToKopeck(qint64 a, qint64 b)
{
    if (b == 0)
        throw std::runtime_error("division by zero");
    // 100.00 for a quantity of 3 is 1000000 × 100000 / 30000 = 3333333, then 333333, then 333300,
    // which is 33.33.
    const Wide scaled = Wide(a) * 100000 / b;
    return roundToKopeck(CMoney(qint64(roundedDivideWide(scaled, 10)))).value();
}

bool discountCarried(CMoney carried, CMoney total)
{
    return total.value() <= 0 ? carried.value() >= total.value() : carried.value() <= total.value();
}

} // namespace

qint64 roundedDivide(qint64 value, qint64 divisor)
{
    return qint64(roundedDivideWide(value, divisor));
}

CMoney roundToKopeck(CMoney money)
{
    return CMoney(roundedDivide(money.value(), 100) * 100);
}

CQuantity roundToThousandth(CQuantity quantity)
{
    return CQuantity(roundedDivide(quantity.value(), 10) * 10);
}

CMoney moneyFromDouble(double value)
{
    return roundToKopeck(CMoney(qint64(value * 10000)));
}

CMoney subtract(CMoney a, CMoney b)
{
    return roundToKopeck(CMoney(a.value() - b.value()));
}

CQuantity subtract(CQuantity a, CQuantity b)
{
    return roundToThousandth(CQuantity(a.value() - b.value()));
}

CMoney multiply(CMoney money, CQuantity quantity)
{
    const Wide product = Wide(money.value()) * quantity.value();
    // One rounding does both jobs: 1000000 removes the quantity's scale of 10000 and goes down to
    // kopecks, and the 100 returns to ten-thousandths. 33.33 × 3 gives 9999 kopecks, 99.99.
    return CMoney(qint64(roundedDivideWide(product, 1000000) * 100));
}

CMoney divide(CMoney money, CQuantity quantity)
{
    return CMoney(divideToKopeck(money.value(), quantity.value()));
}

CQuantity divide(CMoney a, CMoney b)
{
    return CQuantity(divideToKopeck(a.value(), b.value()));
}

SplitResult splitItemForDiscount(CMoney total, CQuantity quantity, CMoney price)
{
    SplitResult result;
    result.quantityA = quantity;
    // A quantity of 0 has no unit price: the division below raises.
    const CMoney discount = subtract(total, multiply(price, quantity));
    const CMoney unitPrice = divide(total, quantity);
    result.unitPrice = unitPrice;
    if (multiply(unitPrice, quantity) == total)
        return result;

    const CQuantity one(kOne);
    CQuantity quantityA;
    CQuantity quantityB;
    CMoney priceB;
    const auto rest = [&](CQuantity a) { return subtract(total, multiply(unitPrice, a)); };

    if (quantity.value() > kOne) {
        // With a total of 100.00 for 3, 33.33 × 3 is 99.99, so 2 stay at 33.33 and the last one
        // costs 33.34.
        quantityB = one;
        quantityA = subtract(quantity, one);
        priceB = rest(quantityA);
    } else if (quantity.value() <= kThousandth || quantity.value() == kOne) {
        return result;
    } else {
        // The second position takes the power of ten just below the quantity.
        qint64 x = quantity.value();
        qint64 step = kOne;
        qint64 factor = 1;
        // For 0.5 the second position is 0.1 and the factor 10. A quantity that is itself a power
        // of ten goes one place lower: 0.1 gives 0.01 and 100.
        while (x < kOne) {
            x *= 10;
            if (x == kOne) {
                step /= 10;
                factor *= 10;
            }
            step /= 10;
            factor *= 10;
        }
        quantityB = CQuantity(step);
        quantityA = subtract(quantity, quantityB);
        priceB = CMoney(rest(quantityA).value() * factor);
    }

    // A unit price rounded up can use up the total early: 1.00 for 150 gives 0.01 each, and 149 of
    // them leave -0.49 for the last.
    if (priceB.value() < 0) {
        if (quantity.value() % kOne != 0) {
            if (unitPrice.value() == 0)
                return result;
            quantityA = roundToThousandth(divide(total, unitPrice));
            quantityB = subtract(quantity, quantityA);
            // No second position with a positive quantity exists: keep the item whole.
            if (quantityA.value() <= 0 || quantityB.value() <= 0)
                return result;
            priceB = divide(rest(quantityA), quantityB);
        } else {
            while (priceB.value() < 0) {
                quantityA = subtract(quantityA, one);
                // With nothing left on the first position the item is simply not split.
                if (quantityA.value() <= 0)
                    return result;
                quantityB = subtract(quantity, quantityA);
                priceB = divide(rest(quantityA), quantityB);
            }
        }
    }

    const auto carried
        = [&] { return subtract(multiply(unitPrice, quantityA), multiply(price, quantityA)); };
    // At a price of 10.00, 7 pieces with a discount of 0.04 total 69.96 and get 9.99 each. Six of
    // them would carry 0.06, so units move over until 4 carry 0.04 and the other 3 cost 10.00.
    while (!discountCarried(carried(), discount) && quantityA.value() > kOne) {
        quantityA = subtract(quantityA, one);
        quantityB = subtract(quantity, quantityA);
        priceB = divide(rest(quantityA), quantityB);
    }

    result.split = true;
    result.quantityA = quantityA;
    result.priceB = priceB;
    result.quantityB = quantityB;
    return result;
}

QList<GoodsItemEntry> calculatePrice(const GoodsItemEntry &entry)
{
    // The quantity as typed, to thousandths.
    const double scaled = entry.quantity * 10000;
    // Written as a negation so that NaN is turned away too; the upper bound keeps the cast within
    // qint64.
    if (!(scaled > 0 && scaled < 1e18))
        return {};
    const CQuantity quantity = roundToThousandth(CQuantity(qint64(scaled)));
    if (quantity.value() <= 0)
        return {};
    const CMoney price = moneyFromDouble(entry.price);
    const CMoney discount = moneyFromDouble(entry.discount);
    const CMoney total
        = roundToKopeck(CMoney(multiply(price, quantity).value() + discount.value()));

    const SplitResult split = splitItemForDiscount(total, quantity, price);

    const auto position = [&entry](CMoney priceWithDiscount, CQuantity positionQuantity) {
        GoodsItemEntry result = entry;
        result.priceWithDiscount = priceWithDiscount.value() / 10000.0;
        result.quantity = positionQuantity.value() / 10000.0;
        // Each position gets its own share of the discount, so the amount typed for the whole item
        // is not repeated on both.
        result.discount = (result.priceWithDiscount - result.price) * result.quantity;
        return result;
    };

    QList<GoodsItemEntry> entries {position(split.unitPrice, split.quantityA)};
    if (split.split)
        entries.append(position(split.priceB, split.quantityB));
    return entries;
}

} // namespace GoodsItemMath
