// Settings tab, cash drawer and customer display.
#include "quorvanwindow.h"
#include "ui_nonfiscaltab.h"
#include "ui_quorvanwindow.h"
#include "ui_settingsoptab.h"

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

#include <QRegExpValidator>

#include <exception>
#include <iterator>

using namespace ofdfnarm;

namespace {

// Proxy type code table: combo index <-> Type.
constexpr int kProxyTypeByIndex[] = {2, 3, 1};

// Walks kProxyTypeByIndex from the front and gives the position of the first entry equal to type,
// which is the inverse of the table lookup in fillProxyRecord. Type 2 gives 0, type 3 gives 1 and
// type 1 gives 2. A value that is not in the table, such as 7, gives -1, so a caller has to test
// the result before using it as a combo index. The table order must match the item order of
// ProxyTypeCB, since both directions depend on it.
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
    connect(settingsForm()->NetworkGetB, &QPushButton::clicked, this,
            &QuorvanWindow::getNetSettings);
    connect(settingsForm()->NetworkSetB, &QPushButton::clicked, this,
            &QuorvanWindow::setNetSettings);
    connect(settingsForm()->NetworkTypeCB, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &QuorvanWindow::setEnabledParams);
    connect(settingsForm()->ProxyGetB, &QPushButton::clicked, this, &QuorvanWindow::getproxy);
    connect(settingsForm()->ProxySetB, &QPushButton::clicked, this, &QuorvanWindow::setproxy);
    connect(settingsForm()->ProxyAuthUseCB, &QCheckBox::stateChanged, this,
            &QuorvanWindow::proxyAuthActivate);
    connect(settingsForm()->PrinterGetB, &QPushButton::clicked, this,
            &QuorvanWindow::getprintersettings);
    connect(settingsForm()->PrinterSetB, &QPushButton::clicked, this,
            &QuorvanWindow::setprintersettings);
    connect(settingsForm()->HeaderGetPB, &QPushButton::clicked, this,
            &QuorvanWindow::getPrinterHeader);
    connect(settingsForm()->HeaderSetPB, &QPushButton::clicked, this,
            &QuorvanWindow::setPrinterHeader);
    connect(settingsForm()->CDGetB, &QPushButton::clicked, this, &QuorvanWindow::getCDsettings);
    connect(settingsForm()->CDSetB, &QPushButton::clicked, this, &QuorvanWindow::setCDsettings);
    connect(settingsForm()->pushButton_PrintMode_Get, &QPushButton::clicked, this,
            &QuorvanWindow::slot_PrintModeGet_sendRequestToKKT);
    connect(settingsForm()->pushButton_PrintMode_Set, &QPushButton::clicked, this,
            &QuorvanWindow::slot_PrintModeSet_sendRequestToKKT);
    connect(settingsForm()->RS232GetPB, &QPushButton::clicked, this,
            &QuorvanWindow::rs232_PPPmodeGet);
    connect(settingsForm()->RS232SetPB, &QPushButton::clicked, this,
            &QuorvanWindow::rs232_PPPmodeSet);
    connect(settingsForm()->rs232_POStoKKT_ParamsGet_pushButton, &QPushButton::clicked, this,
            &QuorvanWindow::getCOMPortSettings);
    connect(settingsForm()->rs232_POStoKKT_ParamsSet_pushButton, &QPushButton::clicked, this,
            &QuorvanWindow::setCOMPortSettings);
    connect(settingsForm()->LogLevelGetPB, &QPushButton::clicked, this,
            &QuorvanWindow::getLogLevelSettings);
    connect(settingsForm()->LogLevelSetPB, &QPushButton::clicked, this,
            &QuorvanWindow::setLogLevelSettings);
    connect(settingsForm()->kktGetSettingsFactoryNum_pushButton, &QPushButton::clicked, this,
            &QuorvanWindow::slot_kktGetSettingsFactoryNum);

    for (QLineEdit *edit : {settingsForm()->ProxyUserLE, settingsForm()->ProxyPasswordLE})
        edit->setEnabled(false);
    const QList<QLineEdit *> addressEdits = {
        settingsForm()->NetworkIPLE, settingsForm()->NetworkMaskLE, settingsForm()->NetworkGateLE,
        settingsForm()->NetworkDNS1LE, settingsForm()->NetworkDNS2LE};
    auto *addressValidator = new QRegExpValidator(m_ipAddressPattern, this);
    for (QLineEdit *edit : addressEdits) {
        edit->setEnabled(false);
        edit->setValidator(addressValidator);
    }
    settingsForm()->LogLevelCB->setCurrentIndex(1);
}

