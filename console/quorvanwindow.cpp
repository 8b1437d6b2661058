#include "quorvanwindow.h"
#include "ui_baseoptab.h"
#include "ui_cashoptab.h"
#include "ui_firmwareoptab.h"
#include "ui_nonfiscaltab.h"
#include "ui_quorvanwindow.h"
#include "ui_reportoptab.h"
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
#include <QScrollBar>

#include <exception>

using namespace ofdfnarm;

namespace {

// Built once during static initialisation; the window title and programVersion share it.
const QString kProgramVersion = quorvanVersionText();
// Shown in the title after the program version: 10 and 7 read as p.10.7.
constexpr int kProtocolVersionMajor = 10;
constexpr int kProtocolVersionMinor = 7;
// Counted in bytes and applied after masking. The hex line spells a byte with two digits, so it
// can reach 200000 characters.
constexpr int kRawLogLimit = 100000;
constexpr int kKktTcpPort = 6667;

// One function for the whole process, held in a local static so that it exists at its first use.
// It is empty until setMessageBoxFunction fills it.
QuorvanWindow::MessageBoxFunction &messageBoxFunction()
{
    static QuorvanWindow::MessageBoxFunction function;
    return function;
}

// The command code of a serialised request envelope; 0 when it has none.
quint32 requestCommand(const QByteArray &request)
{
    static const QByteArray open = QByteArrayLiteral("<Command>");
    static const QByteArray close = QByteArrayLiteral("</Command>");
    // The first element of the form <Command>digits</Command>, as a pattern search finds it.
    for (int at = request.indexOf(open); at >= 0; at = request.indexOf(open, at + 1)) {
        const int from = at + open.size();
        int end = from;
        while (end < request.size() && request.at(end) >= '0' && request.at(end) <= '9')
            ++end;
        if (end > from && request.mid(end, close.size()) == close)
            return request.mid(from, end - from).toUInt();
    }
    return 0;
}

const char kPosPasswordVariable[] = "QUORVAN_POS_PASSWORD";

} // namespace

// The low byte of Result, except that a Result whose low byte alone is 0 (256, 512, ...)
// still is an error and gives 255.
quint8 QuorvanWindow::resultCode(const ZebArmResponse &response)
{
    // A Result of 258 (0x102) has the low byte 2 and gives 2; 512 has the low byte 0 and gives
    // 255. The page handlers take 0 for success, so a failed Result must not shrink to 0 here.
    const quint8 low = quint8(response.m_result & 0xff);
    return response.m_result != 0 && low == 0 ? quint8(0xff) : low;
}

QString QuorvanWindow::programVersion()
{
    return kProgramVersion;
}

QString QuorvanWindow::takePosPasswordFromEnvironment()
{
    // The static keeps the first reading: the environment is asked once, and later calls get the
    // same text whatever the variable holds by then.
    static const QString password = [] {
        return QString::fromLocal8Bit(takeSecretFromEnvironment(kPosPasswordVariable).c_str());
    }();
    return password;
}

bool QuorvanWindow::isValidHost(const QString &host)
{
    // localhost is accepted before the POS host rule is asked, so it passes whatever that rule
    // says of it.
    return host == QLatin1String("localhost") || SshTunnel::isValidPosHost(host);
}

bool QuorvanWindow::isValidTcpPort(const QString &port)
{
    return SshTunnel::isValidPosPort(port);
}

