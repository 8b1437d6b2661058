/*
 * Restores the connection page's stored choices from an INI file and sorts them on the way in. The
 * caller names the keys; the ending of a key decides which rule its value must meet, with host and
 * port rules taken from SshTunnel. A value that passes goes into the map, one that fails becomes a
 * line of problem text.
 */
#include "rememberedconnection.h"

#include "sshtunnel.h"

#include <QSettings>

bool RememberedConnection::isValidHost(const QString &host)
{
    return host == QLatin1String("localhost") || SshTunnel::isValidPosHost(host);
}

RememberedConnection RememberedConnection::read(const QString &path,
                                                const QMap<QString, int> &maxLengths)
{
    RememberedConnection remembered;
    QSettings settings(path, QSettings::IniFormat);
    const QString mode = settings.value(QStringLiteral("mode")).toString();
    if (mode == QLatin1String("rs232") || mode == QLatin1String("tcp")
        || mode == QLatin1String("pos"))
        remembered.mode = mode;

    for (auto it = maxLengths.cbegin(); it != maxLengths.cend(); ++it) {
        const QString &key = it.key();
        const QVariant value = settings.value(key);
        // A key missing from the file yields neither a value nor a problem.
        if (!value.isValid())
            continue;
        const QString text = value.toString();
        const bool port = key.endsWith(QLatin1String("/port"));
        const bool address = key.endsWith(QLatin1String("/address"));
        // For a port this length test is replaced below: "70000" fits five characters but is
        // refused. An empty address is usable, an empty port is not.
        bool usable = text.size() <= it.value();
        if (port)
            usable = SshTunnel::isValidPosPort(text);
        else if (address)
            usable = usable && (text.isEmpty() || isValidHost(text));
        if (usable) {
            remembered.values.insert(key, text);
            continue;
        }
        remembered.problems << QStringLiteral("\"%1\": %2 \"%3\" is not %4, not used")
                                   .arg(path, key, text,
                                        port      ? QStringLiteral("a port 1 to 65535")
                                            : address ? QStringLiteral("an IPv4 address or a host name")
                                                      : QStringLiteral("usable"));
    }
    return remembered;
}
