#pragma once

#include "cfieldmessage.h"
#include "currentsettings.h"

#include <QString>

namespace ofdfnarm {

struct ProxySettings
{
    int m_type = 0;
    QString m_hostName;
    quint16 m_port = 0;
    QString m_user;
    QString m_password;
};

// Proxy the KKT uses to reach the OFD; Type 1 SOCKS5, 2 none, 3 HTTP.
class CProxySettings : public CFieldMessage<CProxySettings, ProxySettings>
{
public:
    static constexpr int kKind = CS_PROXY;

    CProxySettings()
        : CFieldMessage(QStringLiteral("ProxySettings"))
    {
    }

    template <class Self, class Visit> static void visitFields(Self &self, Visit &&visit)
    {
        visit(QStringLiteral("Type"), self.m_type);
        visit(QStringLiteral("HostName"), self.m_hostName);
        visit(QStringLiteral("Port"), self.m_port);
        visit(QStringLiteral("User"), self.m_user);
        visit(QStringLiteral("Password"), self.m_password);
    }
};

} // namespace ofdfnarm
