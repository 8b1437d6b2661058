#include "ccustomerdisplay.h"

#include "streamfieldreader.h"
#include "streamfieldwriter.h"

namespace ofdfnarm {

namespace {

template <class Message, class Fields> void bodyFields(Message &m, const Fields &fields)
{
    fields(QStringLiteral("DisplayText"), m.m_displayText);
}

} // namespace

CCustomerDisplay::CCustomerDisplay()
    : SaxSerializerBase(QStringLiteral("ArmCustomerDisplay"))
{
}

void CCustomerDisplay::writeBody(QXmlStreamWriter &writer) const
{
    bodyFields(*this, StreamFieldWriter(writer));
}

void CCustomerDisplay::readBody(QXmlStreamReader &reader)
{
    bodyFields(*this, StreamFieldReader(reader));
}

} // namespace ofdfnarm
