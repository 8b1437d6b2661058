// The window's connections: choosing, opening and closing the line to the KKT.
#include "quorvanwindow.h"
#include "ui_baseoptab.h"
#include "ui_quorvanwindow.h"
#include "ui_serviceoptab.h"
#include "ui_settingsoptab.h"

#include "additemwidget.h"
#include "answerlines.h"
#include "answerlines_status.h"
#include "ceditadditionaltextdialog.h"
#include "cgetstatus.h"
#include "commandcodes.h"
#include "csettings.h"
#include "exchangestatus.h"
#include "fiscalledger.h"
#include "kktmodel.h"
#include "logtext.h"
#include "numbervalidator.h"
#include "passwordmask.h"
#include "processsecrets.h"
#include "protocolerror.h"
#include "quorvanversion.h"
#include "rs232flowcontrol.h"
#include "settingschecks.h"
#include "waitscale.h"
#include "zebarmrequest.h"
#include "zebarmresponse.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QRegExpValidator>
#include <QRegularExpression>
#include <QScrollBar>

#include <exception>

using namespace ofdfnarm;

// Splits the spec at colons and lets the number of parts decide together with the mode, which is
// compared without case: "com" takes two parts, "tcp" and "pos" take three. "TCP:host:7778"
// therefore fills the TCP fields, while an IPv6 literal brings more colons, gives more than three
// parts and is refused. Each check comes before the first change to the form, so on false the
// earlier choice stays as it was and errorText holds the reason.
bool QuorvanWindow::selectConnection(const QString &spec, QString &errorText)
{
    const QStringList parts = spec.split(QLatin1Char(':'));
    const QString mode = parts.value(0).toLower();
    if (mode == QLatin1String("com") && parts.size() == 2) {
        bool ok = false;
        const int port = parts[1].toInt(&ok);
        // The upper limit is the number of items in the box, so the index set below always exists:
        // "com:3" selects index 2, and "com:0" is refused. Text that is not a number fails through
        // ok.
        if (!ok || port < 1 || port > m_ui->COMNumCB->count()) {
            errorText = tr("COM port number must be 1 to %1").arg(m_ui->COMNumCB->count());
            return false;
        }
        m_ui->kktConnectionModeRS232_RadioButton->setChecked(true);
        m_ui->COMNumCB->setCurrentIndex(port - 1);
    } else if ((mode == QLatin1String("tcp") || mode == QLatin1String("pos")) && parts.size() == 3
               && !parts[1].isEmpty() && !parts[2].isEmpty()) {
        const QString &host = parts[1];
        if (!isValidHost(host)) {
            errorText = tr("address must be an IPv4 address or a host name, got \"%1\"").arg(host);
            return false;
        }
        if (!isValidTcpPort(parts[2])) {
            errorText = tr("port must be 1 to 65535, got \"%1\"").arg(parts[2]);
            return false;
        }
        if (mode == QLatin1String("tcp")) {
            m_ui->kktConnectionModeTCPIP_RadioButton->setChecked(true);
            m_ui->kktIPAddressLineEdit->setText(host);
            m_ui->kktTCPport_LineEdit->setText(parts[2]);
        } else {
            m_ui->kktConnectionModePPP_RadioButton->setChecked(true);
            m_ui->posIPAddress_LineEdit->setText(host);
            m_ui->posTCPport_LineEdit->setText(parts[2]);
        }
    } else {
        errorText = tr("expected tcp:HOST:PORT, com:N or pos:HOST:PORT, got \"%1\"").arg(spec);
        return false;
    }
    // Called here as well, so that the enabled fields and the focus match the mode just set from
    // the spec.
    connectTypeChange();
    return true;
}

void QuorvanWindow::setPosUser(const QString &user)
{
    m_ui->posUser_LineEdit->setText(user);
}

