#include "simmodel.h"
#include "simmodelsupport.h"

#include "ccashdrawer.h"
#include "ccorrection.h"
#include "ccustomerdisplay.h"
#include "cfnclose.h"
#include "cformatmessage.h"
#include "cgetdatetime.h"
#include "cgetdocument.h"
#include "cgetstatus.h"
#include "cmoneyoperation.h"
#include "cnonfiscaldoc.h"
#include "cofdconfirmation.h"
#include "commandcodes.h"
#include "creceipt.h"
#include "cregistration.h"
#include "cregistrationreport.h"
#include "csetdatetime.h"
#include "csettlementreport.h"
#include "cshiftclose.h"
#include "cshiftopen.h"
#include "cxreport.h"
#include "protocolerror.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>

#include <limits>
#include <stdexcept>
#include <type_traits>

using namespace ofdfnarm;
using namespace simmodel;

const QString SimModel::kDefaultFactoryNumber = QStringLiteral("0010312345678901");

namespace {

const QString kDefaultFnFactoryNumber = QStringLiteral("9999078900012345");
const QString kKktFwVersion = QStringLiteral("3.5.30");
const QString kFnFwVersion = QStringLiteral("fn-2.1.4");
const QString kDefaultFirmwareName = QStringLiteral("kkt_firmware.bin");
// A queued document older than this is overdue for the OFD.
const int kOfdOverdueDays = 30;

// FNV-1a in 32 bits; the unsigned product wraps, as the algorithm intends. The same bytes give the
// same hash in every run, which a seeded hash such as qHash() need not do, so signs can be
// reproduced.
quint32 fnv1a(const QByteArray &bytes)
{
    quint32 hash = 2166136261u;
    for (const char c : bytes) {
        // Without the cast a char above 0x7f could be sign-extended and change the upper 24 bits
        // as well.
        hash ^= quint8(c);
        hash *= 16777619u;
    }
    return hash;
}

QString firmwareOutPath(const SimModel::Options &options)
{
    // An explicit path wins. With no state file either, the path stays empty and uploads are kept
    // in memory only. Otherwise the image lands beside the state file: /data/kkt.json gives
    // /data/kkt.firmware.bin.
    if (!options.firmwareOutPath.isEmpty() || options.statePath.isEmpty())
        return options.firmwareOutPath;
    const QFileInfo state(options.statePath);
    return state.absolutePath() + QLatin1Char('/') + state.completeBaseName()
        + QStringLiteral(".firmware.bin");
}

// What a command needs before its handler runs, checked in this order.
enum Need : unsigned {
    kNoNeeds = 0,
    kDocument = 1, // makes a fiscal document: checked before the body is read
    kFiscalMode = 2, // the FN registered and not closed
    kShiftOpen = 4,
    kShiftClosed = 8,
};

template <class Handle> struct HandledMessage;
template <class Message> struct HandledMessage<SimAnswer (SimModel::*)(Message &)>
{
    using Type = Message;
};

// Format messages (receipts, corrections) are read in kktsim's format, 10.7, as trees.
template <class Message>
constexpr bool kFormatMessage = std::is_base_of_v<CFormatMessage<Message>, Message>;

CShiftClose shiftCloseWithReport()
{
    return CShiftClose(true);
}

} // namespace

SimModel::SimModel(const Options &options)
    : m_options(options)
    , m_counters(10, 7)
    , m_firmware(firmwareOutPath(options),
                 options.firmwareImage.isNull() ? SimFirmware::generatedImage(kKktFwVersion)
                                                : options.firmwareImage,
                 options.firmwareName.isEmpty() ? kDefaultFirmwareName : options.firmwareName,
                 options.firmwareFixed)
{
    if (!options.statePath.isEmpty())
        m_file = std::make_unique<SimStateFile>(options.statePath);
}

