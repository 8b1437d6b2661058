#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The connection page's choices kept per user between runs (never the password): the mode,
// the KKT's address and port, the POS's address, port and user.
struct RememberedConnection
{
    QString mode; // "rs232", "tcp", "pos", or empty when none or another was stored
    QMap<QString, QString> values; // key ("kkt/address", ...) -> a value its field can take
    QStringList problems; // one line per stored value that is not used

    // Reads the file for the keys given with the longest text each one's field takes; a
    // stored value its field cannot use is left out and named in problems.
    static RememberedConnection read(const QString &path, const QMap<QString, int> &maxLengths);
    // A host the page connects to: "localhost", an IPv4 address or a host name.
    static bool isValidHost(const QString &host);
};
