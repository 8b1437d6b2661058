#include "ccashdrawer.h"

#include "streamfieldreader.h"
#include "streamfieldwriter.h"

namespace ofdfnarm {

namespace {

template <class Message, class Fields> void bodyFields(Message &m, const Fields &fields)
{
    fields(QStringLiteral("IsOpen"), m.m_isOpen);
}

} // namespace

CCashDrawer::CCashDrawer()
    : SaxSerializerBase(QStringLiteral("ArmCashDrawer"))
{
}

void CCashDrawer::writeBody(QXmlStreamWriter &writer) const
{
    bodyFields(*this, StreamFieldWriter(writer));
}

void CCashDrawer::readBody(QXmlStreamReader &reader)
{
    bodyFields(*this, StreamFieldReader(reader));
}

} // namespace ofdfnarm