bool SimModel::open(QString *errorText)
{
    applyDefaultSettings();
    bool loaded = false;
    if (!m_options.statePath.isEmpty() && QFileInfo::exists(m_options.statePath)) {
        QFile file(m_options.statePath);
        if (!file.open(QIODevice::ReadOnly)) {
            *errorText = QStringLiteral("cannot read the state file %1: %2")
                             .arg(m_options.statePath, file.errorString());
            return false;
        }
        QString reason;
        if (!restore(file.readAll(), &reason)) {
            *errorText = QStringLiteral("the state file %1 is not usable: %2")
                             .arg(m_options.statePath, reason);
            return false;
        }
        loaded = true;
    }

    if (!loaded) {
        m_state.m_kktFactoryNumber = kDefaultFactoryNumber;
        m_state.m_kktFwVersion = kKktFwVersion;
        m_state.m_fnFactoryNumber = kDefaultFnFactoryNumber;
        m_state.m_fnFwVersion = kFnFwVersion;
        m_state.m_fnExpiration = kktNow().addDays(400);
        m_state.m_fnExpiration.setTime(QTime(0, 0));
    }
    if (!m_options.factoryNumber.isEmpty())
        m_state.m_kktFactoryNumber = m_options.factoryNumber;
    setFactoryNumber(m_state.m_kktFactoryNumber);

    if (m_options.registered && m_state.m_registrations.isEmpty()) {
        CRegistration parameters;
        parameters.m_userLoginName = QStringLiteral("Администратор");
        parameters.m_enterpriseName = QStringLiteral("ООО \"Ромашка\"");
        parameters.m_address = QStringLiteral("г. Москва, ул. Примерная, д. 1");
        parameters.m_inn = QStringLiteral("7700000000");
        parameters.m_kktRegistrationNumber = QStringLiteral("0000000001012345");
        parameters.m_taxingScheme = 1;
        parameters.m_ofdInn = QStringLiteral("7704358518");
        parameters.m_checkUrl1 = QStringLiteral("www.nalog.ru");
        parameters.m_ofdHost = QStringLiteral("ofd.example.ru");
        parameters.m_ofdPort = 7777;
        const SimAnswer answer = run<&SimModel::registration>(
            *this, QString::fromUtf8(parameters.toByteArray()), kNoNeeds);
        if (!answer.ok) {
            *errorText = answer.error.description;
            return false;
        }
    }
    return save(errorText);
}

QDateTime SimModel::kktNow() const
{
    // The device clock is the system clock shifted by the offset that setDateTime() stores, so it
    // keeps running between commands.
    return QDateTime::currentDateTime().addMSecs(m_state.m_clockOffsetMs);
}

SimAnswer SimModel::execute(quint32 command, const QString &body)
{
    QElapsedTimer timer;
    timer.start();
    confirmByOfd();
    SimAnswer answer = dispatch(command, body);
    QString reason;
    if (!save(&reason)) {
        rollBack();
        answer = SimAnswer::failure(SimError::stateNotSaved(reason));
    }
    m_lastCommand = int(command);
    m_lastCommandStatus = answer.ok ? 0 : 1;
    m_lastCommandExecTime = quint32(timer.elapsed());
    return answer;
}

