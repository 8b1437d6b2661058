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

// "\n* Статус денежного ящика: открыт *" or "... закрыт *".
QStringList cashDrawerStatusLines(const CCashDrawer &drawer);

// Proxy Type 1 SOCKS5, 2 none, 3 HTTP; "Неизвестный тип прокси" for any other value.
QString proxyTypeLine(int type);

} // namespace ofdfnarm
