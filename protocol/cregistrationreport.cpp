#include "cregistrationreport.h"

#include "streamfieldreader.h"
#include "streamfieldwriter.h"

namespace ofdfnarm {

namespace {

template <class Message, class Fields> void bodyFields(Message &m, const Fields &fields)
{
    fields(QStringLiteral("RegistrationNum"), m.m_registrationNum);
    zebRpiDateTimeFields(m, fields);
    fDocSignFields(m, fields);
}

} // namespace

CRegistrationReport::CRegistrationReport()
    : SaxSerializerBase(QStringLiteral("ArmRegistrationReport"))
{
}

void CRegistrationReport::writeBody(QXmlStreamWriter &writer) const
{
    bodyFields(*this, StreamFieldWriter(writer));
}

void CRegistrationReport::readBody(QXmlStreamReader &reader)
{
    bodyFields(*this, StreamFieldReader(reader));
}

} // namespace ofdfnarm