// Routes an answer to its handler by command code. True means that the command belongs to these
// pages and was handled, even when the result code reports an error, because the handlers display
// errors themselves. False leaves the answer to the caller. Settings reads and writes each share
// one command code for many pages, so the page is picked later, from the settings kind.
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

// Common exit for the settings requests. The request comes by value, so the body can be filled in
// here and callers leave it empty in their braces. The kind is noted before sending because an
// error answer names no kind, and the handlers then fall back on m_outstandingSettingsKind to find
// the page. The member holds one value, that of the latest settings request, so a request sent by
// another route would leave an older kind in it.
bool QuorvanWindow::sendSettingsRequest(PageRequest request, const CSettings &settings)
{
    request.body = settings.toByteArray();
    m_outstandingSettingsKind = settings.m_Cs;
    return sendPageRequest(request);
}

// Shared display step for read and write answers; write chooses between the two error headers. The
// body is passed on as an empty string because the line builders given by both handlers ignore
// their argument and work from the already parsed CSettings. The handlers use the returned bool to
// decide whether the widgets may be filled from the record.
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
    startPageRequest(settingsForm()->NetworkResultTE, progress);
    sendSettingsRequest({settingsForm()->NetworkResultTE,
                         progress,
                         QStringLiteral("getnetsettings"),
                         EXTCMD_POS_GET_SETTINGS,
                         {},
                         tr("Чтение параметров настройки IP адреса: %1")},
                        CSettings(CS_NETWORK));
}

void QuorvanWindow::setNetSettings()
{
    QPlainTextEdit *out = settingsForm()->NetworkResultTE;
    const QString progress
        = tr("Установка параметров настройки IP адреса: операция выполняется...");
    startPageRequest(out, progress);

    CSettings settings(CS_NETWORK);
    CNetworkSettings &network = *settings.record<CNetworkSettings>();
    const int index = settingsForm()->NetworkTypeCB->currentIndex();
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
            {settingsForm()->NetworkIPLE, tr("Некорректно заполнено поле 'IP адрес'")},
            {settingsForm()->NetworkMaskLE, tr("Некорректно заполнено поле 'Маска подсети'")},
            {settingsForm()->NetworkGateLE, tr("Некорректно заполнено поле 'Основной шлюз'")},
            {settingsForm()->NetworkDNS1LE, tr("Некорректно заполнено поле 'DNS 1'")},
        };
        bool refused = false;
        for (const auto &field : required) {
            if (!valid(field.edit)) {
                appendLine(out, field.line);
                refused = true;
            }
        }
        if (!settingsForm()->NetworkDNS2LE->text().isEmpty()
            && !valid(settingsForm()->NetworkDNS2LE)) {
            appendLine(out, tr("Некорректно заполнено поле 'DNS 2'"));
            refused = true;
        }
        if (refused)
            return;
    } else {
        appendLine(out, tr("Неизвестный способ настройки IP адреса"));
        return;
    }
    network.m_ip = settingsForm()->NetworkIPLE->text();
    network.m_mask = settingsForm()->NetworkMaskLE->text();
    network.m_gate = settingsForm()->NetworkGateLE->text();
    network.m_dns1 = settingsForm()->NetworkDNS1LE->text();
    network.m_dns2 = settingsForm()->NetworkDNS2LE->text();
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
    for (QLineEdit *edit :
         {settingsForm()->NetworkIPLE, settingsForm()->NetworkMaskLE, settingsForm()->NetworkGateLE,
          settingsForm()->NetworkDNS1LE, settingsForm()->NetworkDNS2LE}) {
        edit->setEnabled(enabled);
        if (!enabled)
            edit->clear();
    }
}

// Proxy page.

void QuorvanWindow::getproxy()
{
    const QString progress = tr("Получение параметров прокси...");
    startPageRequest(settingsForm()->ProxyResultTE, progress);
    sendSettingsRequest({settingsForm()->ProxyResultTE, progress, QStringLiteral("getproxy"),
                         EXTCMD_POS_GET_SETTINGS},
                        CSettings(CS_PROXY));
}

