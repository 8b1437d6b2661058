/*
 * Describes the settlement report command and its answer. The user name, the fiscal document data
 * and the OFD queue state come from three base structs and are visited in that order.
 */
#pragma once

#include "cfieldlistmessage.h"
#include "cmodelrecords.h"

namespace ofdfnarm {

// Prints the settlement report; the answer carries its numbers and the OFD queue.
class CSettlementReport : public CFieldListMessage<CSettlementReport>,
                          public CModelUserLoginName,
                          public CModelSettlementReportResponse,
                          public CModelFiscalDoc
{
public:
    CSettlementReport();

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        userLoginNameFields(self, visitor);
        fiscalDocFields(self, visitor);
        // The key has the same spelling as in CShiftClose, so both messages name the queue length
        // alike.
        visitor.field(QStringLiteral("OFDQueueLegth"), self.m_ofdQueueLegth);
        visitor.field(QStringLiteral("OFDFirstQueueDocDateTime"), self.m_ofdFirstQueueDocDateTime);
        visitor.field(QStringLiteral("OFDFirstQueueDocNumber"), self.m_ofdFirstQueueDocNumber);
    }
};

} // namespace ofdfnarm