// Brings the form in line with the checked radio button. The three widget lists do not overlap, so
// the order of the loops does not matter, and a widget added for one mode has to go into that
// mode's list or it will not follow the choice.
void QuorvanWindow::connectTypeChange()
{
    const bool rs232 = m_ui->kktConnectionModeRS232_RadioButton->isChecked();
    const bool tcp = m_ui->kktConnectionModeTCPIP_RadioButton->isChecked();
    const bool pos = m_ui->kktConnectionModePPP_RadioButton->isChecked();

    // Each field is enabled with its label, only in the mode that uses it.
    const QList<QWidget *> rs232Widgets
        = {m_ui->COMNumCB, m_ui->COMNumL, m_ui->label, m_ui->rs232_POStoKKT_flowControl_comboBox};
    const QList<QWidget *> tcpWidgets = {m_ui->kktIPAddressLineEdit, m_ui->kktTCPport_LineEdit,
                                         m_ui->TIAddressL, m_ui->kktTCPport_label};
    const QList<QWidget *> posWidgets
        = {m_ui->posIPAddress_LineEdit, m_ui->posTCPport_LineEdit, m_ui->PPPAddressL,
           m_ui->pppPosTCPport_label,   m_ui->posUser_LineEdit,    m_ui->posUserL,
           m_ui->posPassword_LineEdit,  m_ui->posPasswordL};
    for (QWidget *widget : rs232Widgets)
        widget->setEnabled(rs232);
    for (QWidget *widget : tcpWidgets)
        widget->setEnabled(tcp);
    for (QWidget *widget : posWidgets)
        widget->setEnabled(pos);

    if (rs232)
        m_ui->COMNumCB->setFocus();
    else if (tcp)
        m_ui->kktIPAddressLineEdit->setFocus();
    else if (pos)
        m_ui->posIPAddress_LineEdit->setFocus();
}

// The button both connects and disconnects, and m_connected decides which. That flag turns true
// only when the factory number has arrived, so a press during an unfinished attempt takes the
// connecting branch.
void QuorvanWindow::slot_ConnectPushButton()
{
    m_log.info(QStringLiteral("--- QuorvanWindow::slot_ConnectPushButton() begin"));
    if (m_connected) {
        kktDisconnect();
    } else {
        // An earlier attempt may have opened a port or left a request waiting without ever
        // reaching the connected state. Ending it first means the new attempt starts with no line,
        // timer or awaited answer left over from it.
        kktDisconnect();
        saveConnectionSettings();
        kktConnect();
    }
    m_log.info(QStringLiteral("--- QuorvanWindow::slot_ConnectPushButton() end"));
}

