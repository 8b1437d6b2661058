#pragma once

#include "goodsitementry.h"

#include <cmoney.h>
#include <cquantity.h>

#include <QList>

// Kopeck-exact arithmetic behind the price with discount of a goods item.
namespace GoodsItemMath {

using ofdfnarm::CMoney;
using ofdfnarm::CQuantity;

// Division rounding half away from zero (divisor positive).
qint64 roundedDivide(qint64 value, qint64 divisor);

CMoney roundToKopeck(CMoney money);
CQuantity roundToThousandth(CQuantity quantity);

CMoney moneyFromDouble(double value);

CMoney subtract(CMoney a, CMoney b);
CQuantity subtract(CQuantity a, CQuantity b);
CMoney multiply(CMoney money, CQuantity quantity);
// Both divisions raise std::runtime_error on a zero divisor.
CMoney divide(CMoney money, CQuantity quantity);
CQuantity divide(CMoney a, CMoney b);

struct SplitResult
{
    bool split = false;
    // price with discount and quantity of the first position
    CMoney unitPrice;
    CQuantity quantityA;
    // the second position, when split
    CMoney priceB;
    CQuantity quantityB;
};

// Spreads the position total over the quantity in whole kopecks; where one unit price cannot
// carry it, the position is split in two. Raises std::runtime_error for a quantity of 0.
SplitResult splitItemForDiscount(CMoney total, CQuantity quantity, CMoney price);

// The entry with its price with discount computed, followed by the second position of a split;
// empty for a quantity that is 0 to thousandths (no price per unit exists).
QList<GoodsItemEntry> calculatePrice(const GoodsItemEntry &entry);

} // namespace GoodsItemMath
