#pragma once

#include "cfieldmessage.h"
#include "cfnstatus.h"
#include "cofdstatus.h"

#include <QSharedPointer>
#include <QString>

namespace ofdfnarm {

struct CStatus
{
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
class CGetStatus : public CFieldMessage<CGetStatus, CStatus>
{
public:
    CGetStatus();

    template <class Self, class Visit> static void visitFields(Self &self, Visit &&visit)
    {
        visit(QStringLiteral("LastCommand"), self.m_lastCommand);
        visit(QStringLiteral("LastCommandStatus"), self.m_lastCommandStatus);
        visit(QStringLiteral("LastCommandExecTime"), asUnsignedLong(self.m_lastCommandExecTime));
        visit(QStringLiteral("NetworkInterface"), self.m_networkInterface);
        visit(QStringLiteral("PaperWidth"), self.m_paperWidth);
        visit(QStringLiteral("KKTFWVersion"), self.m_kktFwVersion);
    }

    void writeBody(QXmlStreamWriter &writer) const override;
    void readBody(QXmlStreamReader &reader) override;
};

} // namespace ofdfnarm