QuorvanWindow::QuorvanWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_ui(new Ui::QuorvanWindow)
    , m_tcpClient(nullptr)
    , m_comTransport(nullptr)
    , m_log(QStringLiteral("main"))
{
    m_answerTimer.setSingleShot(true);
    m_heldTimer.setSingleShot(true);
    connect(&m_heldTimer, &QTimer::timeout, this, [this] { showHeldArea(m_heldArea); });
    m_answerTimeout = scaledWait(30000);
    m_pppStageWait = scaledWait(1000);

    m_ui->setupUi(this);
    setWindowTitle(tr("Quorvan v.%1 (p.%2.%3)")
                       .arg(kProgramVersion)
                       .arg(kProtocolVersionMajor)
                       .arg(kProtocolVersionMinor));

    m_exchangeStatus = new ExchangeStatus(statusBar(), this);
    keepShapedLines(m_ui->ConnectResultPlainTextEdit);
    m_addItemDialog = new AddItemWidget(this);
    m_receiptFooterDialog = {tr("Редактирование нижнего колонтитула"),
                             tr("****************************************\nСпасибо за "
                                "покупку!\n****************************************\n")};
    m_receiptHeaderDialog = {tr("Редактирование текста заголовка"),
                             tr("****************************************\nЗдравствуйте!\n"
                                "****************************************\n")};
    m_moneyOperationFooterDialog
        = {tr("Редактирование нижнего колонтитула"),
           tr("100 руб.    *2    =200.00\n 50 руб.    *1     =50.00\n 10 руб.    *3     "
              "=30.00\n  1 руб.    *4      =4.00\n\n")};
    m_moneyOperationHeaderDialog = {tr("Редактирование текста заголовка"), tr("Касса № 1\n\n")};
    m_zReportHeaderDialog
        = {tr("Редактирование текста заголовка Z-Отчета"), tr("Касса № 1\nСмена № 1\n\n")};
    m_zReportFooterDialog = {tr("Редактирование текста нижнего колонтитула Z-Отчета"), QString()};
    m_xReportHeaderDialog
        = {tr("Редактирование текста заголовка X-Отчета"), tr("Касса № 1\nСмена № 1\n\n")};
    m_xReportFooterDialog = {tr("Редактирование текста нижнего колонтитула X-Отчета"), QString()};
    m_customerDisplayDialog = {tr("Текст для вывода на дисплей покупателя"),
                               tr("Строка             1Строка             2")};

    // Connection page and the pages built so far; every other page wires its own buttons.
    connect(m_ui->ConnectPushButton, &QPushButton::clicked, this,
            &QuorvanWindow::slot_ConnectPushButton);
    connect(m_ui->kktConnectionModeRS232_RadioButton, &QRadioButton::clicked, this,
            &QuorvanWindow::connectTypeChange);
    connect(m_ui->kktConnectionModeTCPIP_RadioButton, &QRadioButton::clicked, this,
            &QuorvanWindow::connectTypeChange);
    connect(m_ui->kktConnectionModePPP_RadioButton, &QRadioButton::clicked, this,
            &QuorvanWindow::connectTypeChange);
    connect(m_ui->kktRequisitesPrintPushButton, &QPushButton::clicked, this,
            &QuorvanWindow::slot_kktRequisitesPrintPushButton);
    connect(this, &QuorvanWindow::signal_kktGetSettingsFactoryNum, this,
            &QuorvanWindow::slot_kktGetSettingsFactoryNum);
    connect(&m_tcpClient, &CXMLProtocolClient::answerReady, this,
            &QuorvanWindow::slot_kktAnswerReady);
    connect(&m_tcpClient, &CXMLProtocolClient::connectionLost, this,
            &QuorvanWindow::slot_kktConnectionLost);
    // After a late answer the client awaits nothing of its own: a connection the register
    // closes then still ends the request awaited, at once.
    connect(&m_tcpClient.socket(), &QAbstractSocket::disconnected, this, [this] {
        // The client has reported what it awaited itself by now.
        if (m_tcpClient.socket().error() != QAbstractSocket::RemoteHostClosedError
            || !m_outstanding.active || m_outstanding.lost
            || m_ui->kktConnectionModeRS232_RadioButton->isChecked())
            return;
        const QString requestId = m_outstanding.requestId;
        const QString reason
            = tr("Соединение закрыто ККТ до ответа (%1)").arg(m_tcpClient.socket().errorString());
        QTimer::singleShot(0, this, [this, requestId, reason] {
            if (m_outstanding.active && !m_outstanding.lost && m_outstanding.requestId == requestId)
                slot_kktConnectionLost(reason);
        });
    });
    connect(&m_comTransport, &CComTransport::readyProc, this, &QuorvanWindow::slot_kktAnswerReady);

    setupFirmwareTimers();
    // Every other tab's form is built when the tab is first shown.
    connect(m_ui->BaseOPWidget, &QTabWidget::currentChanged, this,
            [this](int index) { buildTabForm(m_ui->BaseOPWidget->widget(index)); });
    buildTabForm(m_ui->BaseOPWidget->currentWidget());

    kktSetDisconnected();
    m_ui->kktConnectionModeRS232_RadioButton->setChecked(true);
    connectTypeChange();

    // Ports 1 to 65535; addresses of letters, digits, points and hyphens (checked in full
    // before a connect).
    auto *portValidator = new QRegExpValidator(
        QRegExp(QStringLiteral("[1-9][0-9]{0,3}|[1-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}"
                               "|655[0-2][0-9]|6553[0-5]")),
        this);
    m_ui->kktTCPport_LineEdit->setValidator(portValidator);
    m_ui->posTCPport_LineEdit->setValidator(portValidator);
    auto *hostValidator = new QRegExpValidator(QRegExp(QStringLiteral("[A-Za-z0-9.-]*")), this);
    m_ui->kktIPAddressLineEdit->setValidator(hostValidator);
    m_ui->posIPAddress_LineEdit->setValidator(hostValidator);
    m_ipAddressPattern = QRegExp(settingschecks::ipv4Pattern(), Qt::CaseSensitive, QRegExp::RegExp);

    // Once the window holds a POS password, typed or from the environment, no core dump and
    // no other user's debugger sees it.
    connect(m_ui->posPassword_LineEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        static bool undumpable = false;
        if (undumpable || text.isEmpty())
            return;
        undumpable = makeProcessUndumpable();
        if (!undumpable)
            m_log.fatal(QStringLiteral("The POS password may show in a core dump: "
                                       "PR_SET_DUMPABLE failed"));
    });
    // The POS password is never built in; the environment may supply it for the run.
    m_ui->posPassword_LineEdit->setText(takePosPasswordFromEnvironment());
    m_sshTunnel.extractClient();

    if (m_comTransport.LoadParam()) {
        const auto params = m_comTransport.getParams();
        int portIndex = params.m_port_num == 0 ? 0 : params.m_port_num - 1;
        if (portIndex >= m_ui->COMNumCB->count()) {
            m_log.warning(QStringLiteral("rarud-pos.ini: COM port %1 is not one of COM1 to COM%2, "
                                         "COM1 is selected")
                              .arg(params.m_port_num)
                              .arg(m_ui->COMNumCB->count()));
            portIndex = 0;
        }
        m_ui->COMNumCB->setCurrentIndex(portIndex);
        try {
            m_ui->rs232_POStoKKT_flowControl_comboBox->setCurrentIndex(
                rs232_flowControl_get_uiId_by_kktId(params.m_Flowcontrol));
        } catch (const std::exception &) {
            // Logged by the mapping; a stored value it does not know selects "None".
            m_ui->rs232_POStoKKT_flowControl_comboBox->setCurrentIndex(0);
        }
    } else {
        m_log.fatal(QStringLiteral("m_com_client.LoadParam() failed"));
        m_ui->COMNumCB->setCurrentIndex(0);
        m_ui->rs232_POStoKKT_flowControl_comboBox->setCurrentIndex(
            rs232_flowControl_get_uiId_by_kktId(0));
    }

    restoreConnectionSettings();

    connect(&m_answerTimer, &QTimer::timeout, this, &QuorvanWindow::requestTimeout,
            Qt::UniqueConnection);
}

