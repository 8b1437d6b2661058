#include "cfnclose.h"

#include "streamfieldreader.h"
#include "streamfieldwriter.h"

namespace ofdfnarm {

namespace {

template <class Message, class Fields> void bodyFields(Message &m, const Fields &fields)
{
    userLoginNameFields(m, fields);
    fDocSignFields(m, fields);
}

} // namespace

CFNClose::CFNClose()
    : SaxSerializerBase(QStringLiteral("ArmFNClose"))
{
}

void CFNClose::writeBody(QXmlStreamWriter &writer) const
{
    bodyFields(*this, StreamFieldWriter(writer));
}

void CFNClose::readBody(QXmlStreamReader &reader)
{
    bodyFields(*this, StreamFieldReader(reader));
}

} // namespace ofdfnarm
