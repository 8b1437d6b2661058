// Settings tab, cash drawer and customer display.
#include "quorvanwindow.h"
#include "ui_quorvanwindow.h"

#include "answerlines_settings.h"
#include "ccashdrawer.h"
#include "ceditadditionaltextdialog.h"
#include "commandcodes.h"
#include "csettings.h"
#include "passwordmask.h"
#include "protocolerror.h"
#include "requestbuilders.h"
#include "rs232flowcontrol.h"
#include "zebarmresponse.h"

#include <exception>
#include <iterator>

using namespace ofdfnarm;

namespace {

// Proxy type code table: combo index <-> Type.
constexpr int kProxyTypeByIndex[] = {2, 3, 1};

int proxyIndexByType(int type)
{
    for (int index = 0; index < int(std::size(kProxyTypeByIndex)); ++index) {
        if (kProxyTypeByIndex[index] == type)
            return index;
    }
    return -1;
}

} // namespace

void QuorvanWindow::setupSettingsPages()
{
    connect(m_ui->NetworkGetB, &QPushButton::clicked, this, &QuorvanWindow::getNetSettings);
    connect(m_ui->NetworkSetB, &QPushButton::clicked, this, &QuorvanWindow::setNetSettings);
    connect(m_ui->NetworkTypeCB, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &QuorvanWindow::setEnabledParams);
    connect(m_ui->ProxyGetB, &QPushButton::clicked, this, &QuorvanWindow::getproxy);
    connect(m_ui->ProxySetB, &QPushButton::clicked, this, &QuorvanWindow::setproxy);
    connect(m_ui->ProxyAuthUseCB, &QCheckBox::stateChanged, this,
            &QuorvanWindow::proxyAuthActivate);
    connect(m_ui->PrinterGetB, &QPushButton::clicked, this, &QuorvanWindow::getprintersettings);
    connect(m_ui->PrinterSetB, &QPushButton::clicked, this, &QuorvanWindow::setprintersettings);
    connect(m_ui->HeaderGetPB, &QPushButton::clicked, this, &QuorvanWindow::getPrinterHeader);
    connect(m_ui->HeaderSetPB, &QPushButton::clicked, this, &QuorvanWindow::setPrinterHeader);
    connect(m_ui->CDGetB, &QPushButton::clicked, this, &QuorvanWindow::getCDsettings);
    connect(m_ui->CDSetB, &QPushButton::clicked, this, &QuorvanWindow::setCDsettings);
    connect(m_ui->CashDrawerOpenB, &QPushButton::clicked, this, &QuorvanWindow::cashdraweropen);
    connect(m_ui->CashDrawerStatusB, &QPushButton::clicked, this, &QuorvanWindow::cashdrawerstatus);
    connect(m_ui->CustomerDisplayRunB, &QPushButton::clicked, this,
            &QuorvanWindow::customerdisplay);
    connect(m_ui->pushButton_PrintMode_Get, &QPushButton::clicked, this,
            &QuorvanWindow::slot_PrintModeGet_sendRequestToKKT);
    connect(m_ui->pushButton_PrintMode_Set, &QPushButton::clicked, this,
            &QuorvanWindow::slot_PrintModeSet_sendRequestToKKT);
    connect(m_ui->RS232GetPB, &QPushButton::clicked, this, &QuorvanWindow::rs232_PPPmodeGet);
    connect(m_ui->RS232SetPB, &QPushButton::clicked, this, &QuorvanWindow::rs232_PPPmodeSet);
    connect(m_ui->rs232_POStoKKT_ParamsGet_pushButton, &QPushButton::clicked, this,
            &QuorvanWindow::getCOMPortSettings);
    connect(m_ui->rs232_POStoKKT_ParamsSet_pushButton, &QPushButton::clicked, this,
            &QuorvanWindow::setCOMPortSettings);
    connect(m_ui->LogLevelGetPB, &QPushButton::clicked, this, &QuorvanWindow::getLogLevelSettings);
    connect(m_ui->LogLevelSetPB, &QPushButton::clicked, this, &QuorvanWindow::setLogLevelSettings);
}