QuorvanWindow::~QuorvanWindow()
{
    // The members still to go must not call back into a window without its form.
    m_tcpClient.disconnect(this);
    deleteTabForms();
    delete m_ui;
    delete m_addItemDialog;
}

// Replaces the message box for all windows of the process. An empty function brings the real
// QMessageBox back, as showMessageBox tests it before use.
void QuorvanWindow::setMessageBoxFunction(MessageBoxFunction function)
{
    messageBoxFunction() = std::move(function);
}

// A function that was set answers in place of the box and is not given defaultButton. Otherwise
// exec() holds the caller in an event loop of its own, where timers and answers go on; callers
// therefore bring their state in order before they call this.
QMessageBox::StandardButton QuorvanWindow::showMessageBox(QMessageBox::Icon icon,
                                                          const QString &title, const QString &text,
                                                          QMessageBox::StandardButtons buttons,
                                                          QMessageBox::StandardButton defaultButton)
{
    if (messageBoxFunction())
        return messageBoxFunction()(this, icon, title, text, buttons);
    QMessageBox box(icon, title, text, buttons, this);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(box.exec());
}

void QuorvanWindow::closeEvent(QCloseEvent *event)
{
    // The shop cannot sell while an interrupted upload leaves its cash service stopped.
    if (m_posServiceStopped) {
        m_log.warning(QStringLiteral("closeEvent() - firmware upload interrupted, starting the "
                                     "POS cash service again"));
        m_posServiceStopped = false;
        const bool started = controlPosService(true);
        m_log.info(QStringLiteral("closeEvent() - POS cash service start %1")
                       .arg(started ? QStringLiteral("done")
                                    : QStringLiteral("failed: %1").arg(m_sshTunnel.statusText())));
    }
    // A fiscal request still awaiting its answer is kept in the journal.
    if (m_outstanding.active)
        giveUpOutstanding(tr("окно закрыто до ответа"));
    stop_ppp_connection();
    m_sshTunnel.removeClient();
    event->accept();
}

