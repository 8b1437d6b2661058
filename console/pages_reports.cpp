// Reports and documents pages, and the service tab: registration, FN close, clock.
#include "quorvanwindow.h"

#include "fnreplaceentry.h"
#include "ui_nonfiscaltab.h"
#include "ui_quorvanwindow.h"
#include "ui_reportoptab.h"
#include "ui_serviceoptab.h"

#include "answerlines_reports.h"
#include "cfnclose.h"
#include "cgetdatetime.h"
#include "cnonfiscaldoc.h"
#include "cofdconfirmation.h"
#include "commandcodes.h"
#include "cregistration.h"
#include "cregistrationreport.h"
#include "csetdatetime.h"
#include "csettlementreport.h"
#include "requestbuilders.h"
#include "zebarmrequest.h"
#include "zebarmresponse.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>

#include <iterator>

using namespace ofdfnarm;

namespace {

// One title for the confirmation, the refusal and the warning about an unregistered register, so
// the three dialogs cannot drift apart.
QString registrationTitle()
{
    return QObject::tr("ККТ - Регистрация/перерегистрация");
}

} // namespace

// Ties the buttons of the reports form to their request slots. The form must exist by now, and the
// call belongs once to each form: Qt keeps repeated connections, so a second call would run a slot
// twice for one click.
void QuorvanWindow::setupReportPages()
{
    connect(reportForm()->SettlRunB, &QPushButton::clicked, this, &QuorvanWindow::getsettlement);
    connect(reportForm()->ConfRunB, &QPushButton::clicked, this, &QuorvanWindow::getofdconfirm);
    connect(reportForm()->DocRunB, &QPushButton::clicked, this, &QuorvanWindow::getdocument);
    connect(reportForm()->RegRRunB, &QPushButton::clicked, this,
            &QuorvanWindow::getregistrationreport);
    connect(reportForm()->SettlXReportRunB, &QPushButton::clicked, this,
            &QuorvanWindow::getxreport);
    connect(reportForm()->SettlInputXReportHeaderB, &QPushButton::clicked, this,
            &QuorvanWindow::editHeaderXReport);
    connect(reportForm()->SettlInputXReportFooterB, &QPushButton::clicked, this,
            &QuorvanWindow::editFooterXReport);
}

// Does the same for the non-fiscal form, with the same rule of one call per form.
void QuorvanWindow::setupNonFiscalPages()
{
    connect(nonFiscalForm()->RPRunB, &QPushButton::clicked, this, &QuorvanWindow::reprint);
    connect(nonFiscalForm()->nonFiscalPrint_PushButton, &QPushButton::clicked, this,
            &QuorvanWindow::slot_nonFiscalPrint);
    connect(nonFiscalForm()->CashDrawerOpenB, &QPushButton::clicked, this,
            &QuorvanWindow::cashdraweropen);
    connect(nonFiscalForm()->CashDrawerStatusB, &QPushButton::clicked, this,
            &QuorvanWindow::cashdrawerstatus);
    connect(nonFiscalForm()->CustomerDisplayRunB, &QPushButton::clicked, this,
            &QuorvanWindow::customerdisplay);
    connect(nonFiscalForm()->CustomerDisplayTextB, &QPushButton::clicked, this,
            &QuorvanWindow::editTextCustomerDisplay);
}

void QuorvanWindow::setupServicePages()
{
    connect(serviceForm()->TimeGetRunB, &QPushButton::clicked, this, &QuorvanWindow::gettime);
    connect(serviceForm()->TimeSetRunB, &QPushButton::clicked, this, &QuorvanWindow::settime);
    connect(serviceForm()->RegParamGetRunB, &QPushButton::clicked, this,
            &QuorvanWindow::getregistrationparams);
    connect(serviceForm()->RegRunB, &QPushButton::clicked, this, &QuorvanWindow::registration);
    connect(serviceForm()->CloseFNRunB, &QPushButton::clicked, this, &QuorvanWindow::fnclose);
    // qOverload names the int form of the signal, the one that delivers the index regReasonChange
    // uses as its table row. Connecting does not call the slot, so the fields keep their state
    // until the index changes or the parameters are read.
    connect(serviceForm()->RegReasonCB, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &QuorvanWindow::regReasonChange);
    // The register's clock takes the years 2000 to 2099 only.
    serviceForm()->TimeDateTimeDTE->setDateTimeRange(
        QDateTime(QDate(CSetDateTime::kFirstYear, 1, 1), QTime(0, 0)),
        QDateTime(QDate(CSetDateTime::kLastYear, 12, 31), QTime(23, 59, 59)));
    // The clock page shows the time of the connect, or of its first showing after it.
    if (m_connected)
        serviceForm()->TimeDateTimeDTE->setDateTime(QDateTime::currentDateTime());
    // The registration fields and the run button start locked. registrationParamsResp unlocks them
    // once the register has answered a parameter read.
    serviceForm()->RegInputGB->setEnabled(false);
    serviceForm()->RegRunB->setEnabled(false);
    addFnReplaceEntry(this);
}

