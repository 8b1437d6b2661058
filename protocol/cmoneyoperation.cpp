#include "cmoneyoperation.h"

#include "streamfieldreader.h"
#include "streamfieldwriter.h"

namespace ofdfnarm {

namespace {

template <class Message, class Fields> void bodyFields(Message &m, const Fields &fields)
{
    fields.filtered(QStringLiteral("UserLoginName"), m.m_userLoginName);
    fields(QStringLiteral("DateTime"), m.m_dateTime);
    fields(QStringLiteral("MoneyOperationType"), m.m_moneyOperationType);
    fields(QStringLiteral("HeaderText"), m.m_headerText);
    fields(QStringLiteral("CashSumm"), m.m_cashSumm);
    fields(QStringLiteral("Footer"), m.m_footer);
}

} // namespace

CMoneyOperation::CMoneyOperation()
    : SaxSerializerBase(QStringLiteral("ArmMoneyOperation"))
{
}

void CMoneyOperation::writeBody(QXmlStreamWriter &writer) const
{
    bodyFields(*this, StreamFieldWriter(writer));
}

void CMoneyOperation::readBody(QXmlStreamReader &reader)
{
    bodyFields(*this, StreamFieldReader(reader));
}

} // namespace ofdfnarm