// Clears what the status and the settings answers filled in, so that data of one register cannot
// stay beside that of the next. Model 0 goes with the empty model name.
void QuorvanWindow::clearKktRequisites()
{
    m_kktFactoryNumber.clear();
    m_fnFactoryNumber.clear();
    m_eth0Mac.clear();
    m_eth0Ip.clear();
    m_kktFwVersion.clear();
    m_fnFwVersion.clear();
    m_kktModelName.clear();
    m_kktModel = 0;
}

// First half of a handover: the description waits in m_noted until kktSendRequest copies it to
// m_outstanding. The note of an earlier request is wiped as a whole, so operation and body have to
// be filled in after this call, as sendPageRequest does. lostText carries a %1 for the reason.
void QuorvanWindow::noteRequest(QPlainTextEdit *area, const QString &lostText, quint32 command)
{
    m_noted = OutstandingRequest();
    m_noted.area = area;
    m_noted.lostText = lostText;
    m_noted.command = command;
    m_requestNoted = true;
}

void QuorvanWindow::slot_kktConnectionLost(const QString &reason)
{
    m_answerTimer.stop();
    m_exchangeStatus->connectionClosed();
    m_outstanding.lost = true;
    m_log.warning(
        QStringLiteral("Answer to %1 lost: %2").arg(commandName(m_outstanding.command), reason));
    if (m_outstanding.area)
        appendLine(m_outstanding.area, m_outstanding.lostText.arg(reason));
    if (m_outstanding.active)
        giveUpOutstanding(reason);
    // A firmware transfer waits for no timeout now: it ends here, as on a disconnect.
    const bool transfer = m_fwUploadState != FirmwareUploadState::Idle || m_fwDownload.isRunning();
    if (transfer) {
        if (!m_outstanding.area)
            appendLine(firmwareForm()->FWResultLE, reason);
        endFirmwareUpload(false);
        if (m_fwDownload.isRunning())
            endFirmwareDownload(false);
    }
    settleUncertainSoon();
}

bool QuorvanWindow::refuseWhileAwaited(quint32 command, QString &errorText)
{
    if (!m_outstanding.active)
        return false;
    errorText
        = tr("Ожидается ответ на %1, запрос не отправлен").arg(commandName(m_outstanding.command));
    m_log.warning(QStringLiteral("%1 not sent: the answer to %2 is awaited (%3 ms)")
                      .arg(commandName(command), commandName(m_outstanding.command))
                      .arg(m_outstanding.sent.elapsed()));
    m_requestNoted = false;
    return true;
}

