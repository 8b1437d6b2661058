#include "cnonfiscaldoc.h"

#include "streamfieldreader.h"
#include "streamfieldwriter.h"

namespace ofdfnarm {

namespace {

template <class Message, class Fields> void bodyFields(Message &m, const Fields &fields)
{
    fields(QStringLiteral("NonFiscalText"), m.m_nonFiscalText);
}

} // namespace

CNonFiscalDoc::CNonFiscalDoc()
    : SaxSerializerBase(QStringLiteral("ArmNonFiscalDoc"))
{
}

void CNonFiscalDoc::writeBody(QXmlStreamWriter &writer) const
{
    bodyFields(*this, StreamFieldWriter(writer));
}

void CNonFiscalDoc::readBody(QXmlStreamReader &reader)
{
    bodyFields(*this, StreamFieldReader(reader));
}

} // namespace ofdfnarm
