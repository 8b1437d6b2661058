/*
 * Builds the text shown after settings are read or written, and names the numeric codes those
 * settings use. Read and write functions mostly differ in their header and share private helpers
 * for the body, so a change in a helper shows up in both. Proxy settings are the exception,
 * because reading hides the address of an unused proxy and writing does not. The texts are plain
 * literals that do not go through translation. Many begin with a line break to set off a block, so
 * one list element can print as more than one line.
 */
#include "answerlines_settings.h"

#include "ccashdrawer.h"
#include "ckktsettings.h"
#include "cnetworksettings.h"
#include "cprinterheadersettings.h"
#include "cprintersettings.h"
#include "cproxysettings.h"
#include "crs232settings.h"

namespace ofdfnarm {

namespace {

QStringList addressLines(const NetworkSettings &network)
{
    return {QStringLiteral("IP адрес: %1").arg(network.m_ip),
            QStringLiteral("маска подсети: %1").arg(network.m_mask),
            QStringLiteral("шлюз по умолчанию: %1").arg(network.m_gate),
            QStringLiteral("IP адрес DNS сервера 1: %1").arg(network.m_dns1),
            QStringLiteral("IP адрес DNS сервера 2: %1").arg(network.m_dns2)};
}

// Type 0 lists the static addresses, and type 1 names DHCP alone, even if the address fields are
// filled. Other types add nothing, which leaves just the operation header in the caller's list.
QStringList networkModeLines(const NetworkSettings &network)
{
    if (network.m_type == 0)
        return QStringList {QStringLiteral("\nСпособ настройки IP адреса: Статический")}
        + addressLines(network);
    if (network.m_type == 1)
        return {QStringLiteral("\nСпособ настройки IP адреса: DHCP")};
    return {};
}

// An empty user name means no credentials, so the password line is dropped with it. The proxy's
// own password is not read here; the caller's mask is printed in its place.
QStringList credentialLines(const ProxySettings &proxy, const QString &passwordMask)
{
    if (proxy.m_user.isEmpty())
        return {};
    return {QStringLiteral("Пользователь: %1").arg(proxy.m_user),
            QStringLiteral("Пароль: %1").arg(passwordMask)};
}

// Common body of the read and write answers; the paper width is a count of characters, not
// millimetres.
QStringList printerLines(const PrinterSettings &printer)
{
    return {
        QStringLiteral("Ширина бумаги: %1 символов").arg(printer.m_paperWidth),
        QStringLiteral("Плотная печать: %1")
            .arg(printer.m_compactPrint ? QStringLiteral("Включена") : QStringLiteral("Выключена")),
        QStringLiteral("Узкая лента: %1")
            .arg(printer.m_narrowWidth ? QStringLiteral("Да") : QStringLiteral("Нет"))};
}

} // namespace

// An unknown mode still yields a visible text, as in cutModeName and proxyTypeLine, whereas
// logLevelName and parityName return an empty string that callers can test for.
QString printModeName(int printMode)
{
    switch (printMode) {
    case 0:
        return QStringLiteral("по умолчанию");
    case 1:
        return QStringLiteral("сжато");
    case 2:
        return QStringLiteral("сжато 2");
    default:
        return QStringLiteral("UnknownPrintMode");
    }
}

QString cutModeName(int cutMode)
{
    switch (cutMode) {
    case 0:
        return QStringLiteral("перенос");
    case 1:
        return QStringLiteral("обрезка");
    default:
        return QStringLiteral("неизвестный режим");
    }
}

// With an unknown level the result is empty, so logLevelReadLines still prints its label but with
// nothing after the colon.
QString logLevelName(int logLevel)
{
    switch (logLevel) {
    case 0:
        return QStringLiteral("Максимально подробно (debug)");
    case 1:
        return QStringLiteral("По умолчанию (info)");
    case 2:
        return QStringLiteral("Ошибки и предупреждения (warning)");
    case 3:
        return QStringLiteral("Только ошибки (fatal)");
    case 4:
        return QStringLiteral("Только технологическая информация (tech)");
    default:
        return QString();
    }
}

// The codes are not contiguous: 1 has no case and falls to the empty default, so a list index
// cannot be passed here as a parity code.
QString parityName(int parity)
{
    switch (parity) {
    case 0:
        return QStringLiteral("None");
    case 2:
        return QStringLiteral("Even");
    case 3:
        return QStringLiteral("Odd");
    case 4:
        return QStringLiteral("Space");
    case 5:
        return QStringLiteral("Mark");
    default:
        return QString();
    }
}

// Takes finished text, so the caller converts numbers and codes first, for example with
// parityName. The labels are padded with spaces to put the equals signs in one column in a
// fixed-width font; a new label needs the same padding.
QStringList comPortLines(const QString &baudrate, const QString &databits, const QString &parity,
                         const QString &stopbits, const QString &flowControl)
{
    return {QStringLiteral("  Скорость           = %1").arg(baudrate),
            QStringLiteral("  Биты данных        = %1").arg(databits),
            QStringLiteral("  Чётность           = %1").arg(parity),
            QStringLiteral("  Стоповые биты      = %1").arg(stopbits),
            QStringLiteral("  Управление потоком = %1").arg(flowControl)};
}

QString proxyTypeLine(int type)
{
    switch (type) {
    case 1:
        return QStringLiteral("Тип прокси: SOCKS5");
    case 2:
        return QStringLiteral("Тип прокси: Без прокси");
    case 3:
        return QStringLiteral("Тип прокси: HTTP");
    default:
        return QStringLiteral("Неизвестный тип прокси");
    }
}

QStringList proxySettingsReadLines(const ProxySettings &proxy, const QString &passwordMask)
{
    QStringList lines {QStringLiteral("\n* Чтение параметров прокси успешно *"),
                       proxyTypeLine(proxy.m_type)};
    // Only a proxy in use has an address and credentials worth showing.
    if (proxy.m_type == 1 || proxy.m_type == 3) {
        // The credential lines are appended as a list, so an empty user name adds no lines at all,
        // and the block ends with the port.
        lines << QStringLiteral("Адрес: %1").arg(proxy.m_hostName)
              << QStringLiteral("Порт: %1").arg(proxy.m_port)
              << credentialLines(proxy, passwordMask);
    }
    return lines;
}

// Confirms what was set, so address and port appear for every type, including 2 (no proxy), where
// the read variant stops after the type line.
QStringList proxySettingsWriteLines(const ProxySettings &proxy, const QString &passwordMask)
{
    return QStringList {QStringLiteral("\n* Установка параметров прокси успешна *"),
                        proxyTypeLine(proxy.m_type),
                        QStringLiteral("Адрес: %1").arg(proxy.m_hostName),
                        QStringLiteral("Порт: %1").arg(proxy.m_port)}
    + credentialLines(proxy, passwordMask);
}

QStringList networkSettingsReadLines(const NetworkSettings &network)
{
    // The list type is spelled out because a bare braced list cannot be an operand of +.
    return QStringList {QStringLiteral(
               "\nЧтение параметров настройки IP адреса: операция выполнена успешно")}
    + networkModeLines(network);
}

QStringList networkSettingsWriteLines(const NetworkSettings &network)
{
    return QStringList {QStringLiteral(
               "\nУстановка параметров настройки IP адреса: операция выполнена успешно")}
    + networkModeLines(network);
}

QStringList printerSettingsReadLines(const PrinterSettings &printer)
{
    return QStringList {QStringLiteral("\n* Чтение параметров печати успешно *")}
    + printerLines(printer);
}

QStringList printerSettingsWriteLines(const PrinterSettings &printer)
{
    return QStringList {QStringLiteral("\n* Установка параметров печати успешна *")}
    + printerLines(printer);
}

// The cliche goes in whole after its label, so line breaks inside it stay within this single list
// element.
QStringList printerHeaderReadLines(const CPrinterHeader &header)
{
    return {QStringLiteral("\n* Чтение заголовка успешно *"),
            QStringLiteral("Клише:\n%1").arg(header.m_cliche)};
}

QStringList printerHeaderWriteLines(const CPrinterHeader &header)
{
    return {QStringLiteral("\n* Установка заголовка успешна *"),
            QStringLiteral("Клише:\n%1").arg(header.m_cliche)};
}

QStringList kktSettingsReadLines(const KKTSettings &kkt)
{
    return {QStringLiteral("\n* Чтение параметров ККТ успешно *"),
            QStringLiteral("Заводской номер ККТ: %1").arg(kkt.m_kktFactoryNumber)};
}

QStringList pppModeReadLines(const RS232Settings &rs232)
{
    return {QStringLiteral("\nЧтение режима PPP: операция выполнилась успешно"),
            rs232.m_rs232PPPSetup ? QStringLiteral("\nРежим PPP: PPP включено (TCP-IP)")
                                  : QStringLiteral("\nРежим PPP: PPP выключено (RS-232 raw)")};
}

// Reports the same m_rs232PPPSetup flag as the read variant, but under RS-232 wording, so the two
// texts have to be edited separately.
QStringList pppModeWriteLines(const RS232Settings &rs232)
{
    return {QStringLiteral("\nУстановка режима RS-232: операция выполнена успешно"),
            rs232.m_rs232PPPSetup ? QStringLiteral("\nРежим RS-232: PPP включено (TCP-IP)")
                                  : QStringLiteral("\nРежим RS-232: PPP выключено (raw)")};
}

QStringList logLevelReadLines(int logLevel)
{
    return {QStringLiteral(
                "\nПолучение текущих настроек протоколирования: операция выполнилась успешно"),
            QStringLiteral("\nУровень детализации: %1").arg(logLevelName(logLevel))};
}

QStringList cashDrawerStatusLines(const CCashDrawer &drawer)
{
    return {QStringLiteral("\n* Статус денежного ящика: %1 *")
                .arg(drawer.m_isOpen ? QStringLiteral("открыт") : QStringLiteral("закрыт"))};
}

} // namespace ofdfnarm