// Opens the line chosen on the form and sends the first status request; it does not wait for the
// answer and does not make the window connected. That happens later in
// kktProcessResponseDisconnected, once the status and then the factory number have come. Each
// early return leaves the window disconnected with the reason on the connection page.
void QuorvanWindow::kktConnect()
{
    QPlainTextEdit *out = m_ui->ConnectResultPlainTextEdit;
    m_log.info(QStringLiteral("--- QuorvanWindow::kktConnect() begin"));
    kktSetDisconnected();
    QApplication::clipboard()->clear();
    out->clear();
    stop_ppp_connection();

    if (m_ui->kktConnectionModeRS232_RadioButton->isChecked()) {
        // The box lists ports from COM1, so index 0 is port 1; selectConnection does the reverse.
        const int port = m_ui->COMNumCB->currentIndex() + 1;
        int flowControl = 0;
        try {
            flowControl = rs232_flowControl_get_kktId_by_uiId(
                m_ui->rs232_POStoKKT_flowControl_comboBox->currentIndex());
        } catch (const std::exception &error) {
            // No item selected (a stored hardware flow control): refuse rather than guess.
            appendLine(out, tr("COM%1 - сбой инициализации: %2").arg(port).arg(errorText(error)));
            return;
        }
        m_log.info(
            QStringLiteral("UI - rs232 KKT to POS flowcontrol is set to %1").arg(flowControl));
        appendLine(out, tr("COM%1 - инициализация подключения").arg(port));
        // The port is set up before it is opened, and each step reports its own failure with the
        // transport's status text, so the operator can tell a bad setup from a port that would not
        // open.
        if (!m_comTransport.init(quint8(port), flowControl)) {
            appendLine(
                out,
                tr("COM%1 - сбой инициализации: %2").arg(port).arg(m_comTransport.statusText()));
            return;
        }
        if (!m_comTransport.rs232ConnectionStart()) {
            appendLine(
                out,
                tr("COM%1 - ошибка открытия порта: %2").arg(port).arg(m_comTransport.statusText()));
            return;
        }
        appendLine(out, tr("COM%1 - порт открыт").arg(port));
    } else if (m_ui->kktConnectionModeTCPIP_RadioButton->isChecked()) {
        const QString ip = m_ui->kktIPAddressLineEdit->text();
        const QString port = m_ui->kktTCPport_LineEdit->text();
        QString refusal;
        // The fields can hold whatever the operator typed, so they are checked before the client
        // gets them; the refusal text is already in the log when this returns false.
        if (!checkKktPeer(ip, port, refusal)) {
            appendLine(out, refusal);
            return;
        }
        appendLine(out, tr("%1 - инициализация подключения").arg(ip));
        m_log.info(QStringLiteral("setting peer connection params IP address=%1 TCP port=%2")
                       .arg(ip, port));
        m_tcpClient.setPeer(ip, port);
    } else if (m_ui->kktConnectionModePPP_RadioButton->isChecked()) {
        const QString posIp = m_ui->posIPAddress_LineEdit->text();
        if (!start_ppp_connection(posIp, m_ui->posTCPport_LineEdit->text())) {
            appendLine(out,
                       tr("%1 - подключение к кассе установить не удалось (ошибка)").arg(posIp));
            if (!m_posFailureReason.isEmpty())
                appendLine(out, m_posFailureReason);
            return;
        }
        startPosServiceLeftStopped(posIp, m_ui->posTCPport_LineEdit->text());
        // Reports progress while the link comes up: with m_pppConnectStages at 3 it writes three
        // lines and waits m_pppStageWait after each one. The status request below goes out only
        // after the last wait.
        for (int stage = 1; stage <= m_pppConnectStages; ++stage) {
            appendLine(
                out,
                tr("%1 - подключение к кассе устанавливается (этап %2) ...").arg(posIp).arg(stage));
            waitMs(m_pppStageWait);
        }
    } else {
        appendLine(out, tr("Ошибка - неизвестный режим поключения к ККТ"));
        return;
    }

    // Both transports get the root element name of an answer, whichever mode is in use, and they
    // get it before the first request leaves, since an answer can come right after that.
    const QString rootName = ZebArmResponse().rootName();
    m_comTransport.setResponseRootName(rootName);
    m_tcpClient.setResponseRootName(rootName);
    appendLine(out, tr("POS=>KKT - запрос статуса ..."));
    QString error;
    // True here means only that the request was sent. A failed send is reported and nothing is
    // closed at this point; the next press of the button goes through kktDisconnect, which closes
    // the line.
    if (kktRequestGetStatus(error, out))
        appendLine(out, tr("POS=>KKT - запрос статуса отправлен"));
    else
        appendLine(out, tr("POS=>KKT - ошибка отправки запроса статуса: %1").arg(error));
    m_log.info(QStringLiteral("signal_kktRequestGetStatus() - emitted"));
    m_log.info(QStringLiteral("--- QuorvanWindow::kktConnect() end"));
}

// Ends whatever the connection was doing and forgets what was read through it. It also runs when
// the window is not connected, before each new attempt, so each step has to work with nothing
// open. All three kinds of line are closed without asking which one was used, because the radio
// buttons may have been changed since an attempt that did not finish.
void QuorvanWindow::kktDisconnect()
{
    m_log.info(QStringLiteral("--- QuorvanWindow::kktDisconnect() begin"));
    // A transfer cut off by the disconnect ends here, not never.
    endFirmwareUpload(false);
    if (m_fwDownload.isRunning())
        endFirmwareDownload(false);
    clearKktRequisites();
    stop_ppp_connection();
    m_comTransport.rs232ConnectionStop();
    m_tcpClient.disconnectFromHost();
    kktSetDisconnected();
    m_answerTimer.stop();
    // No timeout comes for a request still awaited: a fiscal one's document may exist all the
    // same, and the next connect's status tells.
    if (m_outstanding.active)
        giveUpOutstanding(tr("ожидание ответа прервано отключением"));
    // Answers of this connection are not taken in the next one.
    m_earlier.clear();
    m_deferredFiscal.clear();
    // The next connection may lead to another register or to one with a new FN, so a baseline read
    // here must not be compared with what that one reports. A fresh one is filled from the next
    // status answer.
    m_baselineReady = false;
    m_connectStatus = FiscalBaseline();
    m_exchangeStatus->disconnected();
    m_ui->ConnectResultPlainTextEdit->clear();
    m_log.info(QStringLiteral("--- QuorvanWindow::kktDisconnect() end"));
}

