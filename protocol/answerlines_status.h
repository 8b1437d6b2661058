#pragma once

#include <QString>
#include <QStringList>

namespace ofdfnarm {

class CGetStatus;
class CKktCounters;

// What the KKT tells about itself at connect time, shown as its requisites.
struct KktRequisites
{
    QString modelName;
    QString fwVersion;
    QString factoryNumber;
    QString eth0Mac;
    QString eth0Ip;
    QString fnFactoryNumber;
    QString fnFwVersion;
};

// The MAC and IPv4 address of eth0 in a status answer's NetworkInterface value; notes
// says what was found or why a part did not fit, for the log.
struct Eth0Address
{
    QString mac;
    QString ip;
    QStringList notes;
};

Eth0Address eth0Address(const QString &networkInterface);

// What the status and counters pages show for an answer: the error header (followed by the
// result text) and, for a successful answer, every line from the success header on.
QString statusErrorHeader();
QStringList statusAnswerLines(const CGetStatus &status);
QString countersErrorHeader();
QStringList countersAnswerLines(const CKktCounters &counters);
// "Реквизиты ККТ" and one line per requisite.
QStringList requisitesLines(const KktRequisites &requisites);

} // namespace ofdfnarm
