#pragma once

#include "simanswer.h"
#include "simfirmware.h"
#include "simstate.h"

#include "ckktcounters.h"
#include "csettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace ofdfnarm {
class CRegistration;
}

// The register with its fiscal drive: executes one command on its state and
// keeps that state in the --state file after every change.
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

    SimAnswer getStatus();
    SimAnswer shiftOpen(const QString &body);
    SimAnswer shiftClose(const QString &body, bool withReport);
    SimAnswer receipt(const QString &body);
    SimAnswer correction(const QString &body);
    SimAnswer settlementReport(const QString &body);
    SimAnswer ofdConfirmation(const QString &body);
    SimAnswer getDocument(const QString &body);
    SimAnswer registration(const QString &body);
    SimAnswer fnClose(const QString &body);
    SimAnswer getDateTime();
    SimAnswer setDateTime(const QString &body);
    SimAnswer registrationReport(const QString &body);
    SimAnswer reprint();
    SimAnswer nonFiscalPrint(const QString &body);
    SimAnswer getSettings(const QString &body);
    SimAnswer setSettings(const QString &body);
    SimAnswer openCashDrawer();
    SimAnswer moneyOperation(const QString &body);
    SimAnswer getCounters();
    SimAnswer xReport(const QString &body);
    SimAnswer customerDisplay(const QString &body);
    SimAnswer registrationParameters();
    SimAnswer cashDrawerStatus();

    // The refusal of a fiscal operation in this FN phase, or ok.
    SimAnswer checkFiscalMode() const;
    // The refusal of a registration in this FN phase and shift, or ok: after an FN replacement
    // only the re-registration for it, with the registration's user and register numbers.
    SimAnswer checkRegistrationOrder(const ofdfnarm::CRegistration &request) const;
    // Applies the payments of a receipt or correction; type 1..4 as ReceiptType.
    SimAnswer applyPayments(int type, qint64 total, qint64 cash, qint64 nonCash, qint64 prepay,
                            qint64 postpay, qint64 oncoming);
    SimDocument &addDocument(const QString &type, qint64 amount = 0);
    static bool makesDocument(quint32 command);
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

    Options m_options;
    SimState m_state;
    ofdfnarm::CKktCounters m_counters;
    ofdfnarm::CSettings m_settings;
    SimFirmware m_firmware;
    QByteArray m_savedBytes;
    // What the file holds besides the documents, and how many documents: a request that changed
    // neither, nor confirmed a document, writes nothing.
    QByteArray m_savedHead;
    int m_savedDocuments = -1;
    bool m_documentsConfirmed = false;
    // Documents are confirmed in order: the first one queued, and how many are.
    int m_firstQueued = 0;
    int m_queueLength = 0;
    int m_lastCommand = 0;
    int m_lastCommandStatus = 0;
    quint32 m_lastCommandExecTime = 0;
};
