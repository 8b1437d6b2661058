/*
 * Carries the KKT's status as one message with two nested parts. The constructor creates the
 * parts, and visitFields visits the KKT's own values first and then hands each part's pointer to
 * the visitor as optional.
 */
#pragma once

#include "cfieldlistmessage.h"
#include "cfnstatus.h"
#include "cofdstatus.h"

#include <QSharedPointer>
#include <QString>

namespace ofdfnarm {

struct CStatus
{
    // Copying this record copies the pointers, not the parts: both copies then share one
    // COFDStatus and one CFNStatus, and a change made through one shows in the other.
    QSharedPointer<COFDStatus> m_ofdStatus;
    QSharedPointer<CFNStatus> m_fnStatus;
    int m_lastCommand = 0;
    int m_lastCommandStatus = 0;
    quint32 m_lastCommandExecTime = 0;
    QString m_networkInterface;
    quint8 m_paperWidth = 0;
    QString m_kktFwVersion;
};

// The status answer: KKT values, then the optional FN and OFD parts.
class CGetStatus : public CFieldListMessage<CGetStatus>, public CStatus
{
public:
    CGetStatus();

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        visitor.field(QStringLiteral("LastCommand"), self.m_lastCommand);
        visitor.field(QStringLiteral("LastCommandStatus"), self.m_lastCommandStatus);
        visitor.unsignedLong(QStringLiteral("LastCommandExecTime"), self.m_lastCommandExecTime);
        visitor.field(QStringLiteral("NetworkInterface"), self.m_networkInterface);
        visitor.field(QStringLiteral("PaperWidth"), self.m_paperWidth);
        visitor.field(QStringLiteral("KKTFWVersion"), self.m_kktFwVersion);
        // The FN part precedes the OFD part in the document, the reverse of the member order in
        // CStatus.
        visitor.optional(self.m_fnStatus);
        visitor.optional(self.m_ofdStatus);
    }
};

} // namespace ofdfnarm