// A new command is one row here, and its handler.
const SimModel::Command SimModel::kCommands[] = {
    {EXTCMD_POS_GETSTATUS, kNoNeeds, &SimModel::run<&SimModel::getStatus>},
    {EXTCMD_POS_SHIFTOPEN, kDocument | kFiscalMode | kShiftClosed,
     &SimModel::run<&SimModel::shiftOpen>},
    {EXTCMD_POS_SHIFTCLOSE, kDocument | kFiscalMode | kShiftOpen,
     &SimModel::run<&SimModel::shiftClose>},
    {EXTCMD_POS_SHIFTCLOSE_Z_REPORT, kDocument | kFiscalMode | kShiftOpen,
     &SimModel::run<&SimModel::shiftClose, &shiftCloseWithReport>},
    {EXTCMD_POS_RECEIPT, kDocument | kFiscalMode | kShiftOpen, &SimModel::run<&SimModel::receipt>},
    {EXTCMD_POS_CORRECTION, kDocument | kFiscalMode | kShiftOpen,
     &SimModel::run<&SimModel::correction>},
    {EXTCMD_POS_SETTLEMENT_REPORT, kDocument | kFiscalMode,
     &SimModel::run<&SimModel::settlementReport>},
    {EXTCMD_POS_OFDCONFIRMATION, kNoNeeds, &SimModel::run<&SimModel::ofdConfirmation>},
    {EXTCMD_POS_GETDOCUMENT, kNoNeeds, &SimModel::run<&SimModel::getDocument>},
    // Its phase, reason and shift are checked in the order checkRegistrationOrder() gives.
    {EXTCMD_POS_REGISTRATION, kDocument, &SimModel::run<&SimModel::registration>},
    {EXTCMD_POS_FNCLOSE, kDocument | kFiscalMode | kShiftClosed,
     &SimModel::run<&SimModel::fnClose>},
    {EXTCMD_POS_GETDATETIME, kNoNeeds, &SimModel::run<&SimModel::getDateTime>},
    {EXTCMD_POS_SETDATETIME, kNoNeeds, &SimModel::run<&SimModel::setDateTime>},
    {EXTCMD_POS_GET_REGISTRATION_INFO, kNoNeeds, &SimModel::run<&SimModel::registrationReport>},
    {EXTCMD_POS_REPRINT, kNoNeeds, &SimModel::run<&SimModel::reprint>},
    {EXTCMD_POS_NONFISCAL_PRINT, kNoNeeds, &SimModel::run<&SimModel::nonFiscalPrint>},
    {EXTCMD_POS_GET_SETTINGS, kNoNeeds, &SimModel::run<&SimModel::getSettings>},
    {EXTCMD_POS_SET_SETTINGS, kNoNeeds, &SimModel::run<&SimModel::setSettings>},
    {EXTCMD_POS_OPEN_CASH_DRAWER, kNoNeeds, &SimModel::run<&SimModel::openCashDrawer>},
    {EXTCMD_POS_MONEY_OPERATION, kFiscalMode | kShiftOpen,
     &SimModel::run<&SimModel::moneyOperation>},
    {EXTCMD_POS_GET_KKT_COUNTERS, kNoNeeds, &SimModel::run<&SimModel::getCounters>},
    {EXTCMD_POS_SX_REPORT, kNoNeeds, &SimModel::run<&SimModel::xReport>},
    {EXTCMD_POS_CUSTOMERDISPLAY_TEXT, kNoNeeds, &SimModel::run<&SimModel::customerDisplay>},
    {EXTCMD_POS_GET_REGISTRATION_PARAM, kNoNeeds,
     &SimModel::run<&SimModel::registrationParameters>},
    {EXTCMD_POS_CASH_DRAWER_STATUS, kNoNeeds, &SimModel::run<&SimModel::cashDrawerStatus>},
    {EXTCMD_POS_FIRMWARE_UPLOAD, kNoNeeds, &SimModel::run<&SimModel::firmwareUpload>},
    {EXTCMD_POS_FIRMWARE_DOWNLOAD, kNoNeeds, &SimModel::run<&SimModel::firmwareDownload>},
};

template <auto handle, auto make>
SimAnswer SimModel::run(SimModel &model, const QString &body, unsigned needs)
{
    using Handle = decltype(handle);
    if constexpr (std::is_same_v<Handle, SimAnswer (SimModel::*)()>) {
        const SimAnswer refused = model.refusal(needs);
        return refused.ok ? (model.*handle)() : refused;
    } else if constexpr (std::is_same_v<Handle, SimAnswer (SimModel::*)(const QString &)>) {
        const SimAnswer refused = model.refusal(needs);
        return refused.ok ? (model.*handle)(body) : refused;
    } else {
        using Message = typename HandledMessage<Handle>::Type;
        auto request = [] {
            if constexpr (!std::is_same_v<decltype(make), std::nullptr_t>)
                return make();
            else if constexpr (kFormatMessage<Message>)
                return Message(10, 7);
            else
                return Message();
        }();
        try {
            if constexpr (kFormatMessage<Message>)
                request.parseAnswer(body);
            else
                request.fromString(body);
        } catch (const std::exception &error) {
            return SimAnswer::failure(SimError::badBody(errorText(error)));
        }
        const SimAnswer refused = model.refusal(needs);
        return refused.ok ? (model.*handle)(request) : refused;
    }
}

SimAnswer SimModel::dispatch(quint32 command, const QString &body)
{
    for (const Command &row : kCommands) {
        if (row.code != command)
            continue;
        // Document numbers are 32 bits unsigned: past the last one the FN takes no document, as
        // an FN whose resource is used up.
        if ((row.needs & kDocument) && m_state.lastDocumentNumber() == kLastDocumentNumber)
            return SimAnswer::failure(SimError::fnExhausted());
        return row.run(*this, body, row.needs);
    }
    // 0, 44, 900, answer codes and codes without a name.
    return SimAnswer::failure(SimError::unknownCommand(command));
}

SimAnswer SimModel::refusal(unsigned needs) const
{
    if (needs & kFiscalMode) {
        const SimAnswer mode = checkFiscalMode();
        if (!mode.ok)
            return mode;
    }
    if ((needs & kShiftOpen) && !m_state.m_shiftOpen)
        return SimAnswer::failure(SimError::shiftClosed());
    if ((needs & kShiftClosed) && m_state.m_shiftOpen)
        return SimAnswer::failure(SimError::shiftOpen());
    return SimAnswer::success();
}

