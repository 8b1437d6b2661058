/*
 * Carries the KKT's shift and cumulative totals in one of two XML forms chosen by the format
 * version. The version is given to the constructor and has no setter, so the object must be built
 * for the right format before buildBody or parseAnswer is called; both use that same version. Both
 * forms run the single list in visitFields, where field marks the elements common to them and
 * treeOnly marks the rest. For example, an object for 10.4 handles 20 elements and one for 10.5
 * handles 35.
 */
#pragma once

#include "cformatmessage.h"
#include "cmoney.h"

#include <QString>

namespace ofdfnarm {

// All counters start at zero. After an answer in the stream form the tree-only members still hold
// their zeros, which look the same as real zero totals, so ask usesTreeForm() before showing or
// summing them.
struct CModelKktCounters
{
    CMoney m_shiftSumCashSale;
    CMoney m_shiftSumCashlessSale;
    CMoney m_cashDrawerSumCash;
    CMoney m_cumulativeTotal;
    CMoney m_cumulativeTotalCash;
    CMoney m_cumulativeTotalCashless;
    CMoney m_shiftSumCashReturn;
    CMoney m_shiftSumCashlessReturn;
    CMoney m_shiftStartCashDrawerSumCash;
    CMoney m_shiftStartCumulativeTotal;
    // Counts are plain integers while sums are CMoney in ten-thousandths: 5 here means five, but a
    // CMoney whose value() is 50000 means 5.00.
    int m_shiftIncomeCount = 0;
    CMoney m_shiftIncomeSumCash;
    int m_shiftOutcomeCount = 0;
    CMoney m_shiftOutcomeSumCash;
    int m_shiftCashCountSale = 0;
    int m_shiftCashlessCountSale = 0;
    int m_shiftCashCountReturn = 0;
    int m_shiftCashlessCountReturn = 0;
    int m_shiftReceiptCountSale = 0;
    int m_shiftReceiptCountReturn = 0;
    // Tree form only.
    CMoney m_cumulativeTotalPrepay;
    CMoney m_cumulativeTotalPostpay;
    CMoney m_cumulativeTotalOncoming;
    CMoney m_shiftSumPrepaySale;
    CMoney m_shiftSumPostpaySale;
    CMoney m_shiftSumOncomingSale;
    CMoney m_shiftSumPrepayReturn;
    CMoney m_shiftSumPostpayReturn;
    CMoney m_shiftSumOncomingReturn;
    int m_shiftPrepayCountSale = 0;
    int m_shiftPostpayCountSale = 0;
    int m_shiftOncomingCountSale = 0;
    int m_shiftPrepayCountReturn = 0;
    int m_shiftPostpayCountReturn = 0;
    int m_shiftOncomingCountReturn = 0;
};

// The counters answer: shift and cumulative totals. Formats above 10.4 use the
// tree form with all 35 counters, older ones the stream form with the first 20.
class CKktCounters : public CFormatMessage<CKktCounters>, public CModelKktCounters
{
public:
    // Both arguments are optional, so without explicit a bare number would convert to a message.
    // CKktCounters() is built for 10.7, which is above 10.4 and so takes the tree form;
    // CKktCounters(10) means 10.7 too.
    explicit CKktCounters(quint8 versionMajor = 10, quint8 versionMinor = 7);

    // The same numbers as formatMajor and formatMinor, under the names that the constructor's
    // arguments use.
    quint8 versionMajor() const { return formatMajor(); }
    quint8 versionMinor() const { return formatMinor(); }
    // Tells whether counters 21 to 35 take part in this message.
    bool usesTreeForm() const;

