/*
 * Describes the KKT's Ethernet settings as one record of CSettings. The plain struct holds the
 * values, and the message class adds the element name, the kind and the field list that visitors
 * walk.
 */
#pragma once

#include "cfieldlistmessage.h"
#include "currentsettings.h"

#include <QString>

namespace ofdfnarm {

struct NetworkSettings
{
    // 0 means static, so a new record is static with empty addresses.
    int m_type = 0;
    QString m_ip;
    QString m_mask;
    QString m_gate;
    QString m_dns1;
    QString m_dns2;
};

// Ethernet address settings; Type 0 static, 1 DHCP.
class CNetworkSettings : public CFieldListMessage<CNetworkSettings>, public NetworkSettings
{
public:
    // CSettings uses this as the index of the record's slot.
    static constexpr int kKind = CS_NETWORK;

    CNetworkSettings()
        : CFieldListMessage(QStringLiteral("NetworkSettings"))
    {
    }

    // Self is deduced, so one list serves const and mutable objects.
    template <class Self, class Visitor> static void visitFields(Self &self, Visitor &visitor)
    {
        visitor.field(QStringLiteral("Type"), self.m_type);
        visitor.field(QStringLiteral("IP"), self.m_ip);
        visitor.field(QStringLiteral("Mask"), self.m_mask);
        visitor.field(QStringLiteral("Gate"), self.m_gate);
        visitor.field(QStringLiteral("Dns1"), self.m_dns1);
        visitor.field(QStringLiteral("Dns2"), self.m_dns2);
    }
};

} // namespace ofdfnarm
