#include "cregistration.h"

#include "streamfieldreader.h"
#include "streamfieldwriter.h"

namespace ofdfnarm {

namespace {

template <class Message, class Fields> void bodyFields(Message &m, const Fields &fields)
{
    fields.filtered(QStringLiteral("UserLoginName"), m.m_userLoginName);
    fields(QStringLiteral("Reason"), m.m_reason);
    fields(QStringLiteral("DateTime"), m.m_dateTime);
    fields.filtered(QStringLiteral("EnterpriseName"), m.m_enterpriseName);
    fields.filtered(QStringLiteral("Address"), m.m_address);
    fields.filtered(QStringLiteral("INN"), m.m_inn);
    fields.filtered(QStringLiteral("KKTRegistrationNumber"), m.m_kktRegistrationNumber);
    fields(QStringLiteral("TaxingScheme"), m.m_taxingScheme);
    fields(QStringLiteral("AutonomousMode"), m.m_autonomousMode);
    fields(QStringLiteral("Service"), m.m_service);
    fields(QStringLiteral("Encription"), m.m_encription);
    fields(QStringLiteral("InternetMode"), m.m_internetMode);
    fields.filtered(QStringLiteral("OFD_INN"), m.m_ofdInn);
    fields.filtered(QStringLiteral("CheckUrl1"), m.m_checkUrl1);
    fields.filtered(QStringLiteral("CheckUrl2"), m.m_checkUrl2);
    fields(QStringLiteral("OFDHost"), m.m_ofdHost);
    fields(QStringLiteral("OFDPort"), m.m_ofdPort);
    fDocSignFields(m, fields);
}

} // namespace

CRegistration::CRegistration()
    : SaxSerializerBase(QStringLiteral("ArmRegistration"))
{
}

void CRegistration::writeBody(QXmlStreamWriter &writer) const
{
    bodyFields(*this, StreamFieldWriter(writer));
}

void CRegistration::readBody(QXmlStreamReader &reader)
{
    bodyFields(*this, StreamFieldReader(reader));
}

} // namespace ofdfnarm
