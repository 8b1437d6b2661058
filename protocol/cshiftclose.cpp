#include "cshiftclose.h"

#include "streamfieldreader.h"
#include "streamfieldwriter.h"

namespace ofdfnarm {

namespace {

template <class Message, class Fields> void bodyFields(Message &m, const Fields &fields)
{
    fields(QStringLiteral("FiscalDocNumber"), m.m_fiscalDocNumber);
    fields(QStringLiteral("FiscalSign"), m.m_fiscalSign);
    fields(QStringLiteral("ShiftNumber"), m.m_shiftNumber);
    fields(QStringLiteral("OFDQueueLegth"), m.m_ofdQueueLegth);
    fields(QStringLiteral("OFDfirstQueueDocDateTime"), m.m_ofdFirstQueueDocDateTime);
    fields(QStringLiteral("ReceiptsCount"), m.m_receiptsCount);
    fields(QStringLiteral("FiscalDocCount"), m.m_fiscalDocCount);
    fields(QStringLiteral("OFDLongWait"), m.m_ofdLongWait);
    fields(QStringLiteral("FNNeedChange"), m.m_fnNeedChange);
    fields(QStringLiteral("FNOwerflow"), m.m_fnOwerflow);
    fields(QStringLiteral("FNExhausted"), m.m_fnExhausted);
    userLoginNameFields(m, fields);
    if (m.m_withReport) {
        fields(QStringLiteral("HeaderReport"), m.m_headerReport);
        fields(QStringLiteral("FooterReport"), m.m_footerReport);
    }
}

} // namespace

CShiftClose::CShiftClose(bool withReport)
    : SaxSerializerBase(QStringLiteral("ArmShiftClose"))
{
    m_withReport = withReport;
}

void CShiftClose::writeBody(QXmlStreamWriter &writer) const
{
    bodyFields(*this, StreamFieldWriter(writer));
}

void CShiftClose::readBody(QXmlStreamReader &reader)
{
    bodyFields(*this, StreamFieldReader(reader));
}

} // namespace ofdfnarm