bool QuorvanWindow::dispatchSettingsPages(const ZebArmResponse &response, const QString &resultText)
{
    const quint8 result = resultCode(response);
    const QString &body = response.m_responseData;
    switch (response.m_command.toInt()) {
    case EXTCMD_POS_GET_SETTINGS_RESPONSE:
        processKKTResponse_GetSettings(result, resultText, body);
        return true;
    case EXTCMD_POS_SET_SETTINGS_RESPONSE:
        setSettings(result, resultText, body);
        return true;
    case EXTCMD_POS_CUSTOMERDISPLAY_TEXT_RESPONSE:
        CustomerDisplayResponse(result, resultText, body);
        return true;
    case EXTCMD_POS_CASH_DRAWER_STATUS_RESPONSE:
        processKKTResponse_CashDrawerStatus(result, resultText, body);
        return true;
    default:
        return false;
    }
}

bool QuorvanWindow::sendSettingsRequest(PageRequest request, const CSettings &settings)
{
    request.body = settings.toByteArray();
    m_outstandingSettingsKind = settings.m_Cs;
    return sendPageRequest(request);
}

bool QuorvanWindow::showSettingsResponse(QPlainTextEdit *resultArea, bool write, quint8 result,
                                         const QString &resultText, const BodyLines &lines)
{
    PageResponse page;
    page.resultArea = resultArea;
    page.errorHeader
        = write ? tr("\n* Ошибка установки параметров *") : tr("\n* Ошибка чтения параметров *");
    page.endLine = false;
    // Both handlers log the body before they look at the result.
    page.dataLog = PageResponse::DataLog::Never;
    return showPageResponse(page, result, resultText, QString(), lines);
}

// Network page.

void QuorvanWindow::getNetSettings()
{
    const QString progress = tr("Чтение параметров настройки IP адреса: операция выполняется...");
    startPageRequest(m_ui->NetworkResultTE, progress);
    sendSettingsRequest({m_ui->NetworkResultTE,
                         progress,
                         QStringLiteral("getnetsettings"),
                         EXTCMD_POS_GET_SETTINGS,
                         {},
                         tr("Чтение параметров настройки IP адреса: %1")},
                        CSettings(CS_NETWORK));
}

void QuorvanWindow::setNetSettings()
{
    QPlainTextEdit *out = m_ui->NetworkResultTE;
    const QString progress
        = tr("Установка параметров настройки IP адреса: операция выполняется...");
    startPageRequest(out, progress);

    CSettings settings(CS_NETWORK);
    CNetworkSettings &network = *settings.record<CNetworkSettings>();
    const int index = m_ui->NetworkTypeCB->currentIndex();
    if (index == 0) {
        network.m_type = 1;
    } else if (index == 1) {
        network.m_type = 0;
        const auto valid
            = [this](const QLineEdit *edit) { return m_ipAddressPattern.exactMatch(edit->text()); };
        const struct
        {
            const QLineEdit *edit;
            QString line;
        } required[] = {
            {m_ui->NetworkIPLE, tr("Некорректно заполнено поле 'IP адрес'")},
            {m_ui->NetworkMaskLE, tr("Некорректно заполнено поле 'Маска подсети'")},
            {m_ui->NetworkGateLE, tr("Некорректно заполнено поле 'Основной шлюз'")},
            {m_ui->NetworkDNS1LE, tr("Некорректно заполнено поле 'DNS 1'")},
        };
        bool refused = false;
        for (const auto &field : required) {
            if (!valid(field.edit)) {
                appendLine(out, field.line);
                refused = true;
            }
        }
        if (!m_ui->NetworkDNS2LE->text().isEmpty() && !valid(m_ui->NetworkDNS2LE)) {
            appendLine(out, tr("Некорректно заполнено поле 'DNS 2'"));
            refused = true;
        }
        if (refused)
            return;
    } else {
        appendLine(out, tr("Неизвестный способ настройки IP адреса"));
        return;
    }
    network.m_ip = m_ui->NetworkIPLE->text();
    network.m_mask = m_ui->NetworkMaskLE->text();
    network.m_gate = m_ui->NetworkGateLE->text();
    network.m_dns1 = m_ui->NetworkDNS1LE->text();
    network.m_dns2 = m_ui->NetworkDNS2LE->text();
    sendSettingsRequest({out,
                         progress,
                         QStringLiteral("setnetsettings"),
                         EXTCMD_POS_SET_SETTINGS,
                         {},
                         tr("Установка параметров настройки IP адреса: %1")},
                        settings);
}

