#pragma once

#include "cfieldmessage.h"

#include <QDateTime>
#include <QString>

namespace ofdfnarm {

struct CModelFNStatus
{
    qint8 m_lifePhase = 0;
    qint8 m_currentDocType = 0;
    qint8 m_currentDocData = 0;
    qint8 m_shiftState = 0;
    bool m_statusNeedChange = false;
    bool m_statusEndingResource = false;
    bool m_statusOverflow = false;
    bool m_statusOverdueSending = false;
    QDateTime m_lastDocDateTime;
    quint32 m_lastDocNumber = 0;
    QString m_factoryNum;
    QDateTime m_expirationDate;
    QString m_fwVersion;
};

// State of the fiscal drive, a part of the status answer.
class CFNStatus : public CFieldMessage<CFNStatus, CModelFNStatus>
{
public:
    CFNStatus()
        : CFieldMessage(QStringLiteral("FNStatus"))
    {
    }

    template <class Self, class Visit> static void visitFields(Self &self, Visit &&visit)
    {
        visit(QStringLiteral("LifePhase"), self.m_lifePhase);
        visit(QStringLiteral("CurrentDocType"), self.m_currentDocType);
        visit(QStringLiteral("CurrentDocData"), self.m_currentDocData);
        visit(QStringLiteral("ShiftState"), self.m_shiftState);
        visit(QStringLiteral("StatusNeedChange"), self.m_statusNeedChange);
        visit(QStringLiteral("StatusEndingResource"), self.m_statusEndingResource);
        visit(QStringLiteral("StatusOverflow"), self.m_statusOverflow);
        visit(QStringLiteral("StatusOverdueSending"), self.m_statusOverdueSending);
        visit(QStringLiteral("LastDocDateTime"), self.m_lastDocDateTime);
        visit(QStringLiteral("LastDocNumber"), self.m_lastDocNumber);
        visit(QStringLiteral("FactoryNum"), self.m_factoryNum);
        visit(QStringLiteral("ExpirationDate"), self.m_expirationDate);
        visit(QStringLiteral("FWVersion"), self.m_fwVersion);
    }
};

} // namespace ofdfnarm