void QuorvanWindow::giveUpOutstanding(const QString &why)
{
    if (!m_deferredFiscal.isEmpty() && m_outstanding.baseline) {
        // The fiscal request waiting for its baseline is not sent.
        const PageRequest deferred = m_deferredFiscal.takeFirst();
        appendLine(deferred.resultArea,
                   tr("%1 не отправлено: %2 перед операцией не получен (%3)")
                       .arg(deferred.progressText,
                            m_outstanding.command == EXTCMD_POS_GET_KKT_COUNTERS
                                ? tr("ответ на запрос счетчиков ККТ")
                                : tr("ответ на запрос статуса"),
                            why));
    }
    OutstandingRequest ended = m_outstanding;
    m_outstanding.active = false;
    ended.active = false;
    m_earlier.append(ended);
    // An answer older than these is not waited for any more.
    while (m_earlier.size() > 16)
        m_earlier.removeFirst();
    if (m_ledger.isInFlight(ended.requestId))
        markUncertain(ended.requestId, ended.area, why);
}

void QuorvanWindow::markUncertain(const QString &requestId, QPlainTextEdit *area,
                                  const QString &reason)
{
    const QString operation = m_ledger.inFlight().operation;
    if (!m_ledger.markUncertain(requestId, reason))
        return;
    m_uncertainAreas.insert(normalizedRequestId(requestId), area);
    m_settleStatusAsked = false;
    m_settleCountersAsked = false;
    m_log.warning(QStringLiteral("Outcome of \"%1\" (RequestId %2) not known: %3")
                      .arg(operation, requestId, reason));
    if (area)
        appendLine(area, tr("Исход операции \"%1\" неизвестен: %2").arg(operation, reason));
    keepInJournal(requestId, true);
}

bool QuorvanWindow::kktSendRequest(const QByteArray &request, QString &errorText, bool checkPosLink)
{
    errorText.clear();
    // One request at a time: an answer awaited is never given up for another request.
    if (refuseWhileAwaited(requestCommand(request), errorText))
        return false;
    m_timedOut = false;
    if (m_requestNoted) {
        m_outstanding = m_noted;
    } else {
        m_outstanding = OutstandingRequest();
        m_outstanding.command = requestCommand(request);
        // Firmware parts are sent without a note: their page is the firmware tab.
        if (m_outstanding.command == EXTCMD_POS_FIRMWARE_UPLOAD
            || m_outstanding.command == EXTCMD_POS_FIRMWARE_DOWNLOAD) {
            m_outstanding.area = firmwareForm()->FWResultLE;
            m_outstanding.lostText = QStringLiteral("%1");
        }
    }
    m_requestNoted = false;
    m_outstanding.lost = false;
    m_outstanding.requestId = requestIdOf(request);
    m_answerTimer.stop();
    m_answerTimer.start(m_answerTimeout);
    m_log.info(QStringLiteral("kkt command session timer started"));
    m_kktResponseProcessed = false;
    m_log.info(QStringLiteral("m_kktResponseProcessed=FALSE"));
    // Awaited while it is being sent: an answer may come from the nested waits of the send.
    m_outstanding.active = true;
    m_outstanding.sent.start();

    bool result = false;
    if (m_ui->kktConnectionModeRS232_RadioButton->isChecked()) {
        result = m_comTransport.sendData(request);
        errorText = m_comTransport.statusText();
    } else if (m_ui->kktConnectionModeTCPIP_RadioButton->isChecked()) {
        const QString ip = m_ui->kktIPAddressLineEdit->text();
        const QString port = m_ui->kktTCPport_LineEdit->text();
        m_log.info(QStringLiteral("settting peer connection params IP address=%1 TCP port=%2")
                       .arg(ip, port));
        if (checkKktPeer(ip, port, errorText)) {
            m_tcpClient.setPeer(ip, port);
            result = m_tcpClient.sendRequest(request);
            errorText = m_tcpClient.statusText();
        }
    } else if (m_ui->kktConnectionModePPP_RadioButton->isChecked()) {
        QApplication::processEvents();
        if (checkPosLink
            && !pingKKTthroughPOS(m_ui->posIPAddress_LineEdit->text(),
                                  m_ui->posTCPport_LineEdit->text())) {
            errorText = tr("Ошибка подключения c кассы на ККТ");
            result = false;
        }
        if (errorText.isEmpty()) {
            m_tcpClient.setPeerLocalDefault();
            result = m_tcpClient.sendRequest(request);
            errorText = m_tcpClient.statusText();
        }
    }

    if (result) {
        if (m_outstanding.active)
            m_exchangeStatus->started(m_outstanding.command);
    } else {
        m_answerTimer.stop();
        m_outstanding.active = false;
        m_exchangeStatus->sendFailed(errorText);
    }
    return result;
}

