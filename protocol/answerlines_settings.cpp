#include "answerlines_settings.h"

#include "ccashdrawer.h"
#include "ckktsettings.h"
#include "cnetworksettings.h"
#include "cprinterheadersettings.h"
#include "cprintersettings.h"
#include "cproxysettings.h"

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

QStringList networkModeLines(const NetworkSettings &network)
{
    if (network.m_type == 0)
        return QStringList {QStringLiteral("\nСпособ настройки IP адреса: Статический")}
        + addressLines(network);
    if (network.m_type == 1)
        return {QStringLiteral("\nСпособ настройки IP адреса: DHCP")};
    return {};
}

QStringList credentialLines(const ProxySettings &proxy, const QString &passwordMask)
{
    if (proxy.m_user.isEmpty())
        return {};
    return {QStringLiteral("Пользователь: %1").arg(proxy.m_user),
            QStringLiteral("Пароль: %1").arg(passwordMask)};
}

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
        lines << QStringLiteral("Адрес: %1").arg(proxy.m_hostName)
              << QStringLiteral("Порт: %1").arg(proxy.m_port)
              << credentialLines(proxy, passwordMask);
    }
    return lines;
}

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

QStringList cashDrawerStatusLines(const CCashDrawer &drawer)
{
    return {QStringLiteral("\n* Статус денежного ящика: %1 *")
                .arg(drawer.m_isOpen ? QStringLiteral("открыт") : QStringLiteral("закрыт"))};
}

} // namespace ofdfnarm