// Reached from kktProcessResponseDisconnected after an accepted factory number. From here on the
// button disconnects, and slot_kktGetSettingsFactoryNum treats its request as one made from the
// settings page.
void QuorvanWindow::kktSetConnected()
{
    m_log.info(QStringLiteral("QuorvanWindow::kktSetConnected() begin"));
    m_connected = true;
    m_log.info(QStringLiteral("KKT connection state is set to CONNECTED"));
    m_ui->ConnectPushButton->setText(tr("Отключить"));
    uiSetupKKTconnected();
    m_log.info(QStringLiteral("QuorvanWindow::kktSetConnected() end"));
}

// Used at the start of a connect as well as at the end of a disconnect, so the form looks the same
// in both cases and no requisites of an earlier KKT stay on it while a new one is being asked.
void QuorvanWindow::kktSetDisconnected()
{
    m_log.info(QStringLiteral("QuorvanWindow::kktSetDisconnected() begin"));
    m_connected = false;
    m_log.info(QStringLiteral("KKT connection state is set to DISCONNECTED"));
    m_ui->ConnectPushButton->setText(tr("Подключить"));
    uiSetupKKTdisconnected();
    clearKktRequisites();
    m_log.info(QStringLiteral("QuorvanWindow::kktSetDisconnected() end"));
}

namespace {

// Tabs are found by their widget and not by a fixed number, so reordering them does not break
// this. The connection page is not in the list: it has to stay usable without a KKT, and a new tab
// that needs one must be added here.
void setOperationTabsEnabled(Ui::QuorvanWindow *ui, bool enabled)
{
    for (QWidget *tab : {ui->CashOPTab, ui->BaseOPTab, ui->ServiceOPTab, ui->ReportOPTab,
                         ui->FirmwareOPTab, ui->NonFiscalTab, ui->SettingsOPTab})
        ui->BaseOPWidget->setTabEnabled(ui->BaseOPWidget->indexOf(tab), enabled);
    ui->kktRequisitesPrintPushButton->setEnabled(enabled);
}

} // namespace

void QuorvanWindow::uiSetupKKTconnected()
{
    m_log.info(QStringLiteral("QuorvanWindow::uiSetupKKTconnected() begin"));
    // The connection fields are locked while connected, so what they show keeps describing the
    // line in use; uiSetupKKTdisconnected unlocks them.
    m_ui->kktConnectionModeGroupBox->setEnabled(false);
    setOperationTabsEnabled(m_ui, true);
    // A service tab built later takes the time then.
    if (m_serviceForm)
        m_serviceForm->TimeDateTimeDTE->setDateTime(QDateTime::currentDateTime());
    m_log.info(QStringLiteral("QuorvanWindow::uiSetupKKTconnected() end"));
}

void QuorvanWindow::uiSetupKKTdisconnected()
{
    m_log.info(QStringLiteral("QuorvanWindow::uiSetupKKTdisconnected() begin"));
    m_ui->kktConnectionModeGroupBox->setEnabled(true);
    setOperationTabsEnabled(m_ui, false);
    // A tab not built yet shows these as its setup leaves them: empty and disabled.
    if (m_baseForm)
        clearArea(m_baseForm->kktGetStatusProtocol_PlainTextEdit);
    // The forms of these tabs are built on demand, so each pointer is tested before use.
    if (m_settingsForm) {
        m_settingsForm->pushButton_PrintMode_Set->setEnabled(false);
        m_settingsForm->rs232_POStoKKT_ParamsSet_pushButton->setEnabled(false);
    }
    if (m_serviceForm)
        m_serviceForm->RegRunB->setEnabled(false);
    m_log.info(QStringLiteral("QuorvanWindow::uiSetupKKTdisconnected() end"));
}

