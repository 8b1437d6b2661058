#pragma once

#include "cfieldmessage.h"

#include <QDateTime>

namespace ofdfnarm {

struct CModelOFDStatus
{
    qint8 m_exchangeStatus = 0; // bit mask, bits 0 to 5
    qint8 m_messageReadStarted = 0;
    quint16 m_queueLength = 0;
    quint32 m_firstQueueDocNumber = 0;
    QDateTime m_firstQueueDocDateTime;
};

// State of the exchange with the OFD, a part of the status answer.
class COFDStatus : public CFieldMessage<COFDStatus, CModelOFDStatus>
{
public:
    COFDStatus()
        : CFieldMessage(QStringLiteral("OFDStatus"))
    {
    }

    template <class Self, class Visit> static void visitFields(Self &self, Visit &&visit)
    {
        visit(QStringLiteral("ExchangeStatus"), self.m_exchangeStatus);
        visit(QStringLiteral("MessageReadStarted"), self.m_messageReadStarted);
        visit(QStringLiteral("QueueLength"), self.m_queueLength);
        visit(QStringLiteral("FirstQueueDocNumber"), self.m_firstQueueDocNumber);
        visit(QStringLiteral("FirstQueueDocDateTime"), self.m_firstQueueDocDateTime);
    }
};

} // namespace ofdfnarm