// Works in every life phase, so a client can ask for the state before registration and after the
// storage is closed.
SimAnswer SimModel::getStatus()
{
    CGetStatus status;
    status.m_lastCommand = m_lastCommand;
    status.m_lastCommandStatus = m_lastCommandStatus;
    status.m_lastCommandExecTime = m_lastCommandExecTime;
    const QString ip = m_settings.record<CNetworkSettings>()->m_ip;
    // The last two bytes of the hardware address come from the last four digits of the factory
    // number, so devices with different endings show different addresses: a number ending in 8901
    // gives 02:4b:4b:54:89:01.
    status.m_networkInterface
        = QStringLiteral("eth0 HWaddr=02:4b:4b:54:%1:%2 inet=%3,lo inet=127.0.0.1")
              .arg(m_state.m_kktFactoryNumber.right(4).left(2), m_state.m_kktFactoryNumber.right(2),
                   ip);
    status.m_paperWidth = m_settings.record<CPrinterSettings>()->m_paperWidth;
    status.m_kktFwVersion = m_state.m_kktFwVersion;

    CFNStatus &fn = *status.m_fnStatus;
    fn.m_lifePhase = qint8(m_state.m_lifePhase);
    fn.m_shiftState = m_state.m_shiftOpen ? 1 : 0;
    const SimDocument *first = firstQueued();
    // Testing the first waiting document is enough, because documents are confirmed in order. One
    // from 1 March becomes overdue once the same time on 31 March has passed.
    fn.m_statusOverdueSending = first && first->dateTime.addDays(kOfdOverdueDays) < kktNow();
    // Before the first document, date and number keep the defaults of CFNStatus.
    if (!m_state.m_documents.isEmpty()) {
        fn.m_lastDocDateTime = m_state.m_documents.last().dateTime;
        fn.m_lastDocNumber = m_state.m_documents.last().number;
    }
    fn.m_factoryNum = m_state.m_fnFactoryNumber;
    fn.m_expirationDate = m_state.m_fnExpiration;
    fn.m_fwVersion = m_state.m_fnFwVersion;

    COFDStatus &ofd = *status.m_ofdStatus;
    // The flags are independent. 0x01 needs a registered device that is not autonomous; 0x02 and
    // 0x04 are set together while a document waits. Online with a queue gives 0x07, online with an
    // empty queue 0x01, and autonomous with waiting documents 0x06.
    int exchange = 0;
    if (m_state.m_lifePhase != SimState::kFnLifePhaseReady && !autonomous())
        exchange |= 0x01;
    if (first)
        exchange |= 0x02 | 0x04;
    ofd.m_exchangeStatus = qint8(exchange);
    ofd.m_queueLength = quint16(queueLength());
    if (first) {
        ofd.m_firstQueueDocNumber = first->number;
        ofd.m_firstQueueDocDateTime = first->dateTime;
    }
    return SimAnswer::success(status.toByteArray());
}

// Shared gate for the commands that need a registered device whose storage is still in use. It
// refuses the two phases before and after that; registration() does not use it, since it has to
// work in the first of them.
SimAnswer SimModel::checkFiscalMode() const
{
    if (m_state.m_lifePhase == SimState::kFnLifePhaseReady)
        return SimAnswer::failure(SimError::notRegistered());
    if (m_state.m_lifePhase == SimState::kFnLifePhasePostFiscal)
        return SimAnswer::failure(SimError::fnClosed());
    return SimAnswer::success();
}

SimAnswer SimModel::shiftOpen(CShiftOpen &request)
{
    m_state.m_shiftOpen = true;
    ++m_state.m_shiftNumber;
    m_state.m_shiftReceipts = 0;
    m_state.m_shiftFiscalDocs = 0;
    resetShiftCounters();
    stamp(request, addDocument(QStringLiteral("shiftOpen")));
    request.m_shiftNumber = quint16(m_state.m_shiftNumber);
    return SimAnswer::success(request.toByteArray());
}

SimAnswer SimModel::shiftClose(CShiftClose &request)
{
    stamp(request, addDocument(QStringLiteral("shiftClose")));
    m_state.m_shiftOpen = false;
    request.m_shiftNumber = quint16(m_state.m_shiftNumber);
    request.m_ofdQueueLegth = quint16(queueLength());
    if (const SimDocument *first = firstQueued()) {
        request.m_ofdFirstQueueDocDateTime = first->dateTime;
        request.m_ofdLongWait = first->dateTime.addDays(kOfdOverdueDays) < kktNow();
    }
    request.m_receiptsCount = quint32(m_state.m_shiftReceipts);
    request.m_fiscalDocCount = quint32(m_state.m_shiftFiscalDocs);
    return SimAnswer::success(request.toByteArray());
}

