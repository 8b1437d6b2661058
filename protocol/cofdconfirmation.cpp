#include "cofdconfirmation.h"

#include "streamfieldreader.h"
#include "streamfieldwriter.h"

namespace ofdfnarm {

namespace {

template <class Message, class Fields> void bodyFields(Message &m, const Fields &fields)
{
    fields(QStringLiteral("FiscalDocNumber"), m.m_fiscalDocNumber);
    fields(QStringLiteral("OFDConfirmation"), m.m_ofdConfirmation);
    fields(QStringLiteral("OFDConfirmationDateTime"), m.m_ofdConfirmationDateTime);
    fields(QStringLiteral("OFD_INN"), m.m_ofdInn);
}

} // namespace

COFDConfirmation::COFDConfirmation()
    : SaxSerializerBase(QStringLiteral("ArmOFDConfirmation"))
{
}

void COFDConfirmation::writeBody(QXmlStreamWriter &writer) const
{
    bodyFields(*this, StreamFieldWriter(writer));
}

void COFDConfirmation::readBody(QXmlStreamReader &reader)
{
    bodyFields(*this, StreamFieldReader(reader));
}

} // namespace ofdfnarm
