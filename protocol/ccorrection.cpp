#include "ccorrection.h"

#include "dombodyreader.h"
#include "dombodywriter.h"
#include "formversion.h"
#include "streambodyreader.h"
#include "streambodywriter.h"

namespace ofdfnarm {

CCorrection::CCorrection(quint8 formatMajor, quint8 formatMinor)
    : SaxSerializerBase(QStringLiteral("ArmCorrection"))
    , DomSerializerBase(QStringLiteral("ArmCorrection"))
    , m_formatMajor(formatMajor)
    , m_formatMinor(formatMinor)
{
}

template <class Self, class Visitor> void CCorrection::visitFields(Self &self, Visitor &visitor)
{
    visitor.filtered(QStringLiteral("UserLoginName"), self.m_userLoginName);
    visitor.field(QStringLiteral("DateTime"), self.m_dateTime);
    visitor.field(QStringLiteral("TaxSystem"), self.m_taxSystem);
    visitor.field(QStringLiteral("PaymentType"), self.m_paymentType);
    visitor.field(QStringLiteral("Total"), self.m_total);
    visitor.field(QStringLiteral("CashSumm"), self.m_cashSumm);
    visitor.field(QStringLiteral("NonCashSumm"), self.m_nonCashSumm);
    visitor.treeOnly(QStringLiteral("PrepaymentSumm"), self.m_prepaymentSumm);
    visitor.treeOnly(QStringLiteral("PostpaymentSumm"), self.m_postpaymentSumm);
    visitor.treeOnly(QStringLiteral("OncomingSumm"), self.m_oncomingSumm);
    visitor.field(QStringLiteral("FiscalDocNumber"), self.m_fiscalDocNumber);
    visitor.field(QStringLiteral("FiscalSign"), self.m_fiscalSign);
    visitor.field(QStringLiteral("ShiftNumber"), self.m_shiftNumber);
    visitor.field(QStringLiteral("ReceiptNumber"), self.m_receiptNumber);
}

QByteArray CCorrection::buildBody() const
{
    return buildVersionedBody(*this, m_formatMajor, m_formatMinor);
}

void CCorrection::parseAnswer(const QString &text)
{
    parseVersionedAnswer(
        *this, m_formatMajor, m_formatMinor, text,
        QStringLiteral(
            "Ошибка при разборе команды Correction: %1    errorLine = %2, errorColumn = %3"),
        QStringLiteral("Ошибка при разборе команды Correction: Отсутствует таг %1"));
}

void CCorrection::writeBody(QXmlStreamWriter &writer) const
{
    StreamBodyWriter visitor(writer);
    visitFields(*this, visitor);
}

void CCorrection::readBody(QXmlStreamReader &reader)
{
    StreamBodyReader visitor(reader, rootName());
    visitFields(*this, visitor);
}

void CCorrection::writeDom(QDomDocument &document, QDomElement &element) const
{
    DomBodyWriter visitor(document, element);
    visitFields(*this, visitor);
}

void CCorrection::readDom(const QDomElement &element)
{
    DomBodyReader visitor(element);
    visitFields(*this, visitor);
}

} // namespace ofdfnarm
