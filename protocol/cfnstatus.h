/*
 * Holds the state of the fiscal drive and maps it to the thirteen elements of an FNStatus message.
 * The values live in a plain record that the message class inherits, and visitFields passes them
 * to whichever visitor the base creates for writing or reading. CGetStatus creates one of these in
 * its constructor and visits it as an optional part of its own body.
 */
#pragma once

#include "cfieldlistmessage.h"

#include <QDateTime>
#include <QString>

namespace ofdfnarm {

struct CModelFNStatus
{
    // The four state codes are signed 8-bit numbers, so they hold -128 to 127; a wider code needs
    // a wider member.
    qint8 m_lifePhase = 0;
    qint8 m_currentDocType = 0;
    qint8 m_currentDocData = 0;
    qint8 m_shiftState = 0;
    bool m_statusNeedChange = false;
    bool m_statusEndingResource = false;
    bool m_statusOverflow = false;
    bool m_statusOverdueSending = false;
    // A default QDateTime is invalid, so until a value is set this and the expiration date can be
    // told from real dates with isValid().
    QDateTime m_lastDocDateTime;
    quint32 m_lastDocNumber = 0;
    QString m_factoryNum;
    QDateTime m_expirationDate;
    QString m_fwVersion;
};

// State of the fiscal drive, a part of the status answer.
class CFNStatus : public CFieldListMessage<CFNStatus>, public CModelFNStatus
{
public:
    CFNStatus()
        : CFieldListMessage(QStringLiteral("FNStatus"))
    {
    }

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        visitor.field(QStringLiteral("LifePhase"), self.m_lifePhase);
        visitor.field(QStringLiteral("CurrentDocType"), self.m_currentDocType);
        visitor.field(QStringLiteral("CurrentDocData"), self.m_currentDocData);
        visitor.field(QStringLiteral("ShiftState"), self.m_shiftState);
        visitor.field(QStringLiteral("StatusNeedChange"), self.m_statusNeedChange);
        visitor.field(QStringLiteral("StatusEndingResource"), self.m_statusEndingResource);
        visitor.field(QStringLiteral("StatusOverflow"), self.m_statusOverflow);
        visitor.field(QStringLiteral("StatusOverdueSending"), self.m_statusOverdueSending);
        visitor.field(QStringLiteral("LastDocDateTime"), self.m_lastDocDateTime);
        visitor.field(QStringLiteral("LastDocNumber"), self.m_lastDocNumber);
        visitor.field(QStringLiteral("FactoryNum"), self.m_factoryNum);
        visitor.field(QStringLiteral("ExpirationDate"), self.m_expirationDate);
        visitor.field(QStringLiteral("FWVersion"), self.m_fwVersion);
    }
};

} // namespace ofdfnarm
