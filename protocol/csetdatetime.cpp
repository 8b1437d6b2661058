#include "csetdatetime.h"

#include "streamfieldreader.h"
#include "streamfieldwriter.h"

namespace ofdfnarm {

CSetDateTime::CSetDateTime()
    : SaxSerializerBase(QStringLiteral("ArmCSetDateTime"))
{
}

void CSetDateTime::writeBody(QXmlStreamWriter &writer) const
{
    zebRpiDateTimeFields(*this, StreamFieldWriter(writer));
}

void CSetDateTime::readBody(QXmlStreamReader &reader)
{
    zebRpiDateTimeFields(*this, StreamFieldReader(reader));
}

} // namespace ofdfnarm
