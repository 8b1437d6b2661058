#pragma once

#include "cfieldmessage.h"
#include "currentsettings.h"

#include <QString>

namespace ofdfnarm {

struct NetworkSettings
{
    int m_type = 0;
    QString m_ip;
    QString m_mask;
    QString m_gate;
    QString m_dns1;
    QString m_dns2;
};

// Ethernet address settings; Type 0 static, 1 DHCP.
class CNetworkSettings : public CFieldMessage<CNetworkSettings, NetworkSettings>
{
public:
    static constexpr int kKind = CS_NETWORK;

    CNetworkSettings()
        : CFieldMessage(QStringLiteral("NetworkSettings"))
    {
    }

    template <class Self, class Visit> static void visitFields(Self &self, Visit &&visit)
    {
        visit(QStringLiteral("Type"), self.m_type);
        visit(QStringLiteral("IP"), self.m_ip);
        visit(QStringLiteral("Mask"), self.m_mask);
        visit(QStringLiteral("Gate"), self.m_gate);
        visit(QStringLiteral("Dns1"), self.m_dns1);
        visit(QStringLiteral("Dns2"), self.m_dns2);
    }
};

} // namespace ofdfnarm
