/*
 * Describes the proxy settings as one record of CSettings. The struct can be used by itself for
 * the values, while the message class adds the element name and field list.
 */
#pragma once

#include "cfieldlistmessage.h"
#include "currentsettings.h"

#include <QString>

namespace ofdfnarm {

struct ProxySettings
{
    // The starting 0 is none of the types 1 to 3, so a type has to be set.
    int m_type = 0;
    QString m_hostName;
    // Holds 0 to 65535, the full range of TCP ports.
    quint16 m_port = 0;
    QString m_user;
    QString m_password;
};

// Proxy the KKT uses to reach the OFD; Type 1 SOCKS5, 2 none, 3 HTTP.
class CProxySettings : public CFieldListMessage<CProxySettings>, public ProxySettings
{
public:
    static constexpr int kKind = CS_PROXY;

    CProxySettings()
        : CFieldListMessage(QStringLiteral("ProxySettings"))
    {
    }

    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        visitor.field(QStringLiteral("Type"), self.m_type);
        visitor.field(QStringLiteral("HostName"), self.m_hostName);
        visitor.field(QStringLiteral("Port"), self.m_port);
        visitor.field(QStringLiteral("User"), self.m_user);
        visitor.field(QStringLiteral("Password"), self.m_password);
    }
};

} // namespace ofdfnarm