void QuorvanWindow::setEnabledParams(int index)
{
    const bool enabled = index == 1;
    for (QLineEdit *edit : {m_ui->NetworkIPLE, m_ui->NetworkMaskLE, m_ui->NetworkGateLE,
                            m_ui->NetworkDNS1LE, m_ui->NetworkDNS2LE}) {
        edit->setEnabled(enabled);
        if (!enabled)
            edit->clear();
    }
}

// Proxy page.

void QuorvanWindow::getproxy()
{
    const QString progress = tr("Получение параметров прокси...");
    startPageRequest(m_ui->ProxyResultTE, progress);
    sendSettingsRequest(
        {m_ui->ProxyResultTE, progress, QStringLiteral("getproxy"), EXTCMD_POS_GET_SETTINGS},
        CSettings(CS_PROXY));
}

bool QuorvanWindow::fillProxyRecord(CProxySettings &proxy)
{
    const int index = m_ui->ProxyTypeCB->currentIndex();
    if (index < 0 || index >= int(std::size(kProxyTypeByIndex))) {
        proxy.m_type = 2;
        appendLine(m_ui->ProxyResultTE, tr("Неизвестный тип прокси"));
        return false;
    }
    proxy.m_type = kProxyTypeByIndex[index];
    if (proxy.m_type == 2)
        return true;

    // A port outside 1 to 65535 would reach the register cut to 16 bits.
    bool ok = false;
    const uint port = m_ui->ProxyPortLE->text().toUInt(&ok, 10);
    if (!ok || port < 1 || port > 65535) {
        appendLine(m_ui->ProxyResultTE, tr("Некорректно заполнено поле 'Порт'"));
        return false;
    }
    proxy.m_hostName = m_ui->ProxyAddressLE->text();
    proxy.m_port = quint16(port);
    if (m_ui->ProxyAuthUseCB->isChecked()) {
        proxy.m_user = m_ui->ProxyUserLE->text();
        proxy.m_password = m_ui->ProxyPasswordLE->text();
    }
    return true;
}

void QuorvanWindow::setproxy()
{
    const QString progress = tr("Отправка параметров прокси...");
    startPageRequest(m_ui->ProxyResultTE, progress);
    CSettings settings(CS_PROXY);
    if (!fillProxyRecord(*settings.record<CProxySettings>()))
        return;
    sendSettingsRequest(
        {m_ui->ProxyResultTE, progress, QStringLiteral("setproxy"), EXTCMD_POS_SET_SETTINGS},
        settings);
}

void QuorvanWindow::proxyAuthActivate(int state)
{
    const bool enabled = state == Qt::Checked;
    m_ui->ProxyUserLE->setEnabled(enabled);
    m_ui->ProxyPasswordLE->setEnabled(enabled);
}

// Printer page.

void QuorvanWindow::getprintersettings()
{
    const QString progress = tr("Получение параметров печати...");
    startPageRequest(m_ui->PrinterResultTE, progress);
    sendSettingsRequest({m_ui->PrinterResultTE, progress, QStringLiteral("getprintersettings"),
                         EXTCMD_POS_GET_SETTINGS},
                        CSettings(CS_PRINTER));
}

void QuorvanWindow::setprintersettings()
{
    const QString progress = tr("Отправка параметров печати...");
    startPageRequest(m_ui->PrinterResultTE, progress);
    CSettings settings(CS_PRINTER);
    CPrinterSettings &printer = *settings.record<CPrinterSettings>();
    printer.m_paperWidth = quint8(m_ui->PrinterPaperWLE->text().toInt() & 0xff);
    printer.m_compactPrint = m_ui->PrinterCompactCB->isChecked();
    printer.m_narrowWidth = m_ui->PrinterNarrowCB->isChecked();
    sendSettingsRequest({m_ui->PrinterResultTE, progress, QStringLiteral("setprintersettings"),
                         EXTCMD_POS_SET_SETTINGS},
                        settings);
}

// Receipt header page.

void QuorvanWindow::getPrinterHeader()
{
    const QString progress = tr("Получение текущего заголовка...");
    startPageRequest(m_ui->HeaderResultTE, progress);
    sendSettingsRequest({m_ui->HeaderResultTE, progress, QStringLiteral("getprinterheader"),
                         EXTCMD_POS_GET_SETTINGS},
                        CSettings(CS_PRINTER_HEADER));
}