bool QuorvanWindow::fillProxyRecord(CProxySettings &proxy)
{
    const int index = settingsForm()->ProxyTypeCB->currentIndex();
    if (index < 0 || index >= int(std::size(kProxyTypeByIndex))) {
        proxy.m_type = 2;
        appendLine(settingsForm()->ProxyResultTE, tr("Неизвестный тип прокси"));
        return false;
    }
    proxy.m_type = kProxyTypeByIndex[index];
    if (proxy.m_type == 2)
        return true;

    // A port outside 1 to 65535 would reach the register cut to 16 bits.
    bool ok = false;
    const uint port = settingsForm()->ProxyPortLE->text().toUInt(&ok, 10);
    if (!ok || port < 1 || port > 65535) {
        appendLine(settingsForm()->ProxyResultTE, tr("Некорректно заполнено поле 'Порт'"));
        return false;
    }
    proxy.m_hostName = settingsForm()->ProxyAddressLE->text();
    proxy.m_port = quint16(port);
    if (settingsForm()->ProxyAuthUseCB->isChecked()) {
        proxy.m_user = settingsForm()->ProxyUserLE->text();
        proxy.m_password = settingsForm()->ProxyPasswordLE->text();
    }
    return true;
}

void QuorvanWindow::setproxy()
{
    const QString progress = tr("Отправка параметров прокси...");
    startPageRequest(settingsForm()->ProxyResultTE, progress);
    CSettings settings(CS_PROXY);
    if (!fillProxyRecord(*settings.record<CProxySettings>()))
        return;
    sendSettingsRequest({settingsForm()->ProxyResultTE, progress, QStringLiteral("setproxy"),
                         EXTCMD_POS_SET_SETTINGS},
                        settings);
}

void QuorvanWindow::proxyAuthActivate(int state)
{
    const bool enabled = state == Qt::Checked;
    settingsForm()->ProxyUserLE->setEnabled(enabled);
    settingsForm()->ProxyPasswordLE->setEnabled(enabled);
}

// Printer page.

void QuorvanWindow::getprintersettings()
{
    const QString progress = tr("Получение параметров печати...");
    startPageRequest(settingsForm()->PrinterResultTE, progress);
    sendSettingsRequest({settingsForm()->PrinterResultTE, progress,
                         QStringLiteral("getprintersettings"), EXTCMD_POS_GET_SETTINGS},
                        CSettings(CS_PRINTER));
}

void QuorvanWindow::setprintersettings()
{
    const QString progress = tr("Отправка параметров печати...");
    startPageRequest(settingsForm()->PrinterResultTE, progress);
    CSettings settings(CS_PRINTER);
    CPrinterSettings &printer = *settings.record<CPrinterSettings>();
    printer.m_paperWidth = quint8(settingsForm()->PrinterPaperWLE->text().toInt() & 0xff);
    printer.m_compactPrint = settingsForm()->PrinterCompactCB->isChecked();
    printer.m_narrowWidth = settingsForm()->PrinterNarrowCB->isChecked();
    sendSettingsRequest({settingsForm()->PrinterResultTE, progress,
                         QStringLiteral("setprintersettings"), EXTCMD_POS_SET_SETTINGS},
                        settings);
}

// Receipt header page.

void QuorvanWindow::getPrinterHeader()
{
    const QString progress = tr("Получение текущего заголовка...");
    startPageRequest(settingsForm()->HeaderResultTE, progress);
    sendSettingsRequest({settingsForm()->HeaderResultTE, progress,
                         QStringLiteral("getprinterheader"), EXTCMD_POS_GET_SETTINGS},
                        CSettings(CS_PRINTER_HEADER));
}

void QuorvanWindow::setPrinterHeader()
{
    const QString progress = tr("Программирование заголовка...");
    startPageRequest(settingsForm()->HeaderResultTE, progress);
    QStringList lines;
    for (const QLineEdit *edit :
         {settingsForm()->HeaderString1LE, settingsForm()->HeaderString2LE,
          settingsForm()->HeaderString3LE, settingsForm()->HeaderString4LE}) {
        if (!edit->text().isEmpty())
            lines << edit->text();
    }
    CSettings settings(CS_PRINTER_HEADER);
    settings.record<CPrinterHeaderSettings>()->m_cliche = lines.join(QLatin1Char('\n'));
    sendSettingsRequest({settingsForm()->HeaderResultTE, progress,
                         QStringLiteral("setprinterheader"), EXTCMD_POS_SET_SETTINGS},
                        settings);
}

// Customer display settings page.

void QuorvanWindow::getCDsettings()
{
    const QString progress = tr("Получение параметров дисплея покупателя...");
    startPageRequest(settingsForm()->CDResultTE, progress);
    sendSettingsRequest({settingsForm()->CDResultTE, progress, QStringLiteral("getCDsettings"),
                         EXTCMD_POS_GET_SETTINGS},
                        CSettings(CS_CD));
}

