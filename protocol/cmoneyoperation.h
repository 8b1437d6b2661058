/*
 * Carries a cash deposit or withdrawal as six elements under one root. The same list writes the
 * request and reads the answer, so reading an answer into the object that was sent overwrites the
 * request's values.
 */
#pragma once

#include "cfieldlistmessage.h"
#include "cmodelrecords.h"

namespace ofdfnarm {

// Cash deposit or withdrawal; the answer repeats the request.
class CMoneyOperation : public CFieldListMessage<CMoneyOperation>,
                        public CModelMoneyOperationRequest
{
public:
    CMoneyOperation();

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        visitor.filtered(QStringLiteral("UserLoginName"), self.m_userLoginName);
        visitor.field(QStringLiteral("DateTime"), self.m_dateTime);
        // Tells a deposit from a withdrawal. The default 0 is neither, so the type must be set
        // before the message is written.
        visitor.field(QStringLiteral("MoneyOperationType"), self.m_moneyOperationType);
        visitor.field(QStringLiteral("HeaderText"), self.m_headerText);
        visitor.field(QStringLiteral("CashSumm"), self.m_cashSumm);
        visitor.field(QStringLiteral("Footer"), self.m_footer);
    }
};

} // namespace ofdfnarm