void QuorvanWindow::setPrinterHeader()
{
    const QString progress = tr("Программирование заголовка...");
    startPageRequest(m_ui->HeaderResultTE, progress);
    QStringList lines;
    for (const QLineEdit *edit : {m_ui->HeaderString1LE, m_ui->HeaderString2LE,
                                  m_ui->HeaderString3LE, m_ui->HeaderString4LE}) {
        if (!edit->text().isEmpty())
            lines << edit->text();
    }
    CSettings settings(CS_PRINTER_HEADER);
    settings.record<CPrinterHeaderSettings>()->m_cliche = lines.join(QLatin1Char('\n'));
    sendSettingsRequest({m_ui->HeaderResultTE, progress, QStringLiteral("setprinterheader"),
                         EXTCMD_POS_SET_SETTINGS},
                        settings);
}

// Customer display settings page.

void QuorvanWindow::getCDsettings()
{
    const QString progress = tr("Получение параметров дисплея покупателя...");
    startPageRequest(m_ui->CDResultTE, progress);
    sendSettingsRequest(
        {m_ui->CDResultTE, progress, QStringLiteral("getCDsettings"), EXTCMD_POS_GET_SETTINGS},
        CSettings(CS_CD));
}

void QuorvanWindow::setCDsettings()
{
    const QString progress = tr("Установка параметров дисплея покупателя...");
    startPageRequest(m_ui->CDResultTE, progress);
    // A type read that no item shows leaves the combo empty; -1 is no display type.
    if (m_ui->CDTypeCB->currentIndex() < 0) {
        appendLine(m_ui->CDResultTE, tr("Некорректно заполнено поле 'Тип дисплея покупателя'"));
        return;
    }
    CSettings settings(CS_CD);
    CCDSettings &display = *settings.record<CCDSettings>();
    display.m_useCD = m_ui->CDSettingsUseCB->isChecked();
    display.m_cdType = m_ui->CDTypeCB->currentIndex();
    sendSettingsRequest(
        {m_ui->CDResultTE, progress, QStringLiteral("setCDsettings"), EXTCMD_POS_SET_SETTINGS},
        settings);
}

// Cash drawer and customer display pages.

void QuorvanWindow::cashdraweropen()
{
    runPageRequest({m_ui->CashDrawerResult, tr("Открытие денежного ящика..."),
                    QStringLiteral("cashdraweropen"), EXTCMD_POS_OPEN_CASH_DRAWER});
}

void QuorvanWindow::cashdrawerstatus()
{
    runPageRequest({m_ui->CashDrawerResult, tr("Получение статуса денежного ящика..."),
                    QStringLiteral("cashdrawerstatus"), EXTCMD_POS_CASH_DRAWER_STATUS});
}

void QuorvanWindow::customerdisplay()
{
    runPageRequest({m_ui->CustomerDisplayResultTE, tr("Вывод текста на дисплей покупателя..."),
                    QStringLiteral("customerdisplay"), EXTCMD_POS_CUSTOMERDISPLAY_TEXT,
                    customerDisplayBody(m_customerDisplayDialog.text())});
}

void QuorvanWindow::processKKTResponse_CashDrawerStatus(quint8 result, const QString &resultText,
                                                        const QString &body)
{
    PageResponse page;
    page.resultArea = m_ui->CashDrawerResult;
    page.errorHeader = tr("\n* Ошибка получения статуса денежного ящика *");
    page.endLine = false;
    page.dataLog = PageResponse::DataLog::Never;
    showPageResponse(page, result, resultText, body, [this](const QString &data) {
        m_log.info(QStringLiteral("[cashdrawerstatus] >> respdata: %1").arg(data));
        CCashDrawer drawer;
        drawer.fromString(data);
        return cashDrawerStatusLines(drawer);
    });
}

void QuorvanWindow::CustomerDisplayResponse(quint8 result, const QString &resultText,
                                            const QString &body)
{
    showPageResponse({m_ui->CustomerDisplayResultTE,
                      tr("\n* Ошибка вывода текста на дисплей покупателя *"),
                      QStringLiteral("CustomerDisplayResponse"), QStringLiteral("SO"),
                      tr("\n* Вывода текста на дисплей покупателя произведен успешно *"), false},
                     result, resultText, body, [](const QString &) { return QStringList(); });
}

// The settings answers. An error answer carries no settings record: its page is the one of
// the outstanding settings request.