// Hands an answer to the handler of its command. True means the command belongs to these pages and
// its handler has run, even if the result was an error; false means nothing was done and the
// answer is still to be handled. A new response code needs its own case here, or it ends in the
// default.
bool QuorvanWindow::dispatchReportPages(const ZebArmResponse &response, const QString &resultText)
{
    const quint8 result = resultCode(response);
    // A reference into response, not a copy, so response has to live until the handler returns.
    const QString &body = response.m_responseData;
    switch (response.m_command.toInt()) {
    case EXTCMD_POS_SETTLEMENT_REPORT_RESPONSE:
        getSettlementReport(result, resultText, body);
        return true;
    case EXTCMD_POS_OFDCONFIRMATION_RESPONSE:
        getOfdConfirmReport(result, resultText, body);
        return true;
    case EXTCMD_POS_GETDOCUMENT_RESPONSE:
        getDocumentReport(result, resultText, body);
        return true;
    case EXTCMD_POS_REGISTRATION_RESPONSE:
        registrationResp(result, resultText, body);
        return true;
    case EXTCMD_POS_FNCLOSE_RESPONSE:
        fnClose(result, resultText, body);
        return true;
    case EXTCMD_POS_GETDATETIME_RESPONSE:
        getDateTime(result, resultText, body);
        return true;
    case EXTCMD_POS_SETDATETIME_RESPONSE:
        setDateTime(result, resultText, body);
        return true;
    case EXTCMD_POS_GET_REGISTRATION_INFO_RESPONSE:
        getRegistrationReport(result, resultText, body);
        return true;
    case EXTCMD_POS_REPRINT_RESPONSE:
        rePrint(result, resultText, body);
        return true;
    // The requisites print sends this same command, so its answer arrives here too. nonFiscal then
    // records the result that printRequisitesCopies checks.
    case EXTCMD_POS_NONFISCAL_PRINT_RESPONSE:
        nonFiscal(result, resultText, body);
        return true;
    case EXTCMD_POS_GET_REGISTRATION_PARAM_RESPONSE:
        registrationParamsResp(result, resultText, body);
        return true;
    default:
        return false;
    }
}

// Reports and documents.

void QuorvanWindow::getsettlement()
{
    // Cashier and time are taken at the click, and the report object serves as the request body.
    // The answer is parsed into a separate object in getSettlementReport.
    CSettlementReport report;
    report.m_userLoginName = reportForm()->SettlCashierLE->text();
    report.m_dateTime = QDateTime::currentDateTime();
    PageRequest page {reportForm()->SettlResultTE, tr("Печать отчёта о состоянии расчетов..."),
                      QStringLiteral("getsettlement"), EXTCMD_POS_SETTLEMENT_REPORT,
                      report.toByteArray()};
    // Set on its own because the braced list above ends at the body. FN close and registration
    // name their operation in the same way, while the other requests on these pages leave the
    // field as it is.
    page.fiscalOperation = tr("Отчёт о состоянии расчетов");
    runPageRequest(page);
}

// The document number goes as typed through unsignedFieldValue and then into the body builder, so
// no number is checked in this slot. The answer comes back through getOfdConfirmReport into the
// same text area.
void QuorvanWindow::getofdconfirm()
{
    runPageRequest({reportForm()->ConfResultTE, tr("Печать отчёта о подтверждении оператора..."),
                    QStringLiteral("getofdconfirm"), EXTCMD_POS_OFDCONFIRMATION,
                    ofdConfirmationBody(unsignedFieldValue(reportForm()->ConfDocNumLE->text()))});
}

// Works like the confirmation request, with its own number field and result area. The document
// itself comes out on the register; getDocumentReport shows only whether that worked.
void QuorvanWindow::getdocument()
{
    runPageRequest({reportForm()->DocResultTE, tr("Печать документа + [квитанции] по номеру..."),
                    QStringLiteral("getdocument"), EXTCMD_POS_GETDOCUMENT,
                    getDocumentBody(unsignedFieldValue(reportForm()->DocDocNumLE->text()))});
}