void QuorvanWindow::slot_kktAnswerReady(const QByteArray &answer)
{
    m_log.info(QStringLiteral("--- QuorvanWindow::slot_kktAnswerReady() begin"));

    // A proxy password never reaches the log: both raw lines are made from the masked bytes,
    // every byte of them in hex, the text with its control bytes escaped.
    const QString maskedAnswer = maskPasswords(QString::fromUtf8(answer));
    const QByteArray logged = maskPasswordBytes(answer).left(kRawLogLimit);
    m_log.info(QStringLiteral("[slot_kktAnswerReady] >> Raw data     (first %1 bytes): %2")
                   .arg(kRawLogLimit)
                   .arg(escapedLogText(logged)));
    m_log.info(QStringLiteral("[slot_kktAnswerReady] >> Raw data hex (first %1 bytes): %2")
                   .arg(kRawLogLimit)
                   .arg(QString::fromLatin1(logged.toHex())));

    const QString formatError = tr("Ошибка формата данных");
    ZebArmResponse response;
    try {
        response.fromString(QString::fromUtf8(answer));
    } catch (const std::exception &error) {
        // Neither its identifier nor its code can be read: it is taken as the answer awaited,
        // which ends without a usable answer.
        m_answerTimer.stop();
        m_exchangeStatus->unreadableAnswer();
        m_log.info(QStringLiteral("[slot_kktAnswerReady] Error: %1 (%2)")
                       .arg(formatError, errorText(error)));
        if (m_outstanding.active) {
            if (m_outstanding.area)
                appendLine(m_outstanding.area,
                           tr("Ответ на %1 не разобран: %2")
                               .arg(commandName(m_outstanding.command), errorText(error)));
            giveUpOutstanding(tr("ответ не разобран"));
        }
        settleUncertainSoon();
        showMessageBox(QMessageBox::Warning, QString(), formatError);
        emit answerHandled();
        return;
    }

    if (response.commandCode() == EXTCMD_POS_FIRMWARE_DOWNLOAD_RESPONSE)
        m_log.info(QStringLiteral("[slot_kktAnswerReady]"));
    else
        m_log.info(QStringLiteral("[slot_kktAnswerReady] >> Response data: %1").arg(maskedAnswer));
    const QString resultText = QStringLiteral("(%1 - %2) %3")
                                   .arg(response.m_errorCode)
                                   .arg(response.m_errorSource, response.m_errorDescription);
    m_log.info(QStringLiteral("[slot_kktAnswerReady] >> Response result: %1").arg(resultText));

    // The awaited request's answer carries its answer code and, when the register writes one,
    // its RequestId; any other answer is late or foreign and stops no timer.
    const bool noId = response.m_requestId.trimmed().isEmpty();
    const bool ownId = m_outstanding.active
        && (noId || sameRequestId(response.m_requestId, m_outstanding.requestId));
    const bool ownCode = response.commandCode() == m_outstanding.command + 1;
    if (ownId && ownCode) {
        handleAwaitedAnswer(response, resultText);
    } else if (ownId && !noId) {
        // Its own identifier with another code: the request ends without a usable answer.
        m_answerTimer.stop();
        m_exchangeStatus->unreadableAnswer();
        m_log.warning(
            QStringLiteral("Answer %1 to %2 carries another command code")
                .arg(commandName(response.commandCode()), commandName(m_outstanding.command)));
        if (m_outstanding.area)
            appendLine(
                m_outstanding.area,
                tr("Ответ на %1 пришёл с кодом команды %2")
                    .arg(commandName(m_outstanding.command), commandName(response.commandCode())));
        giveUpOutstanding(tr("ответ с другим кодом команды"));
        settleUncertainSoon();
    } else {
        handleLateAnswer(response, resultText);
    }
    m_log.info(QStringLiteral("--- QuorvanWindow::slot_kktAnswerReady() end"));
    emit answerHandled();
}

