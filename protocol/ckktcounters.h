#pragma once

#include "cfieldmessage.h"
#include "cmoney.h"
#include "domserializerbase.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QString>

namespace ofdfnarm {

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
class CKktCounters : public CFieldMessage<CKktCounters, CModelKktCounters>, public DomSerializerBase
{
public:
    explicit CKktCounters(quint8 versionMajor = 10, quint8 versionMinor = 7);

    quint8 versionMajor() const { return m_versionMajor; }
    quint8 versionMinor() const { return m_versionMinor; }
    bool usesTreeForm() const;

    void parseAnswer(const QString &text);

    void writeDom(QDomDocument &document, QDomElement &element) const;
    void readDom(const QDomElement &element);
    // Tree form of the whole message: indented by one space, no declaration.
    QByteArray toDomByteArray() const;

    // Counters 1 to 20, the elements of both forms.
    template <class Self, class Visit> static void visitFields(Self &self, Visit &&visit)
    {
        visit(QStringLiteral("ShiftSumCashSale"), self.m_shiftSumCashSale);
        visit(QStringLiteral("ShiftSumCashlessSale"), self.m_shiftSumCashlessSale);
        visit(QStringLiteral("CashDrawerSumCash"), self.m_cashDrawerSumCash);
        visit(QStringLiteral("CumulativeTotal"), self.m_cumulativeTotal);
        visit(QStringLiteral("CumulativeTotalCash"), self.m_cumulativeTotalCash);
        visit(QStringLiteral("CumulativeTotalCashless"), self.m_cumulativeTotalCashless);
        visit(QStringLiteral("ShiftSumCashReturn"), self.m_shiftSumCashReturn);
        visit(QStringLiteral("ShiftSumCashlessReturn"), self.m_shiftSumCashlessReturn);
        visit(QStringLiteral("ShiftStartCashDrawerSumCash"), self.m_shiftStartCashDrawerSumCash);
        visit(QStringLiteral("ShiftStartCumulativeTotal"), self.m_shiftStartCumulativeTotal);
        visit(QStringLiteral("ShiftIncomeCount"), self.m_shiftIncomeCount);
        visit(QStringLiteral("ShiftIncomeSumCash"), self.m_shiftIncomeSumCash);
        visit(QStringLiteral("ShiftOutcomeCount"), self.m_shiftOutcomeCount);
        visit(QStringLiteral("ShiftOutcomeSumCash"), self.m_shiftOutcomeSumCash);
        visit(QStringLiteral("ShiftCashCountSale"), self.m_shiftCashCountSale);
        visit(QStringLiteral("ShiftCashlessCountSale"), self.m_shiftCashlessCountSale);
        visit(QStringLiteral("ShiftCashCountReturn"), self.m_shiftCashCountReturn);
        visit(QStringLiteral("ShiftCashlessCountReturn"), self.m_shiftCashlessCountReturn);
        visit(QStringLiteral("ShiftReceiptCountSale"), self.m_shiftReceiptCountSale);
        visit(QStringLiteral("ShiftReceiptCountReturn"), self.m_shiftReceiptCountReturn);
    }

    // Counters 21 to 35, written and read by the tree form only.
    template <class Self, class Visit> static void visitTreeOnlyFields(Self &self, Visit &&visit)
    {
        visit(QStringLiteral("CumulativeTotalPrepay"), self.m_cumulativeTotalPrepay);
        visit(QStringLiteral("CumulativeTotalPostpay"), self.m_cumulativeTotalPostpay);
        visit(QStringLiteral("CumulativeTotalOncoming"), self.m_cumulativeTotalOncoming);
        visit(QStringLiteral("ShiftSumPrepaySale"), self.m_shiftSumPrepaySale);
        visit(QStringLiteral("ShiftSumPostpaySale"), self.m_shiftSumPostpaySale);
        visit(QStringLiteral("ShiftSumOncomingSale"), self.m_shiftSumOncomingSale);
        visit(QStringLiteral("ShiftSumPrepayReturn"), self.m_shiftSumPrepayReturn);
        visit(QStringLiteral("ShiftSumPostpayReturn"), self.m_shiftSumPostpayReturn);
        visit(QStringLiteral("ShiftSumOncomingReturn"), self.m_shiftSumOncomingReturn);
        visit(QStringLiteral("ShiftPrepayCountSale"), self.m_shiftPrepayCountSale);
        visit(QStringLiteral("ShiftPostpayCountSale"), self.m_shiftPostpayCountSale);
        visit(QStringLiteral("ShiftOncomingCountSale"), self.m_shiftOncomingCountSale);
        visit(QStringLiteral("ShiftPrepayCountReturn"), self.m_shiftPrepayCountReturn);
        visit(QStringLiteral("ShiftPostpayCountReturn"), self.m_shiftPostpayCountReturn);
        visit(QStringLiteral("ShiftOncomingCountReturn"), self.m_shiftOncomingCountReturn);
    }

private:
    quint8 m_versionMajor;
    quint8 m_versionMinor;
};

} // namespace ofdfnarm
