#include "cgetdatetime.h"

#include "streamfieldreader.h"
#include "streamfieldwriter.h"

namespace ofdfnarm {

CGetDateTime::CGetDateTime()
    : SaxSerializerBase(QStringLiteral("ArmGetDateTime"))
{
}

void CGetDateTime::writeBody(QXmlStreamWriter &writer) const
{
    zebRpiDateTimeFields(*this, StreamFieldWriter(writer));
}

void CGetDateTime::readBody(QXmlStreamReader &reader)
{
    zebRpiDateTimeFields(*this, StreamFieldReader(reader));
}

} // namespace ofdfnarm
