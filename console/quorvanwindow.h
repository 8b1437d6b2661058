#pragma once

#include "ccomtransport.h"
#include "cxmlprotocolclient.h"
#include "firmwareparts.h"
#include "fiscaljournal.h"
#include "fiscalledger.h"
#include "logger.h"
#include "sshtunnel.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QRegExp>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class AddItemWidget;
class ExchangeStatus;
class CEditAdditionalTextDialog;
class QCloseEvent;
class QPlainTextEdit;

namespace Ui {
class QuorvanWindow;
class BaseOPTab;
class CashOPTab;
class NonFiscalTab;
class ReportOPTab;
class ServiceOPTab;
class SettingsOPTab;
class FirmwareOPTab;
} // namespace Ui

namespace ofdfnarm {
struct CCOMPortParams;
class CGetStatus;
class CKktCounters;
class CProxySettings;
class CSettings;
class ZebArmResponse;
} // namespace ofdfnarm

// The operator console: one window whose tabs hold one page per KKT operation.
class QuorvanWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Every modal message box of the window goes through this function (tests replace it).
    using MessageBoxFunction = std::function<QMessageBox::StandardButton(
        QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
        QMessageBox::StandardButtons buttons)>;

    explicit QuorvanWindow(QWidget *parent = nullptr);
    ~QuorvanWindow() override;

    // "008.16.183": the banner and the title show it.
    static QString programVersion();

    // QUORVAN_POS_PASSWORD as it was at the first call; the variable is removed from the
    // environment then, so no child process inherits it. main calls it first thing.
    static QString takePosPasswordFromEnvironment();

    // The parts of a connection that the operator types, checked before any connect.
    static bool isValidHost(const QString &host);
    static bool isValidTcpPort(const QString &port);

    // An empty function restores the real message boxes.
    static void setMessageBoxFunction(MessageBoxFunction function);

    // The firmware tab's file dialogs go through this function (tests replace it); it returns
    // the chosen path, empty when cancelled.
    using FileDialogFunction
        = std::function<QString(QWidget *parent, bool save, const QString &caption,
                                const QString &path, const QString &filter)>;
    static void setFileDialogFunction(FileDialogFunction function);
    bool isFirmwareUploadRunning() const { return m_fwUploadState != FirmwareUploadState::Idle; }
    bool isFirmwareDownloadRunning() const { return m_fwDownload.isRunning(); }
    // True while the answer timer's timeout goes to requestTimeoutUploadFW.
    bool isAnswerTimerOnUploadTimeout() const { return m_answerTimerOnUpload; }

    bool isKktConnected() const { return m_connected; }
    bool isResponseProcessed() const { return m_kktResponseProcessed; }
    bool isTimedOut() const { return m_timedOut; }
    // True from a send until its answer, its timeout, its loss or a disconnect.
    bool isAnswerAwaited() const { return m_outstanding.active; }
    // True while a fiscal request's outcome is not known (of any register).
    bool hasUncertainFiscalOperation() const { return m_ledger.hasUncertain(); }
    int uncertainFiscalOperations() const { return int(m_ledger.uncertain().size()); }
    int answerTimeout() const { return m_answerTimeout; }
    int kktModel() const { return m_kktModel; }
    const SshTunnel &sshTunnel() const { return m_sshTunnel; }

    // Selects a connection mode and its peer from "tcp:HOST:PORT", "com:N" or
    // "pos:HOST:PORT"; false with the reason in errorText when the text is not one of
    // these or names no usable host or port (1 to 65535).
    bool selectConnection(const QString &spec, QString &errorText);
    // The user the tool logs in as on the POS.
    void setPosUser(const QString &user);

    bool kktSendRequest(const QByteArray &request, QString &errorText, bool checkPosLink);
    // resultArea: where a lost answer is reported (the page that asked).
    bool kktRequestGetStatus(QString &errorText, QPlainTextEdit *resultArea = nullptr);
    bool kktResponseProcessedWait(int timeoutMs);
    void waitMs(int ms);

    void kktConnect();
    void kktDisconnect();
    void kktSetConnected();
    void kktSetDisconnected();
    void uiSetupKKTconnected();
    void uiSetupKKTdisconnected();
    void printKktRequisites(QPlainTextEdit *target);
    void printKktError(const ofdfnarm::ZebArmResponse &response, QPlainTextEdit *target);

    void kktProcessResponseConnected(const ofdfnarm::ZebArmResponse &response,
                                     const QString &resultText);
    void kktProcessResponseDisconnected(const ofdfnarm::ZebArmResponse &response,
                                        const QString &resultText);
    bool processDisconnectedKKTResponse_GetStatus(quint8 result, const QString &resultText,
                                                  const QString &body);
    bool processDisconnectedKKTResponse_GetSettings(quint8 result, const QString &resultText,
                                                    const QString &body);

    // SSH tunnel through the POS.
    bool start_ppp_connection(const QString &posIp, const QString &posPort);
    void stop_ppp_connection();
    bool pingKKTthroughPOS(const QString &posIp, const QString &posPort);
    // False when the command failed or was stopped at its time limit (sshTunnel().statusText()).
    bool controlPosService(bool start);
    // True while an upload through the POS has its cash service stopped.
    bool isPosServiceStoppedForUpload() const { return m_posServiceStopped; }

    // Every tab but the connection tab has a form of its own, built into the tab when the tab
    // is first shown (or a widget of it is first needed); its pages are wired then.
    bool isTabFormBuilt(const QWidget *tab) const;
    // Builds the tab's form now, when it is not built yet.
    void buildTabForm(QWidget *tab);
    // All of them, as if every tab had been shown.
    void buildTabForms();