void QuorvanWindow::setCDsettings()
{
    const QString progress = tr("Установка параметров дисплея покупателя...");
    startPageRequest(settingsForm()->CDResultTE, progress);
    // A type read that no item shows leaves the combo empty; -1 is no display type.
    if (settingsForm()->CDTypeCB->currentIndex() < 0) {
        appendLine(settingsForm()->CDResultTE,
                   tr("Некорректно заполнено поле 'Тип дисплея покупателя'"));
        return;
    }
    CSettings settings(CS_CD);
    CCDSettings &display = *settings.record<CCDSettings>();
    display.m_useCD = settingsForm()->CDSettingsUseCB->isChecked();
    display.m_cdType = settingsForm()->CDTypeCB->currentIndex();
    sendSettingsRequest({settingsForm()->CDResultTE, progress, QStringLiteral("setCDsettings"),
                         EXTCMD_POS_SET_SETTINGS},
                        settings);
}

// Cash drawer and customer display pages.

void QuorvanWindow::cashdraweropen()
{
    runPageRequest({nonFiscalForm()->CashDrawerResult, tr("Открытие денежного ящика..."),
                    QStringLiteral("cashdraweropen"), EXTCMD_POS_OPEN_CASH_DRAWER});
}

void QuorvanWindow::cashdrawerstatus()
{
    runPageRequest({nonFiscalForm()->CashDrawerResult, tr("Получение статуса денежного ящика..."),
                    QStringLiteral("cashdrawerstatus"), EXTCMD_POS_CASH_DRAWER_STATUS});
}

void QuorvanWindow::customerdisplay()
{
    runPageRequest({nonFiscalForm()->CustomerDisplayResultTE,
                    tr("Вывод текста на дисплей покупателя..."), QStringLiteral("customerdisplay"),
                    EXTCMD_POS_CUSTOMERDISPLAY_TEXT,
                    customerDisplayBody(m_customerDisplayDialog.text())});
}