    // The list has no version check of its own: it makes all 35 calls for either form, and the
    // visitor decides what treeOnly does. A new counter added with field would also enter the
    // bodies of formats up to 10.4; with treeOnly it stays out of them.
    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        // Counters 1 to 20, the elements of both forms.
        visitor.field(QStringLiteral("ShiftSumCashSale"), self.m_shiftSumCashSale);
        // Element names repeat the member names without the prefix. Keep each pair matched: many
        // neighbours share a type, so swapping two members would still compile and put one total
        // under another's name.
        visitor.field(QStringLiteral("ShiftSumCashlessSale"), self.m_shiftSumCashlessSale);
        visitor.field(QStringLiteral("CashDrawerSumCash"), self.m_cashDrawerSumCash);
        visitor.field(QStringLiteral("CumulativeTotal"), self.m_cumulativeTotal);
        visitor.field(QStringLiteral("CumulativeTotalCash"), self.m_cumulativeTotalCash);
        visitor.field(QStringLiteral("CumulativeTotalCashless"), self.m_cumulativeTotalCashless);
        visitor.field(QStringLiteral("ShiftSumCashReturn"), self.m_shiftSumCashReturn);
        visitor.field(QStringLiteral("ShiftSumCashlessReturn"), self.m_shiftSumCashlessReturn);
        visitor.field(QStringLiteral("ShiftStartCashDrawerSumCash"),
                      self.m_shiftStartCashDrawerSumCash);
        visitor.field(QStringLiteral("ShiftStartCumulativeTotal"),
                      self.m_shiftStartCumulativeTotal);
        visitor.field(QStringLiteral("ShiftIncomeCount"), self.m_shiftIncomeCount);
        visitor.field(QStringLiteral("ShiftIncomeSumCash"), self.m_shiftIncomeSumCash);
        visitor.field(QStringLiteral("ShiftOutcomeCount"), self.m_shiftOutcomeCount);
        visitor.field(QStringLiteral("ShiftOutcomeSumCash"), self.m_shiftOutcomeSumCash);
        visitor.field(QStringLiteral("ShiftCashCountSale"), self.m_shiftCashCountSale);
        visitor.field(QStringLiteral("ShiftCashlessCountSale"), self.m_shiftCashlessCountSale);
        visitor.field(QStringLiteral("ShiftCashCountReturn"), self.m_shiftCashCountReturn);
        visitor.field(QStringLiteral("ShiftCashlessCountReturn"), self.m_shiftCashlessCountReturn);
        visitor.field(QStringLiteral("ShiftReceiptCountSale"), self.m_shiftReceiptCountSale);
        visitor.field(QStringLiteral("ShiftReceiptCountReturn"), self.m_shiftReceiptCountReturn);
        // Counters 21 to 35, written and read by the tree form only.
        visitor.treeOnly(QStringLiteral("CumulativeTotalPrepay"), self.m_cumulativeTotalPrepay);
        // The call order here is the document order, whatever the order of the members in the
        // record: nine sums first, then six counts, with sales before returns in each group.
        visitor.treeOnly(QStringLiteral("CumulativeTotalPostpay"), self.m_cumulativeTotalPostpay);
        visitor.treeOnly(QStringLiteral("CumulativeTotalOncoming"), self.m_cumulativeTotalOncoming);
        visitor.treeOnly(QStringLiteral("ShiftSumPrepaySale"), self.m_shiftSumPrepaySale);
        visitor.treeOnly(QStringLiteral("ShiftSumPostpaySale"), self.m_shiftSumPostpaySale);
        visitor.treeOnly(QStringLiteral("ShiftSumOncomingSale"), self.m_shiftSumOncomingSale);
        visitor.treeOnly(QStringLiteral("ShiftSumPrepayReturn"), self.m_shiftSumPrepayReturn);
        visitor.treeOnly(QStringLiteral("ShiftSumPostpayReturn"), self.m_shiftSumPostpayReturn);
        visitor.treeOnly(QStringLiteral("ShiftSumOncomingReturn"), self.m_shiftSumOncomingReturn);
        visitor.treeOnly(QStringLiteral("ShiftPrepayCountSale"), self.m_shiftPrepayCountSale);
        visitor.treeOnly(QStringLiteral("ShiftPostpayCountSale"), self.m_shiftPostpayCountSale);
        visitor.treeOnly(QStringLiteral("ShiftOncomingCountSale"), self.m_shiftOncomingCountSale);
        visitor.treeOnly(QStringLiteral("ShiftPrepayCountReturn"), self.m_shiftPrepayCountReturn);
        visitor.treeOnly(QStringLiteral("ShiftPostpayCountReturn"), self.m_shiftPostpayCountReturn);
        visitor.treeOnly(QStringLiteral("ShiftOncomingCountReturn"),
                         self.m_shiftOncomingCountReturn);
    }
};

} // namespace ofdfnarm