SimAnswer SimModel::settlementReport(CSettlementReport &request)
{
    stamp(request, addDocument(QStringLiteral("settlement")));
    request.m_shiftNumber = quint16(m_state.m_shiftNumber);
    request.m_ofdQueueLegth = quint16(queueLength());
    if (const SimDocument *first = firstQueued()) {
        request.m_ofdFirstQueueDocDateTime = first->dateTime;
        request.m_ofdFirstQueueDocNumber = first->number;
    }
    return SimAnswer::success(request.toByteArray());
}

SimAnswer SimModel::ofdConfirmation(COFDConfirmation &request)
{
    const SimDocument *document = m_state.document(request.m_fiscalDocNumber);
    if (!document)
        return SimAnswer::failure(SimError::unknownDocument(request.m_fiscalDocNumber));
    if (!document->confirmed)
        return SimAnswer::failure(SimError::notConfirmed(request.m_fiscalDocNumber));
    request.m_ofdConfirmation = document->ofdSign;
    request.m_ofdConfirmationDateTime = document->confirmedAt;
    request.m_ofdInn = ofdInn();
    return SimAnswer::success(request.toByteArray());
}

SimAnswer SimModel::getDocument(CGetDocument &request)
{
    if (!m_state.document(request.m_fiscalDocNumber))
        return SimAnswer::failure(SimError::unknownDocument(request.m_fiscalDocNumber));
    return SimAnswer::success();
}

SimAnswer SimModel::registration(CRegistration &request)
{
    const SimAnswer order = checkRegistrationOrder(request);
    if (!order.ok)
        return order;
    const int reason = request.m_reason;

    const SimDocument &document = addDocument(QStringLiteral("registration"));
    request.m_dateTime = document.dateTime;
    stamp(request, document);
    SimRegistration record;
    record.number = m_state.m_registrations.size() + 1;
    record.reason = reason;
    record.dateTime = document.dateTime;
    record.fiscalDocNumber = document.number;
    record.fiscalSign = document.fiscalSign;
    record.parameters = QString::fromUtf8(request.toByteArray());
    m_state.m_registrations.append(record);
    m_state.m_lifePhase = SimState::kFnLifePhaseFiscal;
    m_settings.record<CKKTRegNum>()->m_kktRegistrationNumber = request.m_kktRegistrationNumber;
    return SimAnswer::success(request.toByteArray());
}

SimAnswer SimModel::fnClose(CFNClose &request)
{
    stamp(request, addDocument(QStringLiteral("fnClose")));
    m_state.m_lifePhase = SimState::kFnLifePhasePostFiscal;
    return SimAnswer::success(request.toByteArray());
}

SimAnswer SimModel::getDateTime()
{
    CGetDateTime answer;
    answer.m_dateTime = kktNow();
    return SimAnswer::success(answer.toByteArray());
}

SimAnswer SimModel::setDateTime(CSetDateTime &request)
{
    if (!request.m_dateTime.isValid())
        return SimAnswer::failure(SimError::badDateTime());
    m_state.m_clockOffsetMs = QDateTime::currentDateTime().msecsTo(request.m_dateTime);
    return SimAnswer::success();
}

SimAnswer SimModel::registrationReport(CRegistrationReport &request)
{
    const int number = request.m_registrationNum;
    if (number < 1 || number > m_state.m_registrations.size())
        return SimAnswer::failure(SimError::unknownRegistration(number));
    const SimRegistration &record = m_state.m_registrations.at(number - 1);
    request.m_dateTime = record.dateTime;
    request.m_fiscalDocNumber = record.fiscalDocNumber;
    request.m_fiscalSign = record.fiscalSign;
    return SimAnswer::success(request.toByteArray());
}

// Succeeds as soon as there is a document to repeat; the state stays as it is.
SimAnswer SimModel::reprint()
{
    if (m_state.m_documents.isEmpty())
        return SimAnswer::failure(SimError::noLastDocument());
    return SimAnswer::success();
}

SimAnswer SimModel::nonFiscalPrint(CNonFiscalDoc &request)
{
    m_state.m_nonFiscalText = request.m_nonFiscalText;
    return SimAnswer::success();
}

