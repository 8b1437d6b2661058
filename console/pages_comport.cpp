// COM port, PPP mode and log level pages.
#include "quorvanwindow.h"
#include "ui_quorvanwindow.h"
#include "ui_settingsoptab.h"

#include "answerlines_settings.h"
#include "ccashdrawer.h"
#include "ccustomerdisplay.h"
#include "ceditadditionaltextdialog.h"
#include "commandcodes.h"
#include "csettings.h"
#include "passwordmask.h"
#include "protocolerror.h"
#include "rs232flowcontrol.h"
#include "zebarmresponse.h"

#include <exception>
#include <iterator>

using namespace ofdfnarm;

// PPP mode page.

void QuorvanWindow::rs232_PPPmodeGet()
{
    const QString progress = tr("Чтение режима PPP: операция выполняется...");
    startPageRequest(settingsForm()->RS232ResultTE, progress);
    sendSettingsRequest({settingsForm()->RS232ResultTE,
                         progress,
                         QStringLiteral("rs232_PPPmodeGet"),
                         EXTCMD_POS_GET_SETTINGS,
                         {},
                         tr("Чтение режима PPP: %1")},
                        CSettings(CS_RS232));
}

void QuorvanWindow::rs232_PPPmodeSet()
{
    QPlainTextEdit *out = settingsForm()->RS232ResultTE;
    const QString progress = tr("Установка режима PPP: операция выполняется ...");
    startPageRequest(out, progress);
    CSettings settings(CS_RS232);
    const bool ppp = settingsForm()->RS232PPPOnRB->isChecked();
    settings.record<CRS232Settings>()->m_rs232PPPSetup = ppp;
    appendLine(out, tr("Установка режима PPP: запрос подтверждения"));
    const QString question = ppp
        ? tr("ВНИМАНИЕ!\n\nПосле включения режима \"PPP включено\" подключение к ККТ по COM порту "
             "без дополнительной настройки ОС станет недоступным.\nПеред изменением режима RS-232 "
             "выполните операцию \"Запрос статуса\", запишите MAC адрес и IP адрес KKT.\nДля "
             "последующей настройки используйте подключние по TCP-IP.\nДля кассового ПО "
             "потребуется перенастройка подключения ККТ.\n\nУстановить настройку \"PPP "
             "включено\" ?")
        : tr("ВНИМАНИЕ!\nДля кассового ПО потребуется перенастройка подключения ККТ.\n\n"
             "Установить настройку \"PPP выключено\" ?");
    // Either way the register may become unreachable: No is the default.
    if (showMessageBox(QMessageBox::Question, tr("ККТ COM порт - Режим PPP"), question,
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes) {
        appendLine(out, tr("Установка режима PPP: операция отменена"));
        return;
    }
    sendSettingsRequest({out,
                         progress,
                         QStringLiteral("rs232_PPPmodeSet"),
                         EXTCMD_POS_SET_SETTINGS,
                         {},
                         tr("Установка режима PPP: %1")},
                        settings);
}

// COM port page.

void QuorvanWindow::getCOMPortSettings()
{
    runLogged(QStringLiteral("getCOMPortSettings"), [this] {
        QPlainTextEdit *out = settingsForm()->COMPortResultTE;
        out->clear();
        // Written back only what the last read showed: a read that fails leaves nothing to write.
        settingsForm()->rs232_POStoKKT_ParamsSet_pushButton->setEnabled(false);
        appendLine(out, tr("Параметры COM порта (ККТ<=>POS) - чтение: операция выполняется"));
        PageRequest request;
        request.resultArea = out;
        request.logTag = QStringLiteral("EXTCMD_POS_GET_SETTINGS(CS_COMPORT)");
        request.command = EXTCMD_POS_GET_SETTINGS;
        request.failureText
            = tr("Параметры COM порта (ККТ<=>POS) - чтение: ошибка отправки запроса: %1");
        request.sendResultLabel = QStringLiteral("Send data result");
        sendSettingsRequest(request, CSettings(CS_COMPORT));
    });
}

void QuorvanWindow::setCOMPortSettings()
{
    QPlainTextEdit *out = settingsForm()->COMPortResultTE;
    const QString name = QStringLiteral("setCOMPortSettings");
    m_log.info(QStringLiteral("--- %1() begin").arg(name));
    out->clear();
    appendLine(out, tr("Параметры COM порта (ККТ<=>POS) - установка: запрос подтверждения"));
    const QString question = tr(
        "ВНИМАНИЕ!\n\nПараметры COM порта ККТ для связи с кассой, используются только в режиме "
        "RS-232 без PPP.\n\nИзменение данных параметров может привести к потере связи с ККТ.\n"
        "Поэтому перед изменением параметров выполните следующие действия:\n1) Убедитесь в том, "
        "что новые параметры COM порта ККТ соответствуют настройкам кассовой программы.\n2) "
        "Выполните операцию \"Запрос статуса\" и запишите IP адрес ККТ(кассы) для повторного "
        "подключения к ККТ по TCP/IP в случае потери настроек COM порта.\n3) После установки "
        "параметров отключитесь и повторно подключиться к ККТ, указав новые параметры "
        "подключения на вкладке \"Подключение\".\n\nПрименить к ККТ новые параметры COM порта "
        "для связи с кассой?");
    if (showMessageBox(QMessageBox::Question, tr("Параметры COM порта (ККТ<=>POS)"), question,
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes) {
        appendLine(out, tr("Параметры COM порта (ККТ<=>POS) - установка: операция отменена"));
        return;
    }

    try {
        out->clear();
        CSettings settings(CS_COMPORT);
        CCOMPortSettings &port = *settings.record<CCOMPortSettings>();
        // An empty combo (a value read that no item shows) would write 0 to the register.
        const auto number = [](const QComboBox *combo, const QString &field) {
            if (combo->currentIndex() < 0)
                raiseError(tr("не выбрано значение поля '%1'").arg(field));
            return combo->currentText().toInt();
        };
        port.m_baudrate
            = number(settingsForm()->COMPortBaudrateCB, settingsForm()->COMPortBaudrateL->text());
        port.m_databits
            = number(settingsForm()->COMPortDatabitsCB, settingsForm()->COMPortDatabitsL->text());
        port.m_stopbits
            = number(settingsForm()->COMPortStopbitsCB, settingsForm()->COMPortStopbitsL->text());
        port.m_flowcontrol = rs232_flowControl_get_kktId_by_uiId(
            settingsForm()->COMPortFlowControlCB->currentIndex());
        constexpr int kParityByIndex[] = {0, 3, 2, 4, 5};
        const int parity = settingsForm()->COMPortParityCB->currentIndex();
        if (parity < 0 || parity >= int(std::size(kParityByIndex)))
            raiseError(
                tr("не выбрано значение поля '%1'").arg(settingsForm()->COMPortParityL->text()));
        port.m_parity = kParityByIndex[parity];

        appendLine(out, tr("Параметры COM порта (ККТ<=>POS) - установка (новые параметры):"));
        for (const QString &line :
             comPortLines(settingsForm()->COMPortBaudrateCB->currentText(),
                          settingsForm()->COMPortDatabitsCB->currentText(),
                          settingsForm()->COMPortParityCB->currentText(),
                          settingsForm()->COMPortStopbitsCB->currentText(),
                          settingsForm()->COMPortFlowControlCB->currentText()))
            appendLine(out, line);
        PageRequest request;
        request.resultArea = out;
        request.logTag = QStringLiteral("EXTCMD_POS_SET_SETTINGS(CS_COMPORT)");
        request.command = EXTCMD_POS_SET_SETTINGS;
        request.failureText
            = tr("Параметры COM порта (ККТ<=>POS) - установка: ошибка отправки команды: %1");
        request.sendDataLabel = QStringLiteral("Sending data");
        request.sendResultLabel = QStringLiteral("Data sending result");
        sendSettingsRequest(request, settings);
    } catch (const std::exception &error) {
        m_log.fatal(QStringLiteral("%1() failed: %2").arg(name, errorText(error)));
        appendLine(
            out,
            tr("Параметры COM порта (ККТ<=>POS) - установка: ошибка: %1").arg(errorText(error)));
    }
    m_log.info(QStringLiteral("--- %1() end").arg(name));
}

// Log level page.

void QuorvanWindow::getLogLevelSettings()
{
    runLogged(QStringLiteral("getLogLevelSettings"), [this] {
        QPlainTextEdit *out = settingsForm()->LogLevelResultTE;
        out->clear();
        appendLine(out, tr("Чтение настройки - Уровень логирования"));
        PageRequest request;
        request.resultArea = out;
        request.logTag = QStringLiteral("EXTCMD_POS_GET_SETTINGS(CS_LOGLEVEL)");
        request.command = EXTCMD_POS_GET_SETTINGS;
        request.failureText = tr("Уровень логирования: %1");
        request.sendResultLabel = QStringLiteral("Send data result");
        sendSettingsRequest(request, CSettings(CS_LOGLEVEL));
    });
}

void QuorvanWindow::setLogLevelSettings()
{
    runLogged(QStringLiteral("setLogLevelSettings"), [this] {
        QPlainTextEdit *out = settingsForm()->LogLevelResultTE;
        out->clear();
        // A level read that no item shows leaves the combo empty; -1 is no level.
        if (settingsForm()->LogLevelCB->currentIndex() < 0) {
            appendLine(out,
                       tr("Установка настроек протоколирования: не выбрано значение поля "
                          "'Уровень детализации'"));
            return;
        }
        CSettings settings(CS_LOGLEVEL);
        settings.record<CLogLevelSettings>()->m_logLevel
            = settingsForm()->LogLevelCB->currentIndex();
        appendLine(out,
                   tr("Установка настроек протоколирования: %1")
                       .arg(settingsForm()->LogLevelCB->currentText()));
        PageRequest request;
        request.resultArea = out;
        request.logTag = QStringLiteral("EXTCMD_POS_SET_SETTINGS(CS_LOGLEVEL)");
        request.command = EXTCMD_POS_SET_SETTINGS;
        request.failureText = tr("Установка настроек протоколирования: %1");
        request.sendDataLabel = QStringLiteral("Sending data");
        request.sendResultLabel = QStringLiteral("Data sending result");
        sendSettingsRequest(request, settings);
    });
}

void QuorvanWindow::showCOMPortSettings(quint8 result, const QString &resultText,
                                        const CCOMPortParams &port)
{
    PageResponse page;
    page.resultArea = settingsForm()->COMPortResultTE;
    page.errorHeader = tr("Параметры COM порта (ККТ<=>POS) - чтение: ошибка");
    page.successHeader
        = tr("Параметры COM порта (ККТ<=>POS) - чтение: операция выполнилась успешно");
    page.endLine = false;
    page.dataLog = PageResponse::DataLog::Never;
    const bool shown = showPageResponse(page, result, resultText, QString(), [&](const QString &) {
        const auto select = [](QComboBox *combo, const QString &text) {
            combo->setCurrentIndex(text.isEmpty() ? -1
                                                  : combo->findText(text, Qt::MatchFixedString));
        };
        // Hardware flow control has no item; a value outside the table is a format error,
        // raised before any combo changes: the page shows all of an answer or none of it.
        const int flowControl = rs232_flowControl_get_uiId_by_kktId(port.m_flowcontrol);
        select(settingsForm()->COMPortBaudrateCB, QString::number(port.m_baudrate));
        select(settingsForm()->COMPortDatabitsCB, QString::number(port.m_databits));
        select(settingsForm()->COMPortStopbitsCB, QString::number(port.m_stopbits));
        settingsForm()->COMPortFlowControlCB->setCurrentIndex(flowControl);
        select(settingsForm()->COMPortParityCB, parityName(port.m_parity));
        return QStringList {tr("Параметры COM порта (ККТ<=>POS) - чтение - текущие настройки:")}
        + comPortLines(settingsForm()->COMPortBaudrateCB->currentText(),
                       settingsForm()->COMPortDatabitsCB->currentText(),
                       settingsForm()->COMPortParityCB->currentText(),
                       settingsForm()->COMPortStopbitsCB->currentText(),
                       settingsForm()->COMPortFlowControlCB->currentText());
    });
    if (!shown)
        return;
    m_log.info(QStringLiteral("[getCOMPortSettings] %1")
                   .arg(settingsForm()->COMPortResultTE->toPlainText()));
    settingsForm()->rs232_POStoKKT_ParamsSet_pushButton->setEnabled(true);
}
