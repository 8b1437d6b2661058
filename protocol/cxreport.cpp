#include "cxreport.h"

#include "streamfieldreader.h"
#include "streamfieldwriter.h"

namespace ofdfnarm {

namespace {

template <class Message, class Fields> void bodyFields(Message &m, const Fields &fields)
{
    userLoginNameFields(m, fields);
    fields(QStringLiteral("HeaderReport"), m.m_headerReport);
    fields(QStringLiteral("FooterReport"), m.m_footerReport);
}

} // namespace

CXReport::CXReport()
    : SaxSerializerBase(QStringLiteral("ArmCXReport"))
{
}

void CXReport::writeBody(QXmlStreamWriter &writer) const
{
    bodyFields(*this, StreamFieldWriter(writer));
}

void CXReport::readBody(QXmlStreamReader &reader)
{
    bodyFields(*this, StreamFieldReader(reader));
}

} // namespace ofdfnarm