void QuorvanWindow::handleAwaitedAnswer(const ZebArmResponse &response, const QString &resultText)
{
    m_answerTimer.stop();
    const OutstandingRequest request = m_outstanding;
    // Ended before the handlers run: a chain sends its next request from them.
    m_outstanding.active = false;
    m_exchangeStatus->answered(response.commandCode(), response.m_result, response.m_errorCode);

    if (!m_deferredFiscal.isEmpty() && request.baseline) {
        takeBaseline(m_deferredFiscal.takeFirst(), response, resultText);
        return;
    }
    const bool fiscal = m_ledger.isInFlight(request.requestId);
    if (fiscal && response.m_result == 0) {
        const QStringList mismatches
            = fiscalAnswerMismatches(request.command, request.body, response.m_responseData,
                                     expectedDocumentNumber(m_ledger.inFlight().baseline));
        if (!mismatches.isEmpty()) {
            // Not shown as a success: what the register did is settled from the FN.
            for (const QString &line : mismatches) {
                m_log.warning(
                    QStringLiteral("Answer %1: %2").arg(commandName(response.commandCode()), line));
                if (request.area)
                    appendLine(request.area, tr("Ответ ККТ не совпадает с запросом: %1").arg(line));
            }
            markUncertain(request.requestId, request.area, tr("ответ не совпадает с запросом"));
            // Its own answer may still come (this one may have been another's, repeated).
            m_earlier.append(request);
            m_kktResponseProcessed = true;
            settleUncertainSoon();
            return;
        }
    }
    if (response.m_result != 0)
        showMessageBox(QMessageBox::Warning, QString(), resultText);

    try {
        if (m_connected)
            kktProcessResponseConnected(response, resultText);
        else
            kktProcessResponseDisconnected(response, resultText);
    } catch (const std::exception &error) {
        const QString formatError = QStringLiteral("Ошибка формата данных");
        m_exchangeStatus->unreadableAnswer();
        m_log.info(QStringLiteral("[slot_kktAnswerReady] Error: %1 (%2)")
                       .arg(formatError, errorText(error)));
        if (fiscal) {
            if (request.area)
                appendLine(request.area,
                           tr("Ответ на %1 не разобран: %2")
                               .arg(commandName(request.command), errorText(error)));
            markUncertain(request.requestId, request.area, tr("ответ не разобран"));
            settleUncertainSoon();
        }
        showMessageBox(QMessageBox::Warning, QString(), formatError);
        return;
    }
    if (fiscal)
        fiscalAnswered(request.requestId);
    if (response.m_result == 0 && request.command == EXTCMD_POS_GETSTATUS)
        settleFromStatus(response.m_responseData);
    if (response.m_result == 0 && request.command == EXTCMD_POS_GET_KKT_COUNTERS)
        settleFromCounters(response.m_responseData);

    m_log.info(QStringLiteral("m_kktResponseProcessed=TRUE"));
    m_kktResponseProcessed = true;
    settleUncertainSoon();
}

void QuorvanWindow::kktProcessResponseConnected(const ZebArmResponse &response,
                                                const QString &resultText)
{
    m_log.info(QStringLiteral("QuorvanWindow::kktProcessResponseConnected() begin"));
    const quint8 result = resultCode(response);
    const QString &body = response.m_responseData;

    switch (response.m_command.toInt()) {
    case EXTCMD_POS_GET_COMMAND_STATUS_RESPONSE:
        break;
    case EXTCMD_POS_GETSTATUS_RESPONSE:
        processKKTResponseGetStatus(result, resultText, body);
        break;
    case EXTCMD_POS_OPEN_CASH_DRAWER_RESPONSE:
        appendLine(nonFiscalForm()->CashDrawerResult,
                   tr("\n* Открытие денежного ящика завершено *"));
        if (response.m_result != 0)
            appendLine(nonFiscalForm()->CashDrawerResult,
                       tr("\n* %1: %2 *").arg(response.m_result).arg(resultText));
        break;
    case EXTCMD_POS_GET_KKT_COUNTERS_RESPONSE:
        getKktCountersResp(result, resultText, body);
        break;
    default:
        if (dispatchCashPages(response, resultText))
            break;
        if (dispatchReportPages(response, resultText))
            break;
        if (dispatchSettingsPages(response, resultText))
            break;
        if (dispatchFirmwarePages(response, resultText))
            break;
        m_log.info(QStringLiteral("Unknown response code"));
        break;
    }
    m_log.info(QStringLiteral("QuorvanWindow::kktProcessResponseConnected() end"));
}

