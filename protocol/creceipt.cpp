#include "creceipt.h"

#include "dombodyreader.h"
#include "dombodywriter.h"
#include "formversion.h"
#include "streambodyreader.h"
#include "streambodywriter.h"

namespace ofdfnarm {

CReceipt::CReceipt(quint8 formatMajor, quint8 formatMinor)
    : SaxSerializerBase(QStringLiteral("ArmReceipt"))
    , DomSerializerBase(QStringLiteral("ArmReceipt"))
    , m_formatMajor(formatMajor)
    , m_formatMinor(formatMinor)
{
    m_tax.reset(new CReceiptTax);
}

template <class Self, class Visitor> void CReceipt::visitFields(Self &self, Visitor &visitor)
{
    visitor.filtered(QStringLiteral("UserLoginName"), self.m_userLoginName);
    visitor.field(QStringLiteral("ReceiptType"), self.m_receiptType);
    visitor.field(QStringLiteral("DateTime"), self.m_dateTime);
    visitor.field(QStringLiteral("TaxSystem"), self.m_taxSystem);
    visitor.field(QStringLiteral("HeaderText"), self.m_headerText);
    visitor.list(QStringLiteral("Items"), self.m_items);
    visitor.filtered(QStringLiteral("CustomerAddress"), self.m_customerAddress);
    visitor.field(QStringLiteral("Total"), self.m_total);
    visitor.field(QStringLiteral("CashSumm"), self.m_cashSumm);
    visitor.field(QStringLiteral("NonCashSumm"), self.m_nonCashSumm);
    visitor.treeOnly(QStringLiteral("PrepaymentSumm"), self.m_prepaymentSumm);
    visitor.treeOnly(QStringLiteral("PostpaymentSumm"), self.m_postpaymentSumm);
    visitor.treeOnly(QStringLiteral("OncomingSumm"), self.m_oncomingSumm);
    visitor.field(QStringLiteral("PosNum"), self.m_posNum);
    visitor.field(QStringLiteral("PosShiftNum"), self.m_posShiftNum);
    visitor.field(QStringLiteral("PosReceiptNum"), self.m_posReceiptNum);
    visitor.nested(self.m_tax);
    visitor.field(QStringLiteral("Footer"), self.m_footer);
    visitor.field(QStringLiteral("FiscalDocNumber"), self.m_fiscalDocNumber);
    visitor.field(QStringLiteral("FiscalSign"), self.m_fiscalSign);
    visitor.field(QStringLiteral("ShiftNumber"), self.m_shiftNumber);
    visitor.field(QStringLiteral("ReceiptNumber"), self.m_receiptNumber);
}

QByteArray CReceipt::buildBody() const
{
    return buildVersionedBody(*this, m_formatMajor, m_formatMinor);
}

void CReceipt::parseAnswer(const QString &text)
{
    parseVersionedAnswer(
        *this, m_formatMajor, m_formatMinor, text,
        QStringLiteral(
            "Ошибка при разборе команды Receipt: %1    errorLine = %2, errorColumn = %3"),
        QStringLiteral("Ошибка при разборе команды Receipt: Отсутствует таг %1"));
}

void CReceipt::writeBody(QXmlStreamWriter &writer) const
{
    StreamBodyWriter visitor(writer);
    visitFields(*this, visitor);
}

void CReceipt::readBody(QXmlStreamReader &reader)
{
    StreamBodyReader visitor(reader, rootName());
    visitFields(*this, visitor);
}

void CReceipt::writeDom(QDomDocument &document, QDomElement &element) const
{
    DomBodyWriter visitor(document, element);
    visitFields(*this, visitor);
}

void CReceipt::readDom(const QDomElement &element)
{
    DomBodyReader visitor(element);
    visitFields(*this, visitor);
}

} // namespace ofdfnarm