// Sends the status request, the first step of the connect sequence. The result tells whether it
// was sent; the answer, or its absence, is dealt with later. When it fails, errorText holds the
// reason.
bool QuorvanWindow::kktRequestGetStatus(QString &errorText, QPlainTextEdit *resultArea)
{
    m_log.info(QStringLiteral("-- QuorvanWindow::kktRequestGetStatus() begin"));
    errorText.clear();
    ZebArmRequest request;
    request.setCommandCode(EXTCMD_POS_GETSTATUS);
    const QByteArray bytes = request.toByteArray();
    m_log.info(
        QStringLiteral("[kktRequestGetStatus] >> Send data: %1").arg(QString::fromUtf8(bytes)));
    // The request is noted before it is sent, so that an answer or a loss that comes at once
    // already finds its record. The "%1" stays in the text on purpose: its place is for the
    // reason, which is not known yet.
    noteRequest(resultArea, tr("POS=>KKT - ответ на запрос статуса не получен: %1"),
                EXTCMD_POS_GETSTATUS);
    const bool result = kktSendRequest(bytes, errorText, true);
    m_log.info(QStringLiteral("[kktRequestGetStatus()] >> Send result: %1").arg(errorText));
    m_log.info(QStringLiteral("-- QuorvanWindow::kktRequestGetStatus() end"));
    return result;
}

// Serves two callers with the same request. When connected it is an ordinary read of the KKT
// settings, shown on the settings page. During the connect sequence it is the second step, and
// there a send failure or a lost answer has to be reported on the connection page, which is the
// one the operator is looking at.
void QuorvanWindow::slot_kktGetSettingsFactoryNum()
{
    CSettings settings(CS_KKT);
    m_outstandingSettingsKind = CS_KKT;
    PageRequest request {settingsForm()->KKTSettingsResultTE, tr("Получение параметров ККТ..."),
                         QStringLiteral("getKKTsettings"), EXTCMD_POS_GET_SETTINGS,
                         settings.toByteArray()};
    if (m_connected) {
        runPageRequest(request);
        return;
    }
    // Sent by the connect sequence: the operator follows it on the connection page.
    QPlainTextEdit *out = m_ui->ConnectResultPlainTextEdit;
    request.lostArea = out;
    request.lostText = tr("POS=>KKT - заводской номер ККТ не получен: %1");
    // The "%1" is left for the reason of the loss, as in kktRequestGetStatus.
    startPageRequest(request.resultArea, request.progressText);
    QString error;
    // The connected path leaves sending to runPageRequest; here it is done in two steps, so that
    // the error text can go to the connection page.
    if (!sendPageRequest(request, error))
        appendLine(out,
                   tr("POS=>KKT - ошибка отправки запроса заводского номера ККТ: %1").arg(error));
}

// The address is checked first, so when both fields are wrong only the address is named. For a
// port of "70000" the call returns false with errorText quoting that value and the allowed range,
// and the same text goes to the log.
bool QuorvanWindow::checkKktPeer(const QString &host, const QString &port, QString &errorText)
{
    if (!isValidHost(host))
        errorText = tr("Недопустимый IP адрес ККТ: \"%1\"").arg(host);
    else if (!isValidTcpPort(port))
        errorText = tr("Недопустимый TCP порт ККТ: \"%1\" (допустимо 1-65535)").arg(port);
    else
        return true;
    m_log.warning(errorText);
    return false;
}