void QuorvanWindow::requestTimeout()
{
    m_answerTimer.stop();
    m_timedOut = true;
    m_exchangeStatus->timedOut(m_answerTimeout);
    const QString seconds = QString::number(m_answerTimeout / 1000.0);
    m_log.warning(QStringLiteral("No answer to %1 within %2 ms")
                      .arg(commandName(m_outstanding.command))
                      .arg(m_answerTimeout));
    if (m_outstanding.active) {
        if (m_outstanding.area)
            appendLine(
                m_outstanding.area,
                tr("Нет ответа на %1 за %2 с").arg(commandName(m_outstanding.command), seconds));
        giveUpOutstanding(tr("нет ответа за %1 с").arg(seconds));
    }
    settleUncertainSoon();
    showMessageBox(QMessageBox::Warning, tr("Запрос"),
                   tr("Превышено время ожидания, ККТ не отвечает"), QMessageBox::Ok);
}

void QuorvanWindow::requestTimeoutUploadFW()
{
    m_answerTimer.stop();
    m_exchangeStatus->timedOut(m_answerTimeout);
    const QString seconds = QString::number(m_answerTimeout / 1000.0);
    m_log.warning(QStringLiteral("No answer to %1 within %2 ms")
                      .arg(commandName(m_outstanding.command))
                      .arg(m_answerTimeout));
    // Set first: an answer that comes while the POS service starts is already late.
    m_timedOut = true;
    if (m_outstanding.active) {
        if (m_outstanding.area)
            appendLine(
                m_outstanding.area,
                tr("Нет ответа на %1 за %2 с").arg(commandName(m_outstanding.command), seconds));
        giveUpOutstanding(tr("нет ответа за %1 с").arg(seconds));
    }
    // Groups enabled, the POS service started (once), the timer back on requestTimeout.
    endFirmwareUpload(false);
    showMessageBox(QMessageBox::Warning, tr("Запрос"),
                   tr("Превышено время ожидания, ККТ не отвечает"), QMessageBox::Ok);
}

// Waits in steps until an answer has been processed, and returns whether one was. False covers
// both a lost connection and the end of the time.
bool QuorvanWindow::kktResponseProcessedWait(int timeoutMs)
{
    m_log.info(QStringLiteral("--- QuorvanWindow::kktResponseProcessedWait() begin"));
    QElapsedTimer elapsed;
    elapsed.start();
    // An answer lost on the way will not come: no use waiting for it.
    while (!m_kktResponseProcessed && !m_outstanding.lost) {
        // The time is checked after each step, so the wait can overrun: a limit of 120 ms is
        // noticed at about 150, after the third step.
        waitMs(50);
        if (elapsed.elapsed() > timeoutMs)
            break;
    }
    m_log.info(QStringLiteral("--- QuorvanWindow::kktResponseProcessedWait() end (result=%1)")
                   .arg(m_kktResponseProcessed ? 1 : 0));
    return m_kktResponseProcessed;
}

// Waits without freezing the window: the local loop goes on delivering events, so answers,
// timeouts and clicks may change members before it returns. Callers have to test their state again
// afterwards.
void QuorvanWindow::waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString QuorvanWindow::TextDialog::text() const
{
    // Edited text is read from the dialog itself once it exists; until then the initial text given
    // in the constructor applies, and a request can use it without the dialog ever being opened.
    return dialog ? dialog->text() : initialText;
}
