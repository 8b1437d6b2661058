#pragma once

#include <QString>
#include <QStringList>

namespace ofdfnarm {

class CCashDrawer;
struct CCOMPortParams;
struct CPrinterHeader;
struct KKTSettings;
struct NetworkSettings;
struct PrinterSettings;
struct RS232Settings;
struct ProxySettings;

// The lines the settings pages show for a settings answer, the operation's header first.
// passwordMask stands in for a proxy password, which is never shown.
QStringList proxySettingsReadLines(const ProxySettings &proxy, const QString &passwordMask);
QStringList proxySettingsWriteLines(const ProxySettings &proxy, const QString &passwordMask);
QStringList networkSettingsReadLines(const NetworkSettings &network);
QStringList networkSettingsWriteLines(const NetworkSettings &network);
QStringList printerSettingsReadLines(const PrinterSettings &printer);
QStringList printerSettingsWriteLines(const PrinterSettings &printer);
QStringList printerHeaderReadLines(const CPrinterHeader &header);
QStringList printerHeaderWriteLines(const CPrinterHeader &header);
QStringList kktSettingsReadLines(const KKTSettings &kkt);
QStringList pppModeReadLines(const RS232Settings &rs232);
QStringList pppModeWriteLines(const RS232Settings &rs232);
QStringList logLevelReadLines(int logLevel);

// "\n* Статус денежного ящика: открыт *" or "... закрыт *".
QStringList cashDrawerStatusLines(const CCashDrawer &drawer);

// Display names of settings values; unknown values get the names the pages show for them.
QString printModeName(int printMode); // 0 "по умолчанию", 1 "сжато", 2 "сжато 2"
QString cutModeName(int cutMode); // 0 "перенос", 1 "обрезка"
QString logLevelName(int logLevel); // 0 debug to 4 tech; empty for any other value
QString parityName(int parity); // 0 None, 2 Even, 3 Odd, 4 Space, 5 Mark; empty otherwise

// The five aligned lines of the COM port parameters, each value as shown.
QStringList comPortLines(const QString &baudrate, const QString &databits, const QString &parity,
                         const QString &stopbits, const QString &flowControl);

// Proxy Type 1 SOCKS5, 2 none, 3 HTTP; "Неизвестный тип прокси" for any other value.
QString proxyTypeLine(int type);

} // namespace ofdfnarm