void QuorvanWindow::getregistrationreport()
{
    // The registration number travels as one byte, so 0 to 255 is the range that passes the cast
    // unchanged.
    runPageRequest(
        {reportForm()->RegRResultTE, tr("Печать отчёта о регистрации..."),
         QStringLiteral("getregistrationreport"), EXTCMD_POS_GET_REGISTRATION_INFO,
         registrationReportBody(quint8(unsignedFieldValue(reportForm()->RegRNumLE->text())))});
}

// The command alone says what to do, so the body is empty. Its answer goes to rePrint, a different
// method whose name differs only in one capital letter.
void QuorvanWindow::reprint()
{
    runPageRequest({nonFiscalForm()->RPResultTE, tr("Повторная печать последнего документа..."),
                    QStringLiteral("reprint"), EXTCMD_POS_REPRINT, QByteArray()});
}

// The text is taken as plain text, so formatting in the editor does not reach the register.
void QuorvanWindow::slot_nonFiscalPrint()
{
    runPageRequest({nonFiscalForm()->NFResultTE, tr("Печать нефискального документа..."),
                    QStringLiteral("slot_nonFiscalPrint"), EXTCMD_POS_NONFISCAL_PRINT,
                    nonFiscalBody(nonFiscalForm()->NFTextTE->toPlainText())});
}

// The answer carries data, so the success text is left empty and the lambda supplies the lines.
// Handlers without data do the opposite: they give a success text and return an empty list. The
// result area must be the one getsettlement used, or progress and outcome would appear in
// different places.
void QuorvanWindow::getSettlementReport(quint8 result, const QString &resultText,
                                        const QString &body)
{
    showPageResponse(
        {reportForm()->SettlResultTE, tr("\n* Ошибка печати отчёта о состоянии расчетов *"),
         QStringLiteral("getSettlementReport"), QStringLiteral("Settl"), QString(), false},
        result, resultText, body, [](const QString &text) {
            // Parsed into a fresh object, so nothing from the request can show up as the
            // register's data. Whatever fromString throws leaves the lambda and reaches
            // showPageResponse.
            CSettlementReport report;
            report.fromString(text);
            return settlementReportLines(report);
        });
}

// Same pattern as the settlement report: parse the body into an object, turn it into lines, and
// leave errors to showPageResponse.
void QuorvanWindow::getOfdConfirmReport(quint8 result, const QString &resultText,
                                        const QString &body)
{
    showPageResponse(
        {reportForm()->ConfResultTE, tr("\n* Ошибка печати отчёта подтверждения оператора *"),
         QStringLiteral("getOfdConfirmReport"), QStringLiteral("OFDRep"), QString(), false},
        result, resultText, body, [](const QString &text) {
            COFDConfirmation confirmation;
            confirmation.fromString(text);
            return ofdConfirmationLines(confirmation);
        });
}

// The answer body is not parsed. The parser returns no lines, and the fixed success text is what
// tells the operator the document was printed.
void QuorvanWindow::getDocumentReport(quint8 result, const QString &resultText, const QString &body)
{
    showPageResponse({reportForm()->DocResultTE, tr("\n* Ошибка печати документа по номеру *"),
                      QStringLiteral("getDocumentReport"), QStringLiteral("GetDoc"),
                      tr("\n* Печать документа по номеру успешна *")},
                     result, resultText, body, [](const QString &) { return QStringList(); });
}

// Shows the contents of the answer, not just a success line, so a change in the fields of
// CRegistrationReport has to be followed in registrationReportLines.
void QuorvanWindow::getRegistrationReport(quint8 result, const QString &resultText,
                                          const QString &body)
{
    showPageResponse(
        {reportForm()->RegRResultTE, tr("\n* Ошибка печати отчёта о последней регистрации *"),
         QStringLiteral("getRegistrationReport"), QStringLiteral("RegRep"), QString(), false},
        result, resultText, body, [](const QString &text) {
            CRegistrationReport report;
            report.fromString(text);
            return registrationReportLines(report);
        });
}

// Takes the answer to reprint. The body is ignored and only the fixed success or error text is
// shown.
void QuorvanWindow::rePrint(quint8 result, const QString &resultText, const QString &body)
{
    showPageResponse({nonFiscalForm()->RPResultTE, tr("\n* Ошибка повторной печати документа *"),
                      QStringLiteral("rePrint"), QStringLiteral("RePrint"),
                      tr("\n* Повторная печать документа успешна *")},
                     result, resultText, body, [](const QString &) { return QStringList(); });
}