void QuorvanWindow::processKKTResponse_CashDrawerStatus(quint8 result, const QString &resultText,
                                                        const QString &body)
{
    PageResponse page;
    page.resultArea = nonFiscalForm()->CashDrawerResult;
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
    showPageResponse({nonFiscalForm()->CustomerDisplayResultTE,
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
        if (!show(settingsForm()->ProxyResultTE,
                  [&] { return proxySettingsReadLines(proxy, kPasswordMask); }))
            break;
        settingsForm()->ProxyTypeCB->setCurrentIndex(0);
        settingsForm()->ProxyAddressLE->clear();
        settingsForm()->ProxyPortLE->clear();
        settingsForm()->ProxyAuthUseCB->setChecked(false);
        settingsForm()->ProxyUserLE->clear();
        settingsForm()->ProxyPasswordLE->clear();
        const int index = proxyIndexByType(proxy.m_type);
        if (index <= 0)
            break;
        settingsForm()->ProxyTypeCB->setCurrentIndex(index);
        settingsForm()->ProxyAddressLE->setText(proxy.m_hostName);
        settingsForm()->ProxyPortLE->setText(QString::number(proxy.m_port));
        if (!proxy.m_user.isEmpty()) {
            settingsForm()->ProxyAuthUseCB->setChecked(true);
            settingsForm()->ProxyUserLE->setText(proxy.m_user);
            settingsForm()->ProxyPasswordLE->setText(proxy.m_password);
        }
        break;
    }
    case CS_NETWORK: {
        const CNetworkSettings &network = *settings.record<CNetworkSettings>();
        if (!show(settingsForm()->NetworkResultTE,
                  [&] { return networkSettingsReadLines(network); }))
            break;
        if (network.m_type == 1) {
            settingsForm()->NetworkTypeCB->setCurrentIndex(0);
            setEnabledParams(0);
        } else if (network.m_type == 0) {
            settingsForm()->NetworkTypeCB->setCurrentIndex(1);
            settingsForm()->NetworkIPLE->setText(network.m_ip);
            settingsForm()->NetworkMaskLE->setText(network.m_mask);
            settingsForm()->NetworkGateLE->setText(network.m_gate);
            settingsForm()->NetworkDNS1LE->setText(network.m_dns1);
            settingsForm()->NetworkDNS2LE->setText(network.m_dns2);
        }
        break;
    }
    case CS_PRINTER: {
        const CPrinterSettings &printer = *settings.record<CPrinterSettings>();
        if (!show(settingsForm()->PrinterResultTE,
                  [&] { return printerSettingsReadLines(printer); }))
            break;
        settingsForm()->PrinterPaperWLE->setText(QString::number(printer.m_paperWidth));
        settingsForm()->PrinterCompactCB->setChecked(printer.m_compactPrint);
        settingsForm()->PrinterNarrowCB->setChecked(printer.m_narrowWidth);
        break;
    }
    case CS_KKT:
        show(settingsForm()->KKTSettingsResultTE,
             [&] { return kktSettingsReadLines(*settings.record<CKKTSettings>()); });
        break;
    case CS_CD: {
        const CCDSettings &display = *settings.record<CCDSettings>();
        if (!show(settingsForm()->CDResultTE, [this] {
                return QStringList {tr("\n* Чтение параметров дисплея покупателя успешно *")};
            }))
            break;
        settingsForm()->CDSettingsUseCB->setChecked(display.m_useCD);
        settingsForm()->CDTypeCB->setCurrentIndex(display.m_cdType);
        break;
    }
    case CS_PRINTER_HEADER:
        show(settingsForm()->HeaderResultTE,
             [&] { return printerHeaderReadLines(*settings.record<CPrinterHeaderSettings>()); });
        break;
    case CS_RS232: {
        const CRS232Settings &rs232 = *settings.record<CRS232Settings>();
        if (!show(settingsForm()->RS232ResultTE, [&] { return pppModeReadLines(rs232); }))
            break;
        (rs232.m_rs232PPPSetup ? settingsForm()->RS232PPPOnRB : settingsForm()->RS232PPPOffRB)
            ->setChecked(true);
        break;
    }
    case CS_COMPORT:
        showCOMPortSettings(result, resultText, *settings.record<CCOMPortSettings>());
        break;
    case CS_LOGLEVEL: {
        const int level = settings.record<CLogLevelSettings>()->m_logLevel;
        if (show(settingsForm()->LogLevelResultTE, [level] { return logLevelReadLines(level); }))
            settingsForm()->LogLevelCB->setCurrentIndex(level);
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
        settingsForm()->pushButton_PrintMode_Set->setEnabled(true);
        break;
    default:
        appendLine(settingsForm()->ProxyResultTE,
                   tr("\n* Чтения данного параметра не поддерживается *"));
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
        show(settingsForm()->ProxyResultTE, [&] {
            return proxySettingsWriteLines(*settings.record<CProxySettings>(), kPasswordMask);
        });
        break;
    case CS_NETWORK:
        show(settingsForm()->NetworkResultTE,
             [&] { return networkSettingsWriteLines(*settings.record<CNetworkSettings>()); });
        break;
    case CS_PRINTER:
        show(settingsForm()->PrinterResultTE,
             [&] { return printerSettingsWriteLines(*settings.record<CPrinterSettings>()); });
        break;
    case CS_CD:
        show(settingsForm()->CDResultTE, [this] {
            return QStringList {tr("\n* Установка параметров дисплея покупателя успешна *")};
        });
        break;
    case CS_PRINTER_HEADER:
        show(settingsForm()->HeaderResultTE,
             [&] { return printerHeaderWriteLines(*settings.record<CPrinterHeaderSettings>()); });
        break;
    case CS_RS232: {
        const CRS232Settings &rs232 = *settings.record<CRS232Settings>();
        if (show(settingsForm()->RS232ResultTE, [&] { return pppModeWriteLines(rs232); }))
            (rs232.m_rs232PPPSetup ? settingsForm()->RS232PPPOnRB : settingsForm()->RS232PPPOffRB)
                ->setChecked(true);
        break;
    }
    case CS_COMPORT:
        show(settingsForm()->COMPortResultTE, [this] {
            return QStringList {
                tr("\nПараметры COM порта (ККТ<=>POS) - установка: операция выполнилась успешно")};
        });
        break;
    case CS_LOGLEVEL:
        show(settingsForm()->LogLevelResultTE, [&] {
            settingsForm()->LogLevelCB->setCurrentIndex(
                settings.record<CLogLevelSettings>()->m_logLevel);
            return QStringList {
                tr("\nУстановка настроек протоколирования: операция выполнилась успешно"),
                tr("\nУровень детализации: %1").arg(settingsForm()->LogLevelCB->currentText())};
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
        appendLine(settingsForm()->ProxyResultTE,
                   tr("\n* Чтения данного параметра не поддерживается *"));
        break;
    }
}
