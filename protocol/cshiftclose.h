/*
 * Describes the shift closing command and its answer. The answer's document numbers, counts and
 * storage warnings are listed first, then the user name, and last the optional report texts.
 */
#pragma once

#include "cfieldlistmessage.h"
#include "cmodelrecords.h"

namespace ofdfnarm {

// Closes a shift; with the report flag the Z report's header and footer travel too.
class CShiftClose : public CFieldListMessage<CShiftClose>,
                    public CModelUserLoginName,
                    public CModelShiftCloseRequest,
                    public CModelShiftCloseResponse
{
public:
    // Without an argument the report texts are left out.
    explicit CShiftClose(bool withReport = false);

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        visitor.field(QStringLiteral("FiscalDocNumber"), self.m_fiscalDocNumber);
        visitor.field(QStringLiteral("FiscalSign"), self.m_fiscalSign);
        visitor.field(QStringLiteral("ShiftNumber"), self.m_shiftNumber);
        visitor.field(QStringLiteral("OFDQueueLegth"), self.m_ofdQueueLegth);
        // This key has a lower-case f in first, while CSettlementReport writes
        // OFDFirstQueueDocDateTime; XML names are case-sensitive, so the two are not
        // interchangeable.
        visitor.field(QStringLiteral("OFDfirstQueueDocDateTime"), self.m_ofdFirstQueueDocDateTime);
        visitor.field(QStringLiteral("ReceiptsCount"), self.m_receiptsCount);
        visitor.field(QStringLiteral("FiscalDocCount"), self.m_fiscalDocCount);
        visitor.field(QStringLiteral("OFDLongWait"), self.m_ofdLongWait);
        visitor.field(QStringLiteral("FNNeedChange"), self.m_fnNeedChange);
        visitor.field(QStringLiteral("FNOwerflow"), self.m_fnOwerflow);
        visitor.field(QStringLiteral("FNExhausted"), self.m_fnExhausted);
        userLoginNameFields(self, visitor);
        // The flag itself is not visited. It has to be set before the object is read or written,
        // since it decides whether the two report fields are listed at all.
        if (self.m_withReport) {
            visitor.field(QStringLiteral("HeaderReport"), self.m_headerReport);
            visitor.field(QStringLiteral("FooterReport"), self.m_footerReport);
        }
    }
};

} // namespace ofdfnarm
