/*
 * Describes the registration data of the KKT: owner, tax scheme, operating modes and OFD
 * connection. The request members and the document signature come from two base structs, and
 * visitFields joins them into one list with the signature last.
 */
#pragma once

#include "cfieldlistmessage.h"
#include "cmodelrecords.h"

namespace ofdfnarm {

// Registration or re-registration of the KKT, also the answer with the current registration.
class CRegistration : public CFieldListMessage<CRegistration>,
                      public CModelRegistrationRequest,
                      public CModelFDocSign
{
public:
    CRegistration();

    // Each member goes either through filtered or through field, and a visitor may handle the two
    // differently, so keep the choice when moving a line.
    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        visitor.filtered(QStringLiteral("UserLoginName"), self.m_userLoginName);
        visitor.field(QStringLiteral("Reason"), self.m_reason);
        visitor.field(QStringLiteral("DateTime"), self.m_dateTime);
        visitor.filtered(QStringLiteral("EnterpriseName"), self.m_enterpriseName);
        visitor.filtered(QStringLiteral("Address"), self.m_address);
        visitor.filtered(QStringLiteral("INN"), self.m_inn);
        visitor.filtered(QStringLiteral("KKTRegistrationNumber"), self.m_kktRegistrationNumber);
        visitor.field(QStringLiteral("TaxingScheme"), self.m_taxingScheme);
        visitor.field(QStringLiteral("AutonomousMode"), self.m_autonomousMode);
        visitor.field(QStringLiteral("Service"), self.m_service);
        // The visitor receives the key exactly as spelled here; another spelling would be another
        // element name.
        visitor.field(QStringLiteral("Encription"), self.m_encription);
        visitor.field(QStringLiteral("InternetMode"), self.m_internetMode);
        visitor.filtered(QStringLiteral("OFD_INN"), self.m_ofdInn);
        visitor.filtered(QStringLiteral("CheckUrl1"), self.m_checkUrl1);
        visitor.filtered(QStringLiteral("CheckUrl2"), self.m_checkUrl2);
        // Goes through field, while CheckUrl1 and CheckUrl2 above go through filtered.
        visitor.field(QStringLiteral("OFDHost"), self.m_ofdHost);
        visitor.field(QStringLiteral("OFDPort"), self.m_ofdPort);
        fDocSignFields(self, visitor);
    }
};

} // namespace ofdfnarm
