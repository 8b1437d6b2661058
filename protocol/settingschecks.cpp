/*
 * Checks a settings record against the values allowed for its kind and reports the first one that
 * is off. recordProblem switches on the kind, takes the matching record and either tests its
 * fields in place or hands them to the small helpers, which return a Problem or nothing. A record
 * with two bad fields therefore reports just the earlier one. The value lists and the address
 * pattern are public, so other code can share them with these checks.
 */
#include "settingschecks.h"

#include <QRegularExpression>

namespace ofdfnarm {
namespace settingschecks {

namespace {

// The reason spells out the allowed values in list order, so a value of 7 against {0, 1} reads
// "not one of 0, 1".
std::optional<Problem> notIn(const QString &field, int value, const QList<int> &allowed)
{
    if (allowed.contains(value))
        return std::nullopt;
    QStringList texts;
    for (int item : allowed)
        texts << QString::number(item);
    return Problem {field, QString::number(value),
                    QStringLiteral("not one of %1").arg(texts.join(QStringLiteral(", ")))};
}

// With optional set, an empty value passes, but a filled one must still be an address.
std::optional<Problem> notAddress(const QString &field, const QString &value, bool optional)
{
    if (isIpv4Address(value) || (optional && value.isEmpty()))
        return std::nullopt;
    return Problem {field, value, QStringLiteral("not an IPv4 address")};
}

// The braced list is evaluated in full before the call, so its order decides which problem is
// reported, not which checks run.
std::optional<Problem> firstOf(std::initializer_list<std::optional<Problem>> problems)
{
    for (const std::optional<Problem> &problem : problems) {
        if (problem)
            return problem;
    }
    return std::nullopt;
}

} // namespace

QString ipv4Pattern()
{
    // The three alternatives cover 0 to 199, 200 to 249 and 250 to 255. Leading zeros are
    // accepted, so "007" matches while "256" does not.
    const QString octet = QStringLiteral("(?:[0-1]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])");
    return QStringLiteral("^") + octet + QStringLiteral("\\.") + octet + QStringLiteral("\\.")
        + octet + QStringLiteral("\\.") + octet + QStringLiteral("$");
}

bool isIpv4Address(const QString &text)
{
    // Compiled once, on the first call, and reused afterwards.
    static const QRegularExpression pattern(ipv4Pattern());
    return pattern.match(text).hasMatch();
}

// This list and the ones below are built on first use and returned by reference, which stays valid
// for later calls; recordProblem checks the COM port record against them.
const QList<int> &comPortBaudrates()
{
    static const QList<int> list {110,  300,   600,   1200,  2400,  4800,
                                  9600, 19200, 38400, 57600, 115200};
    return list;
}

const QList<int> &comPortDatabits()
{
    static const QList<int> list {5, 6, 7, 8};
    return list;
}

const QList<int> &comPortParities()
{
    static const QList<int> list {0, 2, 3, 4, 5};
    return list;
}

const QList<int> &comPortStopbits()
{
    static const QList<int> list {1, 2};
    return list;
}

const QList<int> &comPortFlowControls()
{
    static const QList<int> list {0, 2};
    return list;
}

std::optional<Problem> recordProblem(const CSettings &settings)
{
    // Each case must ask for the record type that belongs to its kind, since the result is
    // dereferenced at once. A kind without a case reaches the default and passes, so a new kind
    // with restricted values needs its own case.
    switch (settings.m_Cs) {
    case CS_PROXY: {
        const CProxySettings &proxy = *settings.record<CProxySettings>();
        // No proxy (2) sends nothing else; the others need a port 1 to 65535.
        if (const auto problem = notIn(QStringLiteral("Type"), proxy.m_type, {2, 3, 1}))
            return problem;
        // Port 0 is accepted with type 2 alone, where the port plays no part.
        if (proxy.m_type != 2 && proxy.m_port == 0)
            return Problem {QStringLiteral("Port"), QStringLiteral("0"),
                            QStringLiteral("not a port 1 to 65535")};
        return std::nullopt;
    }
    case CS_NETWORK: {
        const CNetworkSettings &network = *settings.record<CNetworkSettings>();
        // DHCP (1) sends no addresses; static (0) needs them, DNS 2 may stay empty.
        if (const auto problem = notIn(QStringLiteral("Type"), network.m_type, {1, 0}))
            return problem;
        // Leaves before the address checks, so empty or leftover addresses do not fail a DHCP
        // record.
        if (network.m_type == 1)
            return std::nullopt;
        return firstOf({notAddress(QStringLiteral("IP"), network.m_ip, false),
                        notAddress(QStringLiteral("Mask"), network.m_mask, false),
                        notAddress(QStringLiteral("Gate"), network.m_gate, false),
                        notAddress(QStringLiteral("Dns1"), network.m_dns1, false),
                        notAddress(QStringLiteral("Dns2"), network.m_dns2, true)});
    }
    case CS_PRINTER_HEADER: {
        // Four line edits; the page joins the lines that are not empty.
        const QString cliche = settings.record<CPrinterHeaderSettings>()->m_cliche;
        // Splitting keeps empty pieces: "a\n" gives "a" and an empty line, which is refused. An
        // empty cliche would also split into one empty line, hence the separate test that lets it
        // pass.
        const QStringList lines = cliche.split(QLatin1Char('\n'));
        if (!cliche.isEmpty() && (lines.size() > 4 || lines.contains(QString())))
            return Problem {QStringLiteral("cliche"), cliche,
                            QStringLiteral("not up to 4 lines that are not empty")};
        return std::nullopt;
    }
    case CS_CD:
        return notIn(QStringLiteral("CDType"), settings.record<CCDSettings>()->m_cdType, {0, 1});
    case CS_PRINTDESIGN:
        return notIn(QStringLiteral("PrintMode"),
                     settings.record<CPrintDesignSettings>()->m_printMode, {0, 1, 2});
    case CS_LOGLEVEL:
        return notIn(QStringLiteral("LogLevel"), settings.record<CLogLevelSettings>()->m_logLevel,
                     {0, 1});
    case CS_COMPORT: {
        const CCOMPortSettings &port = *settings.record<CCOMPortSettings>();
        // Fields are listed in the order they are reported: a wrong baud rate hides a wrong parity
        // until it is corrected.
        return firstOf(
            {notIn(QStringLiteral("Baudrate"), port.m_baudrate, comPortBaudrates()),
             notIn(QStringLiteral("Databits"), port.m_databits, comPortDatabits()),
             notIn(QStringLiteral("Parity"), port.m_parity, comPortParities()),
             notIn(QStringLiteral("Stopbits"), port.m_stopbits, comPortStopbits()),
             notIn(QStringLiteral("Flowcontrol"), port.m_flowcontrol, comPortFlowControls())});
    }
    case CS_ITEM_CUT_MODE:
        return notIn(QStringLiteral("CutMode"), settings.record<CItemCutModeSettings>()->m_cutMode,
                     {0, 1});
    default:
        // Flags and the printer's paper width: every value its record holds is one a page writes.
        return std::nullopt;
    }
}

} // namespace settingschecks
} // namespace ofdfnarm