SimAnswer SimModel::getSettings(CSettings &request)
{
    if (!m_settings.record(request.m_Cs))
        return SimAnswer::failure(SimError::unknownSettingsKind(request.m_Cs));
    m_settings.m_Cs = request.m_Cs;
    return SimAnswer::success(m_settings.toByteArray());
}

SimAnswer SimModel::setSettings(CSettings &request)
{
    const QSharedPointer<SaxSerializerBase> stored = m_settings.record(request.m_Cs);
    if (!stored)
        return SimAnswer::failure(SimError::unknownSettingsKind(request.m_Cs));
    try {
        stored->fromString(QString::fromUtf8(request.record(request.m_Cs)->toByteArray()));
    } catch (const std::exception &error) {
        return SimAnswer::failure(SimError::badBody(errorText(error)));
    }
    if (request.m_Cs == CS_KKT)
        m_state.m_kktFactoryNumber = m_settings.record<CKKTSettings>()->m_kktFactoryNumber;
    m_settings.m_Cs = request.m_Cs;
    return SimAnswer::success(m_settings.toByteArray());
}

SimAnswer SimModel::openCashDrawer()
{
    // Only the moment is noted; cashDrawerStatus() derives the drawer state from it. The system
    // clock is used instead of kktNow(), so setting the device clock does not disturb the
    // interval.
    m_state.m_drawerOpenedAt = QDateTime::currentDateTime();
    return SimAnswer::success();
}

SimAnswer SimModel::moneyOperation(CMoneyOperation &request)
{
    const int type = request.m_moneyOperationType;
    if (type != 1 && type != 2)
        return SimAnswer::failure(SimError::badMoneyOperation(type));
    const qint64 sum = request.m_cashSumm.value();
    if (sum <= 0)
        return SimAnswer::failure(SimError::badAmount());
    // Counted on a copy: a counter that cannot hold the sum leaves every counter as it was.
    CModelKktCounters c = m_counters;
    bool fits = true;
    if (type == 1) {
        ++c.m_shiftIncomeCount;
        fits &= add(c.m_shiftIncomeSumCash, sum);
        fits &= add(c.m_cashDrawerSumCash, sum);
    } else {
        if (sum > c.m_cashDrawerSumCash.value())
            return SimAnswer::failure(
                SimError::drawerShort(money(sum), c.m_cashDrawerSumCash.toString()));
        ++c.m_shiftOutcomeCount;
        fits &= add(c.m_shiftOutcomeSumCash, sum);
        fits &= add(c.m_cashDrawerSumCash, -sum);
    }
    if (!fits)
        return SimAnswer::failure(SimError::sumOverflow());
    static_cast<CModelKktCounters &>(m_counters) = c;
    return SimAnswer::success(request.toByteArray());
}

SimAnswer SimModel::getCounters()
{
    // The same form that save() stores in the state and restore() reads back.
    return SimAnswer::success(m_counters.toDomByteArray());
}

SimAnswer SimModel::xReport(CXReport &)
{
    return SimAnswer::success();
}

SimAnswer SimModel::customerDisplay(CCustomerDisplay &request)
{
    m_state.m_displayText = request.m_displayText;
    return SimAnswer::success();
}

SimAnswer SimModel::registrationParameters()
{
    // An unregistered KKT answers with empty parameters: no registration number.
    if (m_state.m_registrations.isEmpty())
        return SimAnswer::success(CRegistration().toByteArray());
    // The text stored by registration() already has the document number and sign, so it is
    // returned without parsing.
    return SimAnswer::success(m_state.m_registrations.last().parameters.toUtf8());
}

SimAnswer SimModel::cashDrawerStatus()
{
    CCashDrawer answer;
    // The drawer counts as open for kDrawerOpenMs after the last command to open it and then as
    // closed, with no command needed. The validity test keeps a drawer that was never opened
    // closed.
    answer.m_isOpen = m_state.m_drawerOpenedAt.isValid()
        && m_state.m_drawerOpenedAt.msecsTo(QDateTime::currentDateTime()) < kDrawerOpenMs;
    return SimAnswer::success(answer.toByteArray());
}

SimAnswer SimModel::firmwareUpload(const QString &body)
{
    return m_firmware.upload(body);
}

SimAnswer SimModel::firmwareDownload(const QString &body)
{
    return m_firmware.download(body);
}

