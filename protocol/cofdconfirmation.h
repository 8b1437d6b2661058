/*
 * Describes the message that asks for an OFD confirmation and carries its answer. Request and
 * response members come from two base structs.
 */
#pragma once

#include "cfieldlistmessage.h"
#include "cmodelrecords.h"

namespace ofdfnarm {

// Prints the OFD confirmation of a fiscal document.
class COFDConfirmation : public CFieldListMessage<COFDConfirmation>,
                         public CModelOFDConfirmationRequest,
                         public CModelOFDConfirmationResponse
{
public:
    COFDConfirmation();

    // One list covers both bases, so request and answer share a root and differ only in which
    // members hold values.
    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        visitor.field(QStringLiteral("FiscalDocNumber"), self.m_fiscalDocNumber);
        visitor.field(QStringLiteral("OFDConfirmation"), self.m_ofdConfirmation);
        visitor.field(QStringLiteral("OFDConfirmationDateTime"), self.m_ofdConfirmationDateTime);
        visitor.field(QStringLiteral("OFD_INN"), self.m_ofdInn);
    }
};

} // namespace ofdfnarm