void QuorvanWindow::processKKTResponse_GetSettings(quint8 result, const QString &resultText,
                                                   const QString &body)
{
    m_log.info(QStringLiteral("[processKKTResponse_GetSettings] >> "
                              "processKKTResponse_GetSettings data: %1")
                   .arg(maskPasswords(body)));
    CSettings settings;
    if (result == 0)
        settings.fromString(body);
    const int kind = result == 0 ? settings.m_Cs : m_outstandingSettingsKind;
    const auto show = [&](QPlainTextEdit *area, const std::function<QStringList()> &lines) {
        return showSettingsResponse(area, false, result, resultText,
                                    [&lines](const QString &) { return lines(); });
    };

    switch (kind) {
    case CS_PROXY: {
        const CProxySettings &proxy = *settings.record<CProxySettings>();
        if (!show(m_ui->ProxyResultTE,
                  [&] { return proxySettingsReadLines(proxy, kPasswordMask); }))
            break;
        m_ui->ProxyTypeCB->setCurrentIndex(0);
        m_ui->ProxyAddressLE->clear();
        m_ui->ProxyPortLE->clear();
        m_ui->ProxyAuthUseCB->setChecked(false);
        m_ui->ProxyUserLE->clear();
        m_ui->ProxyPasswordLE->clear();
        const int index = proxyIndexByType(proxy.m_type);
        if (index <= 0)
            break;
        m_ui->ProxyTypeCB->setCurrentIndex(index);
        m_ui->ProxyAddressLE->setText(proxy.m_hostName);
        m_ui->ProxyPortLE->setText(QString::number(proxy.m_port));
        if (!proxy.m_user.isEmpty()) {
            m_ui->ProxyAuthUseCB->setChecked(true);
            m_ui->ProxyUserLE->setText(proxy.m_user);
            m_ui->ProxyPasswordLE->setText(proxy.m_password);
        }
        break;
    }
    case CS_NETWORK: {
        const CNetworkSettings &network = *settings.record<CNetworkSettings>();
        if (!show(m_ui->NetworkResultTE, [&] { return networkSettingsReadLines(network); }))
            break;
        if (network.m_type == 1) {
            m_ui->NetworkTypeCB->setCurrentIndex(0);
            setEnabledParams(0);
        } else if (network.m_type == 0) {
            m_ui->NetworkTypeCB->setCurrentIndex(1);
            m_ui->NetworkIPLE->setText(network.m_ip);
            m_ui->NetworkMaskLE->setText(network.m_mask);
            m_ui->NetworkGateLE->setText(network.m_gate);
            m_ui->NetworkDNS1LE->setText(network.m_dns1);
            m_ui->NetworkDNS2LE->setText(network.m_dns2);
        }
        break;
    }
    case CS_PRINTER: {
        const CPrinterSettings &printer = *settings.record<CPrinterSettings>();
        if (!show(m_ui->PrinterResultTE, [&] { return printerSettingsReadLines(printer); }))
            break;
        m_ui->PrinterPaperWLE->setText(QString::number(printer.m_paperWidth));
        m_ui->PrinterCompactCB->setChecked(printer.m_compactPrint);
        m_ui->PrinterNarrowCB->setChecked(printer.m_narrowWidth);
        break;
    }
    case CS_KKT:
        show(m_ui->KKTSettingsResultTE,
             [&] { return kktSettingsReadLines(*settings.record<CKKTSettings>()); });
        break;
    case CS_CD: {
        const CCDSettings &display = *settings.record<CCDSettings>();
        if (!show(m_ui->CDResultTE, [this] {
                return QStringList {tr("\n* Чтение параметров дисплея покупателя успешно *")};
            }))
            break;
        m_ui->CDSettingsUseCB->setChecked(display.m_useCD);
        m_ui->CDTypeCB->setCurrentIndex(display.m_cdType);
        break;
    }
    case CS_PRINTER_HEADER:
        show(m_ui->HeaderResultTE,
             [&] { return printerHeaderReadLines(*settings.record<CPrinterHeaderSettings>()); });
        break;
    case CS_RS232: {
        const CRS232Settings &rs232 = *settings.record<CRS232Settings>();
        if (!show(m_ui->RS232ResultTE, [&] { return pppModeReadLines(rs232); }))
            break;
        (rs232.m_rs232PPPSetup ? m_ui->RS232PPPOnRB : m_ui->RS232PPPOffRB)->setChecked(true);
        break;
    }
    case CS_COMPORT:
        showCOMPortSettings(result, resultText, *settings.record<CCOMPortSettings>());
        break;
    case CS_LOGLEVEL: {
        const int level = settings.record<CLogLevelSettings>()->m_logLevel;
        if (show(m_ui->LogLevelResultTE, [level] { return logLevelReadLines(level); }))
            m_ui->LogLevelCB->setCurrentIndex(level);
        break;
    }
    // The print design chain: every answer, an error too, leads to the next step.
    case CS_PRINTDESIGN:
        PrintModeGet_processResponse(result, resultText, body);
        ItemFreeStringGet_sendRequestToKKT();
        break;
    case CS_ITEM_FREE_STRING:
        ItemFreeStringGet_processResponse(result, resultText, body);
        ItemCutModeGet_sendRequestToKKT();
        break;
    case CS_ITEM_CUT_MODE:
        ItemCutModeGet_processResponse(result, resultText, body);
        m_ui->pushButton_PrintMode_Set->setEnabled(true);
        break;
    default:
        appendLine(m_ui->ProxyResultTE, tr("\n* Чтения данного параметра не поддерживается *"));
        break;
    }
}