void QuorvanWindow::nonFiscal(quint8 result, const QString &resultText, const QString &body)
{
    // Stored for any result, success or error, because printRequisitesCopies reads it after its
    // wait. Without this line the value would stay at -1 and the first copy would always count as
    // failed.
    m_nonFiscalResult = result;
    showPageResponse({nonFiscalForm()->NFResultTE,
                      tr("\n* Ошибка печати нефискального документа *"),
                      QStringLiteral("nonFiscal"), QStringLiteral("NonFiscal"),
                      tr("\n* Печать нефискального документа успешна *")},
                     result, resultText, body, [](const QString &) { return QStringList(); });
}

// Requisites print.

void QuorvanWindow::slot_kktRequisitesPrintPushButton()
{
    // Prints the register's requisites as an ordinary non-fiscal document. The values come from
    // members already held by the window, so nothing is read from the register here. The order is
    // build, copy to the clipboard, then print, so the clipboard is filled even if the print
    // fails.
    m_log.info(QStringLiteral("--- QuorvanWindow::slot_kktRequisitesPrintPushButton() begin"));
    CNonFiscalDoc document;
    document.m_nonFiscalText = tr("ККТ версия ПО:       %1\n").arg(m_kktFwVersion)
        + tr("ККТ заводской номер: %1\n").arg(m_kktFactoryNumber)
        + tr("ККТ eth0 MAC:        %1\n").arg(m_eth0Mac)
        + tr("ФН  заводской номер: %1\n").arg(m_fnFactoryNumber);
    // The document is wrapped by hand instead of through runPageRequest, because the same request
    // may be sent twice with a wait in between.
    ZebArmRequest envelope;
    envelope.setCommandCode(EXTCMD_POS_NONFISCAL_PRINT);
    envelope.setBody(document.toByteArray());

    // Tabs separate the three values, so pasting into a spreadsheet fills three cells: register
    // number, FN number, MAC. The firmware version is printed but not copied. Giving all values to
    // one arg call keeps a percent sign inside a value from being taken for a placeholder.
    const QString clipboardText
        = QStringLiteral("%1\t%2\t%3").arg(m_kktFactoryNumber, m_fnFactoryNumber, m_eth0Mac);
    QApplication::clipboard()->setText(clipboardText);
    m_log.info(QStringLiteral("Saved to clipboard kkt requisites: \"%1\"").arg(clipboardText));

    // Serialized once, so the log line and both copies carry the same bytes.
    const QByteArray bytes = envelope.toByteArray();
    m_log.info(QStringLiteral("[slot_kktRequisitesPrintPushButton] >> Send data: %1")
                   .arg(QString::fromUtf8(bytes)));
    const QString failure = printRequisitesCopies(bytes);
    // Only a failed send brings text and thus a dialog. An empty string does not prove that a copy
    // was printed.
    if (!failure.isEmpty()) {
        m_log.fatal(QStringLiteral("slot_kktRequisitesPrintPushButton() failed: %1").arg(failure));
        showMessageBox(QMessageBox::Critical, tr("Ошибка ККТ"),
                       tr("Ошибка печати реквизитов ККТ:\n%1").arg(failure));
    }
    m_log.info(QStringLiteral("--- QuorvanWindow::slot_kktRequisitesPrintPushButton() end"));
}

// Sends the first copy, waits for its answer, then sends a second one for certain models. The
// returned text is for send failures only. If the first copy's answer is missing or reports an
// error, the string is empty, the log holds the outcome and no second copy is sent.
QString QuorvanWindow::printRequisitesCopies(const QByteArray &request)
{
    QString error;
    m_log.info(QStringLiteral("kkt requisites print (1st copy) - starting"));
    // Must be reset before the send. A 0 left over from an earlier non-fiscal print would
    // otherwise pass for this copy's success; -1 is not zero, so only nonFiscal can turn it into
    // one.
    m_nonFiscalResult = -1;
    if (!kktSendRequest(request, error, true))
        return tr("Ошибка отправки команды \"печать реквизитов ККТ(1 экземпляр)\"");

    m_log.info(QStringLiteral("kkt response - waiting"));
    // Only the first copy's own answer, and a successful one, counts as printed.
    if (!kktResponseProcessedWait(m_answerTimeout) || m_nonFiscalResult != 0) {
        m_log.info(QStringLiteral("kkt response - failed"));
        m_log.info(QStringLiteral("kkt requisites print (1st copy) - failed"));
        return QString();
    }
    m_log.info(QStringLiteral("kkt response - received"));
    m_log.info(QStringLiteral("kkt requisites print (1st copy) - finished"));
    m_log.info(QStringLiteral("kkt requisites print - 2nd copy checking model"));
    // Models 1 and 2 go on to the second copy; for any other value the job ends here as finished,
    // with an empty string.
    if (m_kktModel != 1 && m_kktModel != 2) {
        m_log.info(QStringLiteral("kkt requisites print - 2nd copy nor required, skipping ..."));
        return QString();
    }
    m_log.info(QStringLiteral("kkt requisites print - 2nd copy required"));
    // Nothing waits for the second copy's answer here. It is handled on arrival through
    // dispatchReportPages, and only a failed send is reported to the caller.
    if (!kktSendRequest(request, error, false))
        return tr("Ошибка отправки команды \"Печать реквизитов ККТ(2 экземпляр)\"");
    return QString();
}

