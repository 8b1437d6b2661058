#include "csettlementreport.h"

#include "streamfieldreader.h"
#include "streamfieldwriter.h"

namespace ofdfnarm {

namespace {

template <class Message, class Fields> void bodyFields(Message &m, const Fields &fields)
{
    userLoginNameFields(m, fields);
    fiscalDocFields(m, fields);
    fields(QStringLiteral("OFDQueueLegth"), m.m_ofdQueueLegth);
    fields(QStringLiteral("OFDFirstQueueDocDateTime"), m.m_ofdFirstQueueDocDateTime);
    fields(QStringLiteral("OFDFirstQueueDocNumber"), m.m_ofdFirstQueueDocNumber);
}

} // namespace

CSettlementReport::CSettlementReport()
    : SaxSerializerBase(QStringLiteral("ArmSettlementReport"))
{
}

void CSettlementReport::writeBody(QXmlStreamWriter &writer) const
{
    bodyFields(*this, StreamFieldWriter(writer));
}

void CSettlementReport::readBody(QXmlStreamReader &reader)
{
    bodyFields(*this, StreamFieldReader(reader));
}

} // namespace ofdfnarm