SimDocument &SimModel::addDocument(const QString &type, qint64 amount)
{
    SimDocument document;
    document.number = m_state.lastDocumentNumber() + 1;
    document.type = type;
    document.dateTime = kktNow();
    document.dateTime.setTime(QTime(document.dateTime.time().hour(),
                                    document.dateTime.time().minute(),
                                    document.dateTime.time().second()));
    document.shiftNumber = m_state.m_shiftNumber;
    document.amount = amount;
    document.fiscalSign = fnv1a(QStringLiteral("%1|%2|%3|%4|%5")
                                    .arg(m_state.m_fnFactoryNumber)
                                    .arg(document.number)
                                    .arg(type, document.dateTime.toString(Qt::ISODate))
                                    .arg(amount)
                                    .toUtf8());
    if (m_state.m_shiftOpen)
        ++m_state.m_shiftFiscalDocs;
    m_state.m_documents.append(document);
    ++m_queueLength;
    return m_state.m_documents.last();
}

void SimModel::confirmByOfd()
{
    if (autonomous())
        return;
    const QDateTime now = kktNow();
    for (; m_firstQueued < m_state.m_documents.size(); ++m_firstQueued) {
        SimDocument &document = m_state.m_documents[m_firstQueued];
        if (document.confirmed)
            continue;
        const QDateTime due = document.dateTime.addSecs(m_options.ofdDelaySeconds);
        // Documents are sent in order; a later one never overtakes.
        if (due > now)
            break;
        --m_queueLength;
        m_confirmedSinceSave.append({m_firstQueued, document});
        document.confirmed = true;
        document.confirmedAt = due;
        document.ofdSign = QStringLiteral("%1")
                               .arg(fnv1a(QStringLiteral("OFD|%1|%2")
                                              .arg(document.number)
                                              .arg(document.fiscalSign)
                                              .toUtf8()),
                                    8, 16, QLatin1Char('0'))
                               .toUpper();
    }
}

// Read from the latest registration at each call, so a new registration takes effect without a
// cached flag. With no registration, or one that does not parse, the device counts as online;
// getStatus() therefore tests the life phase as well.
bool SimModel::autonomous() const
{
    if (m_state.m_registrations.isEmpty())
        return false;
    CRegistration parameters;
    try {
        parameters.fromString(m_state.m_registrations.last().parameters);
    } catch (const std::exception &) {
        return false;
    }
    return parameters.m_autonomousMode;
}

QString SimModel::ofdInn() const
{
    if (m_state.m_registrations.isEmpty())
        return QString();
    CRegistration parameters;
    try {
        parameters.fromString(m_state.m_registrations.last().parameters);
    } catch (const std::exception &) {
        return QString();
    }
    return parameters.m_ofdInn;
}

int SimModel::queueLength() const
{
    return m_queueLength;
}

const SimDocument *SimModel::firstQueued() const
{
    return m_firstQueued < m_state.m_documents.size() ? &m_state.m_documents.at(m_firstQueued)
                                                      : nullptr;
}

void SimModel::indexQueue()
{
    m_firstQueued = m_state.m_documents.size();
    m_queueLength = 0;
    for (int i = m_state.m_documents.size() - 1; i >= 0; --i) {
        if (m_state.m_documents.at(i).confirmed)
            continue;
        m_firstQueued = i;
        ++m_queueLength;
    }
}

// Clears all counters by assigning a fresh object and then puts back those that outlive a shift. A
// new lasting counter has to be saved and restored here too, or it would drop to its default at
// each shift opening.
void SimModel::resetShiftCounters()
{
    CModelKktCounters &c = m_counters;
    const CMoney drawer = c.m_cashDrawerSumCash;
    const CMoney cumulative = c.m_cumulativeTotal;
    const CMoney cumulativeCash = c.m_cumulativeTotalCash;
    const CMoney cumulativeCashless = c.m_cumulativeTotalCashless;
    const CMoney cumulativePrepay = c.m_cumulativeTotalPrepay;
    const CMoney cumulativePostpay = c.m_cumulativeTotalPostpay;
    const CMoney cumulativeOncoming = c.m_cumulativeTotalOncoming;
    c = CModelKktCounters();
    c.m_cashDrawerSumCash = drawer;
    c.m_cumulativeTotal = cumulative;
    c.m_cumulativeTotalCash = cumulativeCash;
    c.m_cumulativeTotalCashless = cumulativeCashless;
    c.m_cumulativeTotalPrepay = cumulativePrepay;
    c.m_cumulativeTotalPostpay = cumulativePostpay;
    c.m_cumulativeTotalOncoming = cumulativeOncoming;
    // The values at the start of the shift are fixed here, so that later movements can be measured
    // against them.
    c.m_shiftStartCashDrawerSumCash = drawer;
    c.m_shiftStartCumulativeTotal = cumulative;
}