// Clock.

void QuorvanWindow::gettime()
{
    // Reading needs no data, so the body is empty. Both clock operations write to TimeResultTE,
    // and their answers are told apart by command in dispatchReportPages.
    runPageRequest({serviceForm()->TimeResultTE, tr("Получение времени..."),
                    QStringLiteral("gettime"), EXTCMD_POS_GETDATETIME, QByteArray()});
}

// Sends the date and time standing in the edit field, not the computer's clock at the moment of
// the click. The field's range, set in setupServicePages, keeps the year within what the register
// takes.
void QuorvanWindow::settime()
{
    CSetDateTime clock;
    clock.m_dateTime = serviceForm()->TimeDateTimeDTE->dateTime();
    runPageRequest({serviceForm()->TimeResultTE, tr("Установка времени..."),
                    QStringLiteral("settime"), EXTCMD_POS_SETDATETIME, clock.toByteArray()});
}

void QuorvanWindow::getDateTime(quint8 result, const QString &resultText, const QString &body)
{
    PageResponse page {serviceForm()->TimeResultTE,
                       tr("\n* Ошибка чтения времени *"),
                       QStringLiteral("getDateTime"),
                       QStringLiteral("GetDT"),
                       QString(),
                       false};
    // The only answer on these pages that changes this setting, so it needs a named PageResponse.
    // It has to be set before showPageResponse receives the page.
    page.dataLog = PageResponse::DataLog::AfterParse;
    showPageResponse(page, result, resultText, body, [](const QString &text) {
        CGetDateTime clock;
        clock.fromString(text);
        return dateTimeLines(clock);
    });
}

// Nothing is parsed: a zero or error result is all the operator needs, and the time field is not
// changed by the answer.
void QuorvanWindow::setDateTime(quint8 result, const QString &resultText, const QString &body)
{
    showPageResponse({serviceForm()->TimeResultTE, tr("\n* Ошибка установки времени *"),
                      QStringLiteral("setDateTime"), QStringLiteral("SetDT"),
                      tr("\n* Установка времени успешна *")},
                     result, resultText, body, [](const QString &) { return QStringList(); });
}

// FN close.