void QuorvanWindow::setSettings(quint8 result, const QString &resultText, const QString &body)
{
    m_log.info(QStringLiteral("[setSettings] >> setSettings data: %1").arg(maskPasswords(body)));
    CSettings settings;
    if (result == 0)
        settings.fromString(body);
    const int kind = result == 0 ? settings.m_Cs : m_outstandingSettingsKind;
    const auto show = [&](QPlainTextEdit *area, const std::function<QStringList()> &lines) {
        return showSettingsResponse(area, true, result, resultText,
                                    [&lines](const QString &) { return lines(); });
    };

    switch (kind) {
    case CS_PROXY:
        show(m_ui->ProxyResultTE, [&] {
            return proxySettingsWriteLines(*settings.record<CProxySettings>(), kPasswordMask);
        });
        break;
    case CS_NETWORK:
        show(m_ui->NetworkResultTE,
             [&] { return networkSettingsWriteLines(*settings.record<CNetworkSettings>()); });
        break;
    case CS_PRINTER:
        show(m_ui->PrinterResultTE,
             [&] { return printerSettingsWriteLines(*settings.record<CPrinterSettings>()); });
        break;
    case CS_CD:
        show(m_ui->CDResultTE, [this] {
            return QStringList {tr("\n* Установка параметров дисплея покупателя успешна *")};
        });
        break;
    case CS_PRINTER_HEADER:
        show(m_ui->HeaderResultTE,
             [&] { return printerHeaderWriteLines(*settings.record<CPrinterHeaderSettings>()); });
        break;
    case CS_RS232: {
        const CRS232Settings &rs232 = *settings.record<CRS232Settings>();
        if (show(m_ui->RS232ResultTE, [&] { return pppModeWriteLines(rs232); }))
            (rs232.m_rs232PPPSetup ? m_ui->RS232PPPOnRB : m_ui->RS232PPPOffRB)->setChecked(true);
        break;
    }
    case CS_COMPORT:
        show(m_ui->COMPortResultTE, [this] {
            return QStringList {
                tr("\nПараметры COM порта (ККТ<=>POS) - установка: операция выполнилась успешно")};
        });
        break;
    case CS_LOGLEVEL:
        show(m_ui->LogLevelResultTE, [&] {
            m_ui->LogLevelCB->setCurrentIndex(settings.record<CLogLevelSettings>()->m_logLevel);
            return QStringList {
                tr("\nУстановка настроек протоколирования: операция выполнилась успешно"),
                tr("\nУровень детализации: %1").arg(m_ui->LogLevelCB->currentText())};
        });
        break;
    case CS_PRINTDESIGN:
        PrintModeSet_processResponse(result, resultText, body);
        ItemFreeStringSet_sendRequestToKKT();
        break;
    case CS_ITEM_FREE_STRING:
        ItemFreeStringSet_processResponse(result, resultText, body);
        ItemCutModeSet_sendRequestToKKT();
        break;
    case CS_ITEM_CUT_MODE:
        ItemCutModeSet_processResponse(result, resultText, body);
        break;
    default:
        appendLine(m_ui->ProxyResultTE, tr("\n* Чтения данного параметра не поддерживается *"));
        break;
    }
}
