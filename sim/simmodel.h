#pragma once

#include "simanswer.h"
#include "simfirmware.h"
#include "simstate.h"
#include "simstatefile.h"

#include "ckktcounters.h"
#include "csettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

#include <memory>

namespace ofdfnarm {
class CCorrection;
class CCustomerDisplay;
class CFNClose;
class CGetDocument;
class CMoneyOperation;
class CNonFiscalDoc;
class COFDConfirmation;
class CReceipt;
class CRegistration;
class CRegistrationReport;
class CSetDateTime;
class CSettlementReport;
class CShiftClose;
class CShiftOpen;
class CXReport;
} // namespace ofdfnarm

// The register with its fiscal drive: executes one command on its state and
// keeps that state in the --state file after every change, before the answer.
class SimModel
{
public:
    static const QString kDefaultFactoryNumber;
    // The largest document number: the FN's counter is 32 bits unsigned.
    static constexpr quint32 kLastDocumentNumber = 0xffffffffu;
    // How long the cash drawer stays open after command 36.
    static constexpr int kDrawerOpenMs = 3000;

    struct Options
    {
        QString statePath; // empty: the state lives in memory
        QString factoryNumber; // empty: the state's, or the default
        QByteArray firmwareImage; // served by downloads
        QString firmwareName;
        bool firmwareFixed = false; // --firmware-in given: uploads do not replace it
        QString firmwareOutPath; // empty: beside the state file, or memory only
        int ofdDelaySeconds = 5; // the simulated OFD confirms documents this late
        bool registered = false; // register the KKT at start when it is not
    };

    explicit SimModel(const Options &options);

    // Loads the state file (or starts a new register) and saves it.
    bool open(QString *errorText);
    // The closed FN taken out and a new one put in its place, ready for fiscalization; the
    // registration stays for the re-registration. False with the reason when the FN is not
    // closed or still holds documents the OFD has not confirmed.
    bool replaceFiscalDrive(const QString &factoryNumber, QString *errorText);

    SimAnswer execute(quint32 command, const QString &body);
    // The state, counters and settings as the state file holds them.
    QByteArray stateBytes();

private:
    // The register's clock: the host's plus the offset set by command 24.
    QDateTime kktNow() const;
    SimAnswer dispatch(quint32 command, const QString &body);

    // One command the register knows: what it needs before its handler runs, and the handler.
    struct Command
    {
        quint32 code;
        unsigned needs;
        SimAnswer (*run)(SimModel &model, const QString &body, unsigned needs);
    };
    static const Command kCommands[];
    // Runs a handler of no body, of the body's text, or of the body parsed as the message the
    // handler takes (made by `make` when given); the needs are checked after the parse.
    template <auto handle, auto make = nullptr>
    static SimAnswer run(SimModel &model, const QString &body, unsigned needs);
    // The refusal of a command whose needs the register does not meet, or ok.
    SimAnswer refusal(unsigned needs) const;

    SimAnswer getStatus();
    SimAnswer shiftOpen(ofdfnarm::CShiftOpen &request);
    SimAnswer shiftClose(ofdfnarm::CShiftClose &request);
    SimAnswer receipt(ofdfnarm::CReceipt &request);
    SimAnswer correction(ofdfnarm::CCorrection &request);
    SimAnswer settlementReport(ofdfnarm::CSettlementReport &request);
    SimAnswer ofdConfirmation(ofdfnarm::COFDConfirmation &request);
    SimAnswer getDocument(ofdfnarm::CGetDocument &request);
    SimAnswer registration(ofdfnarm::CRegistration &request);
    SimAnswer fnClose(ofdfnarm::CFNClose &request);
    SimAnswer getDateTime();
    SimAnswer setDateTime(ofdfnarm::CSetDateTime &request);
    SimAnswer registrationReport(ofdfnarm::CRegistrationReport &request);
    SimAnswer reprint();
    SimAnswer nonFiscalPrint(ofdfnarm::CNonFiscalDoc &request);
    SimAnswer getSettings(ofdfnarm::CSettings &request);
    SimAnswer setSettings(ofdfnarm::CSettings &request);
    SimAnswer openCashDrawer();
    SimAnswer moneyOperation(ofdfnarm::CMoneyOperation &request);
    SimAnswer getCounters();
    SimAnswer xReport(ofdfnarm::CXReport &request);
    SimAnswer customerDisplay(ofdfnarm::CCustomerDisplay &request);
    SimAnswer registrationParameters();
    SimAnswer cashDrawerStatus();
    SimAnswer firmwareUpload(const QString &body);
    SimAnswer firmwareDownload(const QString &body);

    // The refusal of a fiscal operation in this FN phase, or ok.
    SimAnswer checkFiscalMode() const;
    // The refusal of a registration in this FN phase and shift, or ok: after an FN replacement
    // only the re-registration for it, with the registration's user and register numbers.
    SimAnswer checkRegistrationOrder(const ofdfnarm::CRegistration &request) const;
    // Applies the payments of a receipt or correction; type 1..4 as ReceiptType.
    SimAnswer applyPayments(int type, qint64 total, qint64 cash, qint64 nonCash, qint64 prepay,
                            qint64 postpay, qint64 oncoming);
    SimDocument &addDocument(const QString &type, qint64 amount = 0);
    void confirmByOfd();
    bool autonomous() const;
    QString ofdInn() const;
    int queueLength() const;
    const SimDocument *firstQueued() const;
    // Finds the first queued document and the queue's length after the documents were read.
    void indexQueue();
    void resetShiftCounters();
    void applyDefaultSettings();
    void setFactoryNumber(const QString &number);
    // The state's head as the file holds it, with the counters and settings brought in.
    QByteArray headBytes();
    bool save(QString *errorText);
    // Puts the state, counters and settings back as a saved state holds them.
    bool restore(const QByteArray &bytes, QString *errorText);
    // Takes the counters and settings from the state's records.
    bool restoreRecords(QString *errorText);
    // Undoes what the last save did not write.
    void rollBack();

    Options m_options;
    SimState m_state;
    ofdfnarm::CKktCounters m_counters;
    ofdfnarm::CSettings m_settings;
    SimFirmware m_firmware;
    std::unique_ptr<SimStateFile> m_file;
    // What the file holds besides the documents, and how many documents: a request that changed
    // neither, nor confirmed a document, writes nothing.
    QByteArray m_savedHead;
    int m_savedDocuments = -1;
    // The documents confirmed since the last save, as they were before.
    struct Unconfirmed
    {
        int index = 0;
        SimDocument document;
    };
    QVector<Unconfirmed> m_confirmedSinceSave;
    // Documents are confirmed in order: the first one queued, and how many are.
    int m_firstQueued = 0;
    int m_queueLength = 0;
    int m_lastCommand = 0;
    int m_lastCommandStatus = 0;
    quint32 m_lastCommandExecTime = 0;
};