// The answers of the connect sequence (status, then the factory number), before the window
// counts as connected.
void QuorvanWindow::kktProcessResponseDisconnected(const ZebArmResponse &response,
                                                   const QString &resultText)
{
    // Two answers move the sequence on. An accepted status triggers the request for the factory
    // number, and an accepted factory number makes the window connected. A refused answer or one
    // with another command code leaves m_connected false, and nothing is sent in return.
    QPlainTextEdit *out = m_ui->ConnectResultPlainTextEdit;
    m_log.info(QStringLiteral("QuorvanWindow::kktProcessResponseDisconnected() begin"));
    const quint8 result = resultCode(response);
    const int code = response.m_command.toInt();

    if (code == EXTCMD_POS_GETSTATUS_RESPONSE) {
        if (processDisconnectedKKTResponse_GetStatus(result, resultText, response.m_responseData)) {
            m_log.info(QStringLiteral("processDisconnectedKKTResponse_GetStatus - success"));
            appendLine(out, tr("KKT=>POS - статус получен"));
            appendLine(out, tr("POS=>KKT - заводской номер ККТ запрос ..."));
            m_log.info(QStringLiteral("signal_kktGetSettingsFactoryNum() - emitting"));
            // The window is still not connected at this moment, and slot_kktGetSettingsFactoryNum
            // relies on that to report on the connection page.
            emit signal_kktGetSettingsFactoryNum();
            m_log.info(QStringLiteral("signal_kktGetSettingsFactoryNum() - emitted"));
        } else {
            m_log.info(QStringLiteral("processDisconnectedKKTResponse_GetStatus - failed"));
            printKktError(response, out);
        }
    } else if (code == EXTCMD_POS_GET_SETTINGS_RESPONSE) {
        if (processDisconnectedKKTResponse_GetSettings(result, resultText,
                                                       response.m_responseData)) {
            appendLine(out, tr("KKT=>POS - заводской номер ККТ получен"));
            m_log.info(
                QStringLiteral("processDisconnectedKKTResponse_GetSettings() - successfull"));
            // The requisites come from both answers: the status gave the versions, the FN number
            // and the network address, the settings gave the factory number and the model.
            // Printing them any earlier would leave gaps.
            printKktRequisites(out);
            kktSetConnected();
            // Done last, when m_kktFactoryNumber and m_connectStatus both hold values read from
            // this register on this connection.
            takeJournal();
        } else {
            m_log.info(QStringLiteral("processDisconnectedKKTResponse_GetSettings() - failed"));
            printKktError(response, out);
        }
    } else {
        m_log.info(QStringLiteral("Unexpected answer received - expecting %1(%2) received %3(%4)")
                       .arg(int(EXTCMD_POS_GETSTATUS_RESPONSE))
                       .arg(commandName(EXTCMD_POS_GETSTATUS_RESPONSE), response.m_command,
                            commandName(quint32(code))));
    }

    // The appended lines move the view down; this brings it back to the first line.
    out->verticalScrollBar()->setValue(0);
    m_log.info(QStringLiteral("QuorvanWindow::kktProcessResponseDisconnected() end"));
}

// Takes the KKT and FN versions, the FN number and the eth0 address from the status, and keeps the
// FN part as a baseline too. With a non-zero result it returns before touching any field, so the
// body of an error answer is never parsed.
bool QuorvanWindow::processDisconnectedKKTResponse_GetStatus(quint8 result,
                                                             const QString &resultText,
                                                             const QString &body)
{
    Q_UNUSED(resultText)
    m_log.info(
        QStringLiteral("--- QuorvanWindow::processDisconnectedKKTResponse_GetStatus() begin"));
    const QString endLine
        = QStringLiteral("--- QuorvanWindow::kktProcessResponseGetStatusResp() end");
    if (result != 0) {
        m_log.info(endLine);
        return false;
    }

    m_log.info(QStringLiteral("[processKKTResponseGetStatus] >> Status data: %1").arg(body));
    const CGetStatus &status = statusOf(body);

    // Has to come before the assignments below, or it would wipe the values just stored. It also
    // makes sure that nothing read from an earlier KKT is mixed with this status.
    clearKktRequisites();
    m_kktFwVersion = status.m_kktFwVersion;
    m_fnFactoryNumber = status.m_fnStatus->m_factoryNum;
    // Starts from an empty reading, then sets only the FN's factory number and its last document.
    // Those two show later whether a document was added: if the last document was 41 before a
    // command and 42 after it, one more was made.
    m_connectStatus = FiscalBaseline();
    m_connectStatus.fnFactoryNumber = status.m_fnStatus->m_factoryNum;
    m_connectStatus.lastDocument = status.m_fnStatus->m_lastDocNumber;
    m_fnFwVersion = status.m_fnStatus->m_fwVersion;

    // The parser hands its remarks back as notes, and they are logged here; the address itself is
    // shown with the requisites.
    const Eth0Address eth0 = eth0Address(status.m_networkInterface);
    for (const QString &note : eth0.notes)
        m_log.info(note);
    m_eth0Mac = eth0.mac;
    m_eth0Ip = eth0.ip;

    m_log.info(endLine);
    return true;
}

