#pragma once

#include <QString>
#include <QtGlobal>

// One goods item as the item dialog hands it to the receipt page; amounts in roubles.
struct GoodsItemEntry
{
    QString article;
    QString name;
    double price = 0.0;
    // -1.0: none given, the KKT computes it
    double priceWithDiscount = -1.0;
    double quantity = 0.0;
    // negative for a discount, positive for a markup, for the whole position
    double discount = 0.0;
    quint8 tax = 1;
    QString description;
};