void SimModel::applyDefaultSettings()
{
    // The references lead to the records inside m_settings, so the assignments change the settings
    // directly.
    CProxySettings &proxy = *m_settings.record<CProxySettings>();
    proxy.m_type = 2;
    CNetworkSettings &network = *m_settings.record<CNetworkSettings>();
    network.m_type = 1;
    network.m_ip = QStringLiteral("192.168.0.120");
    network.m_mask = QStringLiteral("255.255.255.0");
    network.m_gate = QStringLiteral("192.168.0.1");
    network.m_dns1 = QStringLiteral("192.168.0.1");
    network.m_dns2 = QStringLiteral("8.8.8.8");
    m_settings.record<CPrinterSettings>()->m_paperWidth = 48;
    m_settings.record<CLogLevelSettings>()->m_logLevel = 1;
    CCOMPortSettings &com = *m_settings.record<CCOMPortSettings>();
    com.m_baudrate = 115200;
    com.m_databits = 8;
    com.m_parity = 0;
    com.m_stopbits = 1;
    com.m_flowcontrol = 0;
    m_settings.record<CPrinterHeaderSettings>()->m_cliche
        = QStringLiteral("ООО \"Ромашка\"\nг. Москва, ул. Примерная, д. 1");
}

// Sets both places that hold the number. It reaches the state file with the next save().
void SimModel::setFactoryNumber(const QString &number)
{
    m_state.m_kktFactoryNumber = number;
    m_settings.record<CKKTSettings>()->m_kktFactoryNumber = number;
}

bool SimModel::restore(const QByteArray &bytes, QString *errorText)
{
    if (!m_state.fromBytes(bytes, errorText) || !restoreRecords(errorText))
        return false;
    indexQueue();
    m_confirmedSinceSave.clear();
    return true;
}

bool SimModel::restoreRecords(QString *errorText)
{
    try {
        if (!m_state.m_counters.isEmpty())
            m_counters.parseAnswer(m_state.m_counters);
        for (auto it = m_state.m_settings.cbegin(); it != m_state.m_settings.cend(); ++it) {
            if (QSharedPointer<SaxSerializerBase> record = m_settings.record(it.key()))
                record->fromString(it.value());
        }
    } catch (const std::exception &error) {
        *errorText = ofdfnarm::errorText(error);
        return false;
    }
    return true;
}

void SimModel::rollBack()
{
    // What the file does not hold did not happen.
    while (m_state.m_documents.size() > m_savedDocuments)
        m_state.m_documents.removeLast();
    for (const Unconfirmed &before : qAsConst(m_confirmedSinceSave)) {
        if (before.index < m_state.m_documents.size())
            m_state.m_documents[before.index] = before.document;
    }
    m_confirmedSinceSave.clear();
    QString ignored;
    if (m_state.headFromBytes(m_savedHead, &ignored))
        restoreRecords(&ignored);
    indexQueue();
}

QByteArray SimModel::stateBytes()
{
    headBytes();
    return m_state.toBytes();
}

QByteArray SimModel::headBytes()
{
    m_state.m_counters = QString::fromUtf8(m_counters.toDomByteArray());
    for (int kind = 0; kind < kSettingsKindCount; ++kind)
        m_state.m_settings.insert(kind, QString::fromUtf8(m_settings.record(kind)->toByteArray()));
    return m_state.headBytes();
}

bool SimModel::save(QString *errorText)
{
    // A state in memory has nothing to write and no save that can fail to roll back.
    if (!m_file) {
        m_confirmedSinceSave.clear();
        return true;
    }
    // Documents only ever get added or confirmed: the rest of the state tells the change.
    const QByteArray head = headBytes();
    const int documents = m_state.m_documents.size();
    if (head == m_savedHead && documents == m_savedDocuments && m_confirmedSinceSave.isEmpty())
        return true;
    QVector<int> changed;
    changed.reserve(m_confirmedSinceSave.size());
    for (const Unconfirmed &before : qAsConst(m_confirmedSinceSave))
        changed.append(before.index);
    if (!m_file->save(m_state, head, qMax(m_savedDocuments, 0), changed, errorText))
        return false;
    m_savedHead = head;
    m_savedDocuments = documents;
    m_confirmedSinceSave.clear();
    return true;
}