void QuorvanWindow::fnclose()
{
    QPlainTextEdit *out = serviceForm()->CloseFNResultTE;
    const QString progress = tr("Закрытие ФН...");
    // Starting and sending are separate calls here, unlike the slots that use runPageRequest, so
    // that the question fits between them. The area already shows the operation when the cancel
    // line is added.
    startPageRequest(out, progress);
    // No one can undo it: asked first, No the default (a request awaited is refused below).
    if (!isAnswerAwaited()
        && showMessageBox(QMessageBox::Question, tr("Закрытие ФН"),
                          tr("Закрыть ФН № %1?\nПосле закрытия ФН фискальные документы на нём "
                             "не формируются, закрытие отменить нельзя.")
                              .arg(m_fnFactoryNumber),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes) {
        // A refusal is recorded both in the area and in the log, so the log shows that this
        // closing was never sent.
        appendLine(out, tr("Закрытие ФН: операция отменена"));
        m_log.info(QStringLiteral("[fnclose] >> Not sent: not confirmed"));
        return;
    }
    // Built after the question, so the time in the request is that of the confirmation, not of the
    // click, however long the dialog stayed open.
    PageRequest page {
        out, progress, QStringLiteral("fnclose"), EXTCMD_POS_FNCLOSE,
        fnCloseBody(serviceForm()->CloseFNCashierLE->text(), QDateTime::currentDateTime())};
    page.fiscalOperation = tr("Закрытие ФН");
    sendPageRequest(page);
}

// Receives the answer to fnclose; the two names differ in one capital letter, so take care when
// connecting or calling them. The parsed answer is shown as lines, with no separate success text.
void QuorvanWindow::fnClose(quint8 result, const QString &resultText, const QString &body)
{
    showPageResponse({serviceForm()->CloseFNResultTE, tr("\n* Ошибка закрытия ФН *"),
                      QStringLiteral("fnClose"), QStringLiteral("FNClose"), QString(), false},
                     result, resultText, body, [](const QString &text) {
                         CFNClose answer;
                         answer.fromString(text);
                         return fnCloseLines(answer);
                     });
}

// Registration and re-registration.

namespace {

// Pairs a check box with its bit in the taxing scheme. Filling the form, reading it and locking it
// all go through this pair, so the mapping exists in one place.
struct TaxBox
{
    QCheckBox *box;
    quint8 bit;
};

// The position in the list decides the bit: box 0 gets taxSystemBit(0), box 5 gets
// taxSystemBit(5). Reordering the boxes would silently tie them to the wrong tax systems. The
// boxes belong to the form, so the list holds plain pointers and must not be kept longer than the
// form.
QList<TaxBox> taxBoxes(Ui::ServiceOPTab *ui)
{
    const QList<QCheckBox *> boxes = {ui->RegTax01CB, ui->RegTax02CB, ui->RegTax04CB,
                                      ui->RegTax08CB, ui->RegTax16CB, ui->RegTax32CB};
    QList<TaxBox> taxes;
    for (int index = 0; index < boxes.size(); ++index)
        taxes.append({boxes[index], taxSystemBit(index)});
    return taxes;
}

} // namespace

// The first step of a registration: until this request is answered the input group stays disabled.
// The answer goes to registrationParamsResp, which fills the form.
void QuorvanWindow::getregistrationparams()
{
    runPageRequest({serviceForm()->RegResultTE, tr("Чтение параметров регистрации..."),
                    QStringLiteral("get_registration_params"), EXTCMD_POS_GET_REGISTRATION_PARAM,
                    registrationParamsBody()});
}

// Works in three steps: unlock the form, show the answer, then copy the parameters into the
// fields. The last step is reached only with a readable answer from a registered register, so
// otherwise the operator's entries stay as they are.
void QuorvanWindow::registrationParamsResp(quint8 result, const QString &resultText,
                                           const QString &body)
{
    // Any answer unlocks the form; reason 4 keeps the run button locked as its choice does.
    serviceForm()->RegInputGB->setEnabled(true);
    // The index of the list is the reason number itself. This condition repeats the run column of
    // the table in regReasonChange and must change together with it.
    serviceForm()->RegRunB->setEnabled(serviceForm()->RegReasonCB->currentIndex()
                                       != kReasonKktSettings);

    // Declared outside the lambda and captured by reference, because the parsed values are needed
    // again after showPageResponse returns.
    CRegistration parameters;
    const PageResponse page {serviceForm()->RegResultTE,
                             tr("\n* Ошибка чтения параметров регистрации *"),
                             QStringLiteral("registrationParamsResp"),
                             QStringLiteral("Reg"),
                             QString(),
                             false};
    const bool shown
        = showPageResponse(page, result, resultText, body, [&parameters](const QString &text) {
              parameters.fromString(text);
              // An empty registration number means the register is not registered yet. One line
              // then replaces the parameter list, whose values would have no meaning.
              if (parameters.m_kktRegistrationNumber.isEmpty())
                  return QStringList {kktNotRegisteredText()};
              return registrationParamsLines(parameters);
          });
    // The form is already unlocked at this point, so a failed read still lets the operator fill it
    // in by hand.
    if (!shown)
        return;
    // The same test as in the lambda, now for the dialog. The return leaves the fields unfilled,
    // ready for a first registration.
    if (parameters.m_kktRegistrationNumber.isEmpty()) {
        showMessageBox(QMessageBox::Warning, registrationTitle(),
                       tr("ВНИМАНИЕ!\n%1").arg(kktNotRegisteredText()));
        return;
    }

    for (const TaxBox &tax : taxBoxes(serviceForm())) {
        if (parameters.m_taxingScheme & tax.bit)
            tax.box->setChecked(true);
    }
    // Port 0 stands for no port and becomes an empty field; any other number is shown in decimal.
    const QString port
        = parameters.m_ofdPort != 0 ? QString::number(parameters.m_ofdPort) : QString();
    serviceForm()->RegNameLE->setText(parameters.m_enterpriseName);
    serviceForm()->RegAddrLE->setText(parameters.m_address);
    serviceForm()->RegINNLE->setText(parameters.m_inn);
    serviceForm()->RegRegNumKKTLE->setText(parameters.m_kktRegistrationNumber);
    serviceForm()->RegINNOFDLE->setText(parameters.m_ofdInn);
    // Both check addresses and the OFD host are trimmed, so outer spaces do not end up in the
    // fields and go back with the next registration.
    serviceForm()->RegURL1LE->setText(parameters.m_checkUrl1.trimmed());
    serviceForm()->RegURL2LE->setText(parameters.m_checkUrl2.trimmed());
    serviceForm()->RegAddrOFDLE->setText(parameters.m_ofdHost.trimmed());
    serviceForm()->RegOFDPortLE->setText(port);
    serviceForm()->RegEncriptCB->setChecked(parameters.m_encription);
    serviceForm()->RegInternetMCB->setChecked(parameters.m_internetMode);
    serviceForm()->RegServiceCB->setChecked(parameters.m_service);
    serviceForm()->RegAutonomousMCB->setChecked(parameters.m_autonomousMode);
    // Written last, when the area already holds the lines shown above, so the log keeps the
    // parameters as the operator saw them.
    m_log.info(serviceForm()->RegResultTE->toPlainText());
}

// Runs in a fixed order: start the page, ask, collect the fields, let buildRegistration check
// them, send. Each stop on the way leaves a line in the result area and sends nothing.
void QuorvanWindow::registration()
{
    const QString progress = tr("Регистрация/перерегистрация...");
    startPageRequest(serviceForm()->RegResultTE, progress);
    appendLine(serviceForm()->RegResultTE, tr("Регистрация/перерегистрация: запрос подтверждения"));
    if (showMessageBox(QMessageBox::Question, registrationTitle(),
                       tr("Вы уверены, что хотите выполнить регистрацию/перерегистрацию?"),
                       QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes) {
        appendLine(serviceForm()->RegResultTE,
                   tr("Регистрация/перерегистрация: операция отменена"));
        return;
    }

    // The fields are gathered after the confirmation and read whether enabled or not, so a locked
    // field contributes the value last loaded or typed into it.
    RegistrationFields fields;
    fields.cashier = serviceForm()->RegCashierLE->text();
    // The list index is sent on as the reason, so the order of entries in the list must match both
    // the reason numbers and the rows in regReasonChange.
    fields.reason = serviceForm()->RegReasonCB->currentIndex();
    fields.dateTime = QDateTime::currentDateTime();
    fields.enterpriseName = serviceForm()->RegNameLE->text();
    fields.address = serviceForm()->RegAddrLE->text();
    fields.inn = serviceForm()->RegINNLE->text();
    fields.kktRegistrationNumber = serviceForm()->RegRegNumKKTLE->text();
    // Each checked box joins its bit with OR, so several tax systems fit in one number: bits 1 and
    // 4 together give 5.
    for (const TaxBox &tax : taxBoxes(serviceForm())) {
        if (tax.box->isChecked())
            fields.taxingScheme |= tax.bit;
    }
    fields.autonomousMode = serviceForm()->RegAutonomousMCB->isChecked();
    fields.service = serviceForm()->RegServiceCB->isChecked();
    fields.encription = serviceForm()->RegEncriptCB->isChecked();
    fields.internetMode = serviceForm()->RegInternetMCB->isChecked();
    fields.ofdInn = serviceForm()->RegINNOFDLE->text();
    fields.checkUrl1 = serviceForm()->RegURL1LE->text();
    fields.checkUrl2 = serviceForm()->RegURL2LE->text();
    fields.ofdHost = serviceForm()->RegAddrOFDLE->text();
    // Passed on as text, so that turning it into a number, or refusing it, is left to
    // buildRegistration.
    fields.ofdPortText = serviceForm()->RegOFDPortLE->text();
    QString refusal;
    // Holds either a finished request or nothing, with the reason in refusal. The text is shown in
    // both the area and a dialog, and the form keeps its contents for correction.
    const std::optional<CRegistration> request = buildRegistration(fields, &refusal);
    if (!request) {
        appendLine(serviceForm()->RegResultTE, tr("Регистрация/перерегистрация: %1").arg(refusal));
        showMessageBox(QMessageBox::Critical, registrationTitle(), refusal);
        return;
    }

    // Uses sendPageRequest because startPageRequest already ran before the question. The progress
    // text is the same string in both calls.
    PageRequest send {serviceForm()->RegResultTE, progress, QStringLiteral("registration"),
                      EXTCMD_POS_REGISTRATION, request->toByteArray()};
    send.fiscalOperation = tr("Регистрация/перерегистрация");
    sendPageRequest(send);
}

// The answer is read into the same type that was sent, but shown by registrationResultLines, not
// by the function used for reading parameters. The form fields are not refilled from it.
void QuorvanWindow::registrationResp(quint8 result, const QString &resultText, const QString &body)
{
    showPageResponse({serviceForm()->RegResultTE, tr("\n* Ошибка при регистрации *"),
                      QStringLiteral("registrationResp"), QStringLiteral("Reg"), QString(), false},
                     result, resultText, body, [](const QString &text) {
                         CRegistration answer;
                         answer.fromString(text);
                         return registrationResultLines(answer);
                     });
}

// Locks and unlocks the form according to the chosen reason. The result area is cleared first, so
// an earlier outcome is not taken for one of the new reason. Only the enabled state changes; the
// values in the fields are left as they are.
void QuorvanWindow::regReasonChange(int index)
{
    serviceForm()->RegResultTE->clear();

    // Which fields each reason lets the operator change; disabled fields are still sent.
    struct Enabled
    {
        // The flags stand for groups of widgets: a for the internet, encryption and service boxes,
        // b for the autonomous box, c for tax systems, address and name, d for the OFD fields and
        // check addresses, ids for the registration number and INN, run for the run button.
        bool a, b, c, d, ids, run;
    };
    // Rows are addressed by list index, so their order is part of the meaning. If the count grows
    // without a new row, C++ fills the missing row with false, which locks the whole form for that
    // reason.
    static const Enabled table[kRegistrationReasonCount] = {
        {true, true, true, true, true, true}, // registration
        {true, true, false, false, false, true}, // FN replaced
        {true, false, false, true, false, true}, // OFD changed
        {true, true, true, false, false, true}, // user's details changed
        {false, false, false, false, false, false}, // KKT settings changed
    };
    // Qt reports -1 when the list has no selection. That and an index past the table leave the
    // widgets as they are, though the result area has been cleared already.
    if (index < 0 || index >= int(std::size(table)))
        return;
    const Enabled &row = table[index];

    // For index 2 the row is true, false, false, true, false, true: these three boxes, the OFD
    // fields and the run button open, while the autonomous box, tax systems, name, address and
    // both identifiers are locked.
    for (QWidget *widget : {static_cast<QWidget *>(serviceForm()->RegInternetMCB),
                            static_cast<QWidget *>(serviceForm()->RegEncriptCB),
                            static_cast<QWidget *>(serviceForm()->RegServiceCB)})
        widget->setEnabled(row.a);
    serviceForm()->RegAutonomousMCB->setEnabled(row.b);
    for (const TaxBox &tax : taxBoxes(serviceForm()))
        tax.box->setEnabled(row.c);
    serviceForm()->RegAddrLE->setEnabled(row.c);
    serviceForm()->RegNameLE->setEnabled(row.c);
    for (QWidget *widget :
         {serviceForm()->RegOFDPortLE, serviceForm()->RegAddrOFDLE, serviceForm()->RegURL1LE,
          serviceForm()->RegURL2LE, serviceForm()->RegINNOFDLE})
        widget->setEnabled(row.d);
    // Open for index 0 alone, so for the other reasons the registration number and INN go out as
    // they stand in the form.
    serviceForm()->RegRegNumKKTLE->setEnabled(row.ids);
    serviceForm()->RegINNLE->setEnabled(row.ids);
    // A first registration also makes sure the reason list and the cashier field are usable. For
    // other reasons their state is not touched.
    if (index == 0) {
        serviceForm()->RegReasonCB->setEnabled(true);
        serviceForm()->RegCashierLE->setEnabled(true);
    }
    // With index 4 the button is locked, so this reason cannot be run from here.
    // registrationParamsResp keeps to the same rule after a read.
    serviceForm()->RegRunB->setEnabled(row.run);

    // Appended after the clearing at the top, so the explanation of why nothing can be run stands
    // alone in the area.
    if (index == kReasonKktSettings)
        appendLine(serviceForm()->RegResultTE, kktSettingsReasonText());
}