// Accepts one thing only: an answer with result 0 that holds the CS_KKT settings. On each other
// path accepted stays false, and the caller then does not make the window connected.
bool QuorvanWindow::processDisconnectedKKTResponse_GetSettings(quint8 result,
                                                               const QString &resultText,
                                                               const QString &body)
{
    Q_UNUSED(resultText)
    m_log.info(QStringLiteral("QuorvanWindow::processDisconnectedKKTResponse_GetSettings() begin"));
    const QString endLine
        = QStringLiteral("QuorvanWindow::processDisconnectedKKTResponse_GetSettings() end");
    // An error answer is not parsed, so the switch then works on the kind that a newly built
    // CSettings has. That is why the CS_KKT branch tests the result again before it reads the
    // record.
    CSettings settings;
    if (result == 0)
        settings.fromString(body);

    bool accepted = false;
    switch (settings.m_Cs) {
    case CS_KKT:
        if (result != 0) {
            m_log.info(QStringLiteral("Ошибка чтения параметров *"));
            break;
        }
        // The record is read as CKKTSettings only inside this branch, where the kind has been
        // established; a body of another kind holds a different record.
        m_kktFactoryNumber = settings.record<CKKTSettings>()->m_kktFactoryNumber;
        m_log.info(QStringLiteral("Received kktFactoryNumber=%1").arg(m_kktFactoryNumber));
        // The model is worked out from the factory number and not asked for separately, so it has
        // to be set again whenever the number changes.
        m_kktModel = kktModelFromFactoryNumber(m_kktFactoryNumber);
        m_kktModelName = kktModelName(m_kktModel);
        accepted = true;
        break;
    case CS_PROXY:
    case CS_NETWORK:
    case CS_PRINTER:
    case CS_RS232:
    case CS_CD:
    case CS_PRINTDESIGN:
    case CS_LOGLEVEL:
        m_log.info(QStringLiteral("Unexpected settings type - expecting CurrentSettings::CS_KKT"));
        break;
    default:
        m_log.info(QStringLiteral("Чтения данного параметра не поддерживается *"));
        break;
    }
    m_log.info(endLine);
    return accepted;
}

void QuorvanWindow::printKktRequisites(QPlainTextEdit *target)
{
    const KktRequisites requisites {m_kktModelName, m_kktFwVersion, m_kktFactoryNumber,
                                    m_eth0Mac,      m_eth0Ip,       m_fnFactoryNumber,
                                    m_fnFwVersion};
    appendLines(target,
                QStringList {QString(), tr("ККТ подключена"), QString()}
                    + requisitesLines(requisites));
}

// Prints the error fields the KKT sent with a refused answer. Both steps of the connect sequence
// use it when their answer was not accepted.
void QuorvanWindow::printKktError(const ZebArmResponse &response, QPlainTextEdit *target)
{
    // An answer with result 0 can get here too, when its settings were of another kind than
    // expected. It reports no error, so there are no error fields to print.
    if (response.m_result == 0)
        return;
    // One multi-argument call: a "%N" inside the KKT's texts stays as it is.
    appendLine(target,
               tr("Ошибка ККТ: code=%1 source=%2 category=%3 description=%4")
                   .arg(QString::number(response.m_errorCode), response.m_errorSource,
                        QString::number(response.m_errorCategory), response.m_errorDescription));
}
