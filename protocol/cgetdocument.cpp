#include "cgetdocument.h"

#include "streamfieldreader.h"
#include "streamfieldwriter.h"

namespace ofdfnarm {

namespace {

template <class Message, class Fields> void bodyFields(Message &m, const Fields &fields)
{
    fields(QStringLiteral("FiscalDocNumber"), m.m_fiscalDocNumber);
}

} // namespace

CGetDocument::CGetDocument()
    : SaxSerializerBase(QStringLiteral("ArmGetDocument"))
{
}

void CGetDocument::writeBody(QXmlStreamWriter &writer) const
{
    bodyFields(*this, StreamFieldWriter(writer));
}

void CGetDocument::readBody(QXmlStreamReader &reader)
{
    bodyFields(*this, StreamFieldReader(reader));
}

} // namespace ofdfnarm
