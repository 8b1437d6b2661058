#include "cshiftopen.h"

#include "streamfieldreader.h"
#include "streamfieldwriter.h"

namespace ofdfnarm {

namespace {

template <class Message, class Fields> void bodyFields(Message &m, const Fields &fields)
{
    fiscalDocFields(m, fields);
    userLoginNameFields(m, fields);
}

} // namespace

CShiftOpen::CShiftOpen()
    : SaxSerializerBase(QStringLiteral("ArmShiftOpen"))
{
}

void CShiftOpen::writeBody(QXmlStreamWriter &writer) const
{
    bodyFields(*this, StreamFieldWriter(writer));
}

void CShiftOpen::readBody(QXmlStreamReader &reader)
{
    bodyFields(*this, StreamFieldReader(reader));
}

} // namespace ofdfnarm
