/*
 * Describes the OFD exchange state: what is going on, how many documents wait and which one is
 * first. The struct holds the values and the message class lists them for visitors.
 */
#pragma once

#include "cfieldlistmessage.h"

#include <QDateTime>

namespace ofdfnarm {

struct CModelOFDStatus
{
    // With bits 0 to 5 all set the value is 63, so the signed type stays non-negative.
    qint8 m_exchangeStatus = 0; // bit mask, bits 0 to 5
    qint8 m_messageReadStarted = 0;
    quint16 m_queueLength = 0;
    quint32 m_firstQueueDocNumber = 0;
    // Default-constructed, hence an invalid date until one is set.
    QDateTime m_firstQueueDocDateTime;
};

// State of the exchange with the OFD, a part of the status answer.
class COFDStatus : public CFieldListMessage<COFDStatus>, public CModelOFDStatus
{
public:
    COFDStatus()
        : CFieldListMessage(QStringLiteral("OFDStatus"))
    {
    }

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        visitor.field(QStringLiteral("ExchangeStatus"), self.m_exchangeStatus);
        visitor.field(QStringLiteral("MessageReadStarted"), self.m_messageReadStarted);
        visitor.field(QStringLiteral("QueueLength"), self.m_queueLength);
        visitor.field(QStringLiteral("FirstQueueDocNumber"), self.m_firstQueueDocNumber);
        visitor.field(QStringLiteral("FirstQueueDocDateTime"), self.m_firstQueueDocDateTime);
    }
};

} // namespace ofdfnarm