signals:
    void signal_kktGetSettingsFactoryNum();
    // The tab's form has just been built and its pages wired: a page group of another source
    // file places its own widgets into it here.
    void tabFormBuilt(QWidget *tab);
    // An answer has been handled (shown, dispatched, or found unreadable).
    void answerHandled();

public slots:
    void slot_ConnectPushButton();
    void connectTypeChange();
    void slot_kktRequestGetStatus();
    void slot_kktAnswerReady(const QByteArray &answer);
    // The TCP connection ended while a request waited for its answer.
    void slot_kktConnectionLost(const QString &reason);
    void slot_kktGetSettingsFactoryNum();
    void requestTimeout();
    // Takes the place of requestTimeout while a firmware upload runs.
    void requestTimeoutUploadFW();

    // Status and counters pages.
    void get_kkt_counters();

    // Cash pages: receipt, correction, shift, cash in/out, X report (pages_cash.cpp).
    void addItem();
    void remItem();
    void cleanRec();
    void recBuyerAddrActivate(int state);
    void receiptTaxSystemChange(int index);
    void correctionTaxSystemChange(int index);
    void receipt();
    void correction();
    void shift_open();
    void shift_close();
    void moneyoperation_income();
    void moneyoperation_outcome();
    void getxreport();

    // Reports, documents and the service tab (pages_reports.cpp).
    void getsettlement();
    void getofdconfirm();
    void getdocument();
    void getregistrationreport();
    void reprint();
    void slot_nonFiscalPrint();
    // Prints the KKT requisites as a non-fiscal document and copies them to the clipboard.
    void slot_kktRequisitesPrintPushButton();
    void gettime();
    void settime();
    void getregistrationparams();
    void registration();
    void fnclose();
    void regReasonChange(int index);

    // Settings tab, cash drawer and customer display (pages_settings.cpp).
    // (settings page slots)
    void getNetSettings();
    void setNetSettings();
    void setEnabledParams(int index);
    void getproxy();
    void setproxy();
    void proxyAuthActivate(int state);
    void getprintersettings();
    void setprintersettings();
    void getPrinterHeader();
    void setPrinterHeader();
    void getCDsettings();
    void setCDsettings();
    void cashdraweropen();
    void cashdrawerstatus();
    void customerdisplay();
    void slot_PrintModeGet_sendRequestToKKT();
    void slot_PrintModeSet_sendRequestToKKT();
    void rs232_PPPmodeGet();
    void rs232_PPPmodeSet();
    void getCOMPortSettings();
    void setCOMPortSettings();
    void getLogLevelSettings();
    void setLogLevelSettings();

    // Firmware tab (pages_firmware.cpp).
    void chooseFWFile();
    void uploadfwfile();
    void downloadfwfile();
    void saveFWFile();

    // Text dialogs: each runs its dialog modally.
    void editFooter();
    void editHeader();
    void editFooterMO();
    void editHeaderMO();
    void editHeaderSCZReport();
    void editFooterSCZReport();
    void editHeaderXReport();
    void editFooterXReport();
    void editTextCustomerDisplay();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // What a page slot puts into the standard request flow.
    struct PageRequest
    {
        QPlainTextEdit *resultArea = nullptr;
        QString progressText; // appended first, e.g. "Открытие смены..."
        QString logTag; // "[tag] >> Send data: %1" / "[tag] >> Send result: %1"
        quint32 command = 0;
        QByteArray body; // the serialised body; empty for none
        QString failureText; // "%1" is the error text; empty: progressText + " %1"
        bool checkPosLink = true;
        // Names a request that makes a fiscal document or moves money: after its answer timed
        // out, the next such request asks before it is sent.
        QString fiscalOperation;
        QString sendDataLabel = QStringLiteral("Send data"); // "[tag] >> LABEL: %1"
        QString sendResultLabel = QStringLiteral("Send result");
        // Where an answer lost on the way is reported; nullptr: resultArea, as failureText.
        QPlainTextEdit *lostArea = nullptr;
        QString lostText; // "%1" is why
    };

    // What a response handler puts into the standard response flow.
    struct PageResponse
    {
        QPlainTextEdit *resultArea = nullptr;
        QString errorHeader; // e.g. "\n* Ошибка открытия смены *"
        QString logTag; // "[tag] >> ABBR data: %1"
        QString dataLabel; // ABBR
        QString successHeader; // e.g. "\n* Открытие смены успешно *"; empty: none
        bool endLine = true; // "* Конец *\n" after the body lines
        // When the "[tag] >> ABBR data" line is written on success; Never: the handler logs
        // the body itself.
        enum class DataLog { BeforeParse, AfterParse, AfterLines, Never };
        DataLog dataLog = DataLog::BeforeParse;
        // The area shows its first line after the answer, not its last.
        bool showsTop = false;
    };

    // Parses the answer body and returns the lines to show; throws on a format error.
    using BodyLines = std::function<QStringList(const QString &body)>;

    // Standard request flow: the area is to show the progress text alone (see holdArea)...
    void startPageRequest(QPlainTextEdit *resultArea, const QString &progressText);
    // ...then build the envelope around the body, log it, send it and report a failure.
    bool sendPageRequest(const PageRequest &request);
    bool sendPageRequest(const PageRequest &request, QString &errorText);
    // Both steps at once, for pages with nothing to check in between.
    bool runPageRequest(const PageRequest &request);

    // Standard response flow; false after an error answer. All lines are appended only after
    // the body parsed, so a format error leaves the area as it was.
    bool showPageResponse(const PageResponse &page, quint8 result, const QString &resultText,
                          const QString &body, const BodyLines &lines);

    QMessageBox::StandardButton
    showMessageBox(QMessageBox::Icon icon, const QString &title, const QString &text,
                   QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                   QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // Names the page that waits for the next request's answer (area and its line, "%1": why
    // the answer was lost) and the command; kktSendRequest takes it over. Requests sent
    // without a note are only logged when their answer is lost.
    void noteRequest(QPlainTextEdit *area, const QString &lostText, quint32 command);

    // Answers: the awaited request's own, a late one to an earlier request, or none of them.
    void handleAwaitedAnswer(const ofdfnarm::ZebArmResponse &response, const QString &resultText);
    void handleLateAnswer(const ofdfnarm::ZebArmResponse &response, const QString &resultText);
    // Ends the wait for the awaited request without its answer (why: for the log and the
    // page); its answer may still come as a late one.
    void giveUpOutstanding(const QString &why);
    // True with the line that says what is awaited when a request is awaited.
    bool refuseWhileAwaited(quint32 command, QString &errorText);
    // A fiscal request whose outcome is not known: its page says so and the FN is asked.
    void markUncertain(const QString &requestId, QPlainTextEdit *area, const QString &reason);
    // The status or counters answer of the awaited request, against the uncertain operation.
    void settleFromStatus(const QString &body);
    // The status (counters) answer read from its body once for all who need it; throws as
    // reading does.
    const ofdfnarm::CGetStatus &statusOf(const QString &body);
    const ofdfnarm::CKktCounters &countersOf(const QString &body);
    void settleFromCounters(const QString &body);
    enum class SettledBy { Status, Counters, LateAnswer };
    void showSettlement(const ofdfnarm::FiscalLedger::Settlement &settlement, SettledBy source);
    void showSettlements(const QList<ofdfnarm::FiscalLedger::Settlement> &settlements,
                         SettledBy source);
    // The baseline read before a fiscal request came: kept for it, then the request is sent.
    void takeBaseline(const PageRequest &deferred, const ofdfnarm::ZebArmResponse &response,
                      const QString &resultText);
    // The register's journal: what an earlier run (or quorvan-cli) left uncertain is taken in
    // and settled from the connect-time status; uncertain operations of other registers are
    // named.
    void takeJournal();
    ofdfnarm::FiscalJournal journal() const;
    // added: a request that has just become uncertain; else one the journal already holds.
    void keepInJournal(const QString &requestId, bool added);
    // The journal as another program (quorvan-cli, another window) left it: what it settled
    // ends here too, what it left uncertain is taken in.
    void syncJournal();
    // Why the journal was not read (set aside, busy): until the operator is asked, an earlier
    // operation's outcome is not known.
    QString m_journalWarning;
    // Before a fiscal request goes out: the cash operations its shift change marked, and the
    // request itself as awaited by this window.
    void journalBeforeSend(const QList<ofdfnarm::FiscalLedger::Request> &changed,
                           QPlainTextEdit *area);
    // Its answer came (or it was not sent): it leaves the ledger and the journal.
    void fiscalAnswered(const QString &requestId);
    // Where the lines about an uncertain request go: the page that sent it, or the connection
    // page for one taken from the journal.
    QPlainTextEdit *uncertainArea(const QString &requestId) const;
    // Asks the FN (status) or the counters for the uncertain operation once nothing is awaited.
    void settleUncertainSoon();
    void settleUncertain();
    // False with the reason (also logged) when the KKT's address or port is not usable.
    bool checkKktPeer(const QString &host, const QString &port, QString &errorText);

    void clearKktRequisites();
    // The connection page's choices kept per user, never the password.
    void restoreConnectionSettings();
    void saveConnectionSettings();
    // Sent first, shown once: the area keeps what it shows while the request goes out; its
    // text is replaced in one change by the progress text and the first lines that come (the
    // answer's), or by the progress text alone once kHoldAreaMs pass without any.
    void holdArea(QPlainTextEdit *area, const QString &progressText);
    // False when the area is not held; else shows it with the lines.
    bool showHeldArea(QPlainTextEdit *area, const QStringList &lines = {}, bool follow = true);
    // A request of several exchanges: the area held from its start (emptied, kept as it is
    // until then) gathers its lines, and the last answer's shows them all in one change. False
    // when the area is not held.
    void holdAreaEmptied(QPlainTextEdit *area);
    bool gatherHeldLines(QPlainTextEdit *area, const QStringList &lines);
    // A widget of the page that changes with the held area is painted with it: its changes
    // before wait for the area's lines (or the hold's end).
    void holdWithArea(QWidget *widget);
    // Empties the area (and drops its hold).
    void clearArea(QPlainTextEdit *area);
    static constexpr int kHoldAreaMs = 10;
    // The firmware tab's part lines still waiting (see showFirmwarePart) go in first.
    void appendLine(QPlainTextEdit *area, const QString &text);
    // The lines go in as one change: one layout and scroll, not one per line. The area
    // scrolls to them, or keeps its view when !follow.
    void appendLines(QPlainTextEdit *area, const QStringList &lines, bool follow = true);
    static void insertLines(QPlainTextEdit *area, const QStringList &lines, bool follow = true);
    // A result area keeps the shaped glyphs of its lines, so each is shaped once, not again
    // for every paint.
    static void keepShapedLines(QPlainTextEdit *area);
    // The result code the answer handlers get; never 0 for a Result that is not 0.
    static quint8 resultCode(const ofdfnarm::ZebArmResponse &response);

    // Status and counters answers.
    void processKKTResponseGetStatus(quint8 result, const QString &resultText, const QString &body);
    void getKktCountersResp(quint8 result, const QString &resultText, const QString &body);

    // A text dialog built when it is first opened; until then its text is the initial one.
    struct TextDialog
    {
        QString title;
        QString initialText;
        CEditAdditionalTextDialog *dialog = nullptr;
        QString text() const;
    };
    void runTextDialog(TextDialog &dialog);

    // The tabs' forms (null until built); each accessor builds its form when it is not built.
    Ui::BaseOPTab *baseForm();
    Ui::CashOPTab *cashForm();
    Ui::NonFiscalTab *nonFiscalForm();
    Ui::ReportOPTab *reportForm();
    Ui::ServiceOPTab *serviceForm();
    Ui::SettingsOPTab *settingsForm();
    Ui::FirmwareOPTab *firmwareForm();
    template <class Form> Form *tabForm(Form *&form, QWidget *tab, void (QuorvanWindow::*setup)());
    void deleteTabForms();

    // Each page group wires the widgets of a tab in its setup function, run once the tab's
    // form is built, and handles the answer codes of its pages in its dispatch function (true
    // when the code is one of its own).
    void setupStatusPages();
    void setupCashPages();
    bool dispatchCashPages(const ofdfnarm::ZebArmResponse &response, const QString &resultText);
    void shiftOpen(quint8 result, const QString &resultText, const QString &body);
    // code: 7 for the answer without the Z report, 43 with it.
    void shiftClose(quint8 result, const QString &resultText, const QString &body, int code);
    void processKKTResponse_Receipt(quint8 result, const QString &resultText, const QString &body);
    void correctionReceipt(quint8 result, const QString &resultText, const QString &body);
    void moneyoperationResult(quint8 result, const QString &resultText, const QString &body);
    void XReport(quint8 result, const QString &resultText, const QString &body);
    // Cash in (type 1) or cash out (type 2) of the sum on the cash page.
    void sendMoneyOperation(quint8 type, const QString &progressText, const QString &operation);

    void setupReportPages();
    void setupNonFiscalPages();
    void setupServicePages();
    bool dispatchReportPages(const ofdfnarm::ZebArmResponse &response, const QString &resultText);
    void getSettlementReport(quint8 result, const QString &resultText, const QString &body);
    void getOfdConfirmReport(quint8 result, const QString &resultText, const QString &body);
    void getDocumentReport(quint8 result, const QString &resultText, const QString &body);
    void getRegistrationReport(quint8 result, const QString &resultText, const QString &body);
    void rePrint(quint8 result, const QString &resultText, const QString &body);
    void nonFiscal(quint8 result, const QString &resultText, const QString &body);
    void getDateTime(quint8 result, const QString &resultText, const QString &body);
    void setDateTime(quint8 result, const QString &resultText, const QString &body);
    void registrationParamsResp(quint8 result, const QString &resultText, const QString &body);
    void registrationResp(quint8 result, const QString &resultText, const QString &body);
    void fnClose(quint8 result, const QString &resultText, const QString &body);
    // Both copies of the requisites print; the error text of a send that failed, else empty.
    QString printRequisitesCopies(const QByteArray &request);

    void setupSettingsPages();
    bool dispatchSettingsPages(const ofdfnarm::ZebArmResponse &response, const QString &resultText);
    // (settings page handlers)
    void processKKTResponse_GetSettings(quint8 result, const QString &resultText,
                                        const QString &body);
    void setSettings(quint8 result, const QString &resultText, const QString &body);
    void processKKTResponse_CashDrawerStatus(quint8 result, const QString &resultText,
                                             const QString &body);
    void CustomerDisplayResponse(quint8 result, const QString &resultText, const QString &body);
    // Notes the settings kind as the outstanding one, then sends it as the request's body.
    bool sendSettingsRequest(PageRequest request, const ofdfnarm::CSettings &settings);
    // One branch of the settings answer handlers: the common error lines, or the branch's lines.
    bool showSettingsResponse(QPlainTextEdit *resultArea, bool write, quint8 result,
                              const QString &resultText, const BodyLines &lines);
    // The proxy page's own refusals; false when the page shows why nothing is sent.
    bool fillProxyRecord(ofdfnarm::CProxySettings &proxy);
    // The read branch of the COM port parameters: selects the combos by text.
    void showCOMPortSettings(quint8 result, const QString &resultText,
                             const ofdfnarm::CCOMPortParams &port);
    // Print design chains: each answer handled, then the next request of the chain sent.
    void PrintModeGet_processResponse(quint8 result, const QString &resultText,
                                      const QString &body);
    // A step's lines for the print design area; the answer of kind CS_ITEM_CUT_MODE ends the
    // chain and shows them.
    void addPrintDesignLines(const QStringList &lines, int kind);
    void ItemFreeStringGet_sendRequestToKKT();
    void ItemFreeStringGet_processResponse(quint8 result, const QString &resultText,
                                           const QString &body);
    void ItemCutModeGet_sendRequestToKKT();
    void ItemCutModeGet_processResponse(quint8 result, const QString &resultText,
                                        const QString &body);
    void PrintModeSet_processResponse(quint8 result, const QString &resultText,
                                      const QString &body);
    void ItemFreeStringSet_sendRequestToKKT();
    void ItemFreeStringSet_processResponse(quint8 result, const QString &resultText,
                                           const QString &body);
    void ItemCutModeSet_sendRequestToKKT();
    void ItemCutModeSet_processResponse(quint8 result, const QString &resultText,
                                        const QString &body);
    // One chain step's request: its own line, then the narrated send.
    void sendPrintDesignRequest(const ofdfnarm::CSettings &settings, bool write,
                                const QString &line, const QString &logTag);
    // One chain step's answer; status builds the status text from the record and sets the page.
    void showPrintDesignAnswer(quint8 result, const QString &resultText, const QString &body,
                               int expectedKind, bool write,
                               const std::function<QString(const ofdfnarm::CSettings &)> &status);
    // The function's begin and end log lines around body; a failure inside is logged as fatal.
    void runLogged(const QString &name, const std::function<void()> &body,
                   const QString &beginName = QString());

    void setupFirmwarePages();
    // The firmware transfers' timers, set up with the window.
    void setupFirmwareTimers();
    bool dispatchFirmwarePages(const ofdfnarm::ZebArmResponse &response, const QString &resultText);
    void uploadFWFile(quint8 result, const QString &resultText, const QString &body);
    void downloadFWFile(quint8 result, const QString &resultText, const QString &body);
    bool sendFirmwareRequest(quint32 command, const QByteArray &body, QString &errorText,
                             bool checkPosLink);
    // Every way out of an upload: the POS service started if this upload stopped it, the groups
    // enabled, the answer timer back on requestTimeout; completed false marks the progress bar.
    void endFirmwareUpload(bool completed);
    // Starts the POS cash service once after this upload stopped it.
    void restartPosServiceAfterUpload();
    void controlPosServiceForUpload(bool start);
    // At connect: a cash service that an earlier run stopped and never started (it was killed)
    // is started now, with a line on the connection page.
    void startPosServiceLeftStopped(const QString &posIp, const QString &posPort);
    // Connects the answer timer's timeout to requestTimeoutUploadFW or back to requestTimeout.
    void setAnswerTimerOnUpload(bool upload);
    void endFirmwareDownload(bool completed);
    void startFirmwareProgress(int total);
    // The bar repaints itself at once on every new value: it is shown a few times a second,
    // and at once for the last part.
    void setFirmwareProgress(int done, int total);
    // A part's lines and the bar: the lines wait with the bar and go in before any other line
    // of the tab, so a transfer repaints the result area a few times a second, not per part.
    void showFirmwarePart(const QStringList &lines, int done, int total);
    void showFirmwareProgress();
    void flushFirmwareLines();
    void markFirmwareProgressFailed();

    Ui::QuorvanWindow *m_ui = nullptr;
    Ui::BaseOPTab *m_baseForm = nullptr;
    Ui::CashOPTab *m_cashForm = nullptr;
    Ui::NonFiscalTab *m_nonFiscalForm = nullptr;
    Ui::ReportOPTab *m_reportForm = nullptr;
    Ui::ServiceOPTab *m_serviceForm = nullptr;
    Ui::SettingsOPTab *m_settingsForm = nullptr;
    Ui::FirmwareOPTab *m_firmwareForm = nullptr;
    CXMLProtocolClient m_tcpClient;
    ofdfnarm::CComTransport m_comTransport;
    LogChannel m_log;
    QRegExp m_ipAddressPattern;

    QString m_kktFactoryNumber;
    QString m_fnFactoryNumber;
    QString m_eth0Mac;
    QString m_eth0Ip;
    QString m_kktFwVersion;
    QString m_fnFwVersion;
    QString m_kktModelName;
    int m_kktModel = 0;

    SshTunnel m_sshTunnel;
    QTimer m_answerTimer;
    bool m_kktResponseProcessed = false;
    bool m_timedOut = false;
    // The FN's last document and the fiscal request whose outcome is not known.
    ofdfnarm::FiscalLedger m_ledger;
    std::shared_ptr<const ofdfnarm::CGetStatus> m_status;
    QString m_statusBody;
    std::shared_ptr<const ofdfnarm::CKktCounters> m_counters;
    QString m_countersBody;
    // The pages of the uncertain requests, by normalised RequestId.
    QMap<QString, QPointer<QPlainTextEdit>> m_uncertainAreas;
    // The uncertain requests the journal holds (normalised RequestIds).
    QSet<QString> m_journaled;
    // Requests of this register whose answer another live program awaits: left to it.
    QList<ofdfnarm::FiscalLedger::Request> m_awaitedElsewhere;
    bool m_settleStatusAsked = false;
    bool m_settleCountersAsked = false;
    // A fiscal request held back until its baseline (status, or counters for cash) is read.
    QList<PageRequest> m_deferredFiscal;
    ofdfnarm::FiscalBaseline m_baseline;
    bool m_baselineReady = false;
    // What the connect-time status said of the FN.
    ofdfnarm::FiscalBaseline m_connectStatus;
    bool m_connected = false;
    int m_answerTimeout = 30000;
    int m_pppConnectStages = 3;
    int m_pppStageWait = 1000;
    // Kind of the last settings request; the settings answer handlers use it.
    int m_outstandingSettingsKind = -1;

    // The request whose answer is awaited, for the lines about a lost or late answer.
    struct OutstandingRequest
    {
        QPointer<QPlainTextEdit> area;
        QString lostText;
        quint32 command = 0;
        bool lost = false;
        bool active = false; // its answer is awaited
        QString requestId;
        QString operation; // fiscal requests: the operator's name of it
        QString body; // fiscal requests: the body, for what the answer echoes
        bool baseline = false; // the reading before a fiscal request
        QElapsedTimer sent;
    };
    OutstandingRequest m_outstanding;
    // What the page noted for its next send; kktSendRequest takes it over when it sends.
    OutstandingRequest m_noted;
    bool m_requestNoted = false;
    // Requests given up (timed out, lost), newest last: their answers may still come.
    QList<OutstandingRequest> m_earlier;
    // Why the last connect through the POS failed, for the connection page.
    QString m_posFailureReason;

    // The area whose progress text waits for the answer's lines (see holdArea).
    QPointer<QPlainTextEdit> m_heldArea;
    QStringList m_heldLines;
    QList<QPointer<QObject>> m_heldWidgets;
    void releaseHeldWidgets();
    QTimer m_heldTimer;

    // The status bar line: what is awaited, then how the last exchange ended.
    ExchangeStatus *m_exchangeStatus = nullptr;

    AddItemWidget *m_addItemDialog = nullptr;
    TextDialog m_receiptFooterDialog;
    TextDialog m_receiptHeaderDialog;
    TextDialog m_moneyOperationFooterDialog;
    TextDialog m_moneyOperationHeaderDialog;
    TextDialog m_zReportHeaderDialog;
    TextDialog m_zReportFooterDialog;
    TextDialog m_xReportHeaderDialog;
    TextDialog m_xReportFooterDialog;
    TextDialog m_customerDisplayDialog;

    // Cash pages' state.

    // Reports pages' state.
    // Result code of the last non-fiscal print answer; -1 while none has come since the send.
    int m_nonFiscalResult = -1;

    // Settings pages' state.

    // Firmware page's state.
    enum class FirmwareUploadState { Idle, Sending, Finishing };
    FirmwareUploadState m_fwUploadState = FirmwareUploadState::Idle;
    ofdfnarm::FirmwareUpload m_fwUpload;
    ofdfnarm::FirmwareDownload m_fwDownload;
    QString m_fwLastDirectory;
    bool m_posServiceStopped = false;
    bool m_answerTimerOnUpload = false;
    // The wait for the register's restart after the last part.
    int m_fwCompletionWaitMs = 30000;
    QTimer m_fwProgressTimer;
    QElapsedTimer m_fwProgressShown;
    QStringList m_fwPendingLines;
    int m_fwProgressDone = 0;
    int m_fwProgressTotal = 0;
};
