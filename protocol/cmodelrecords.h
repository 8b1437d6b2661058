#pragma once

#include "cmoney.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// Plain field records of the shift, report, registration and service messages.
// A field list visits the elements of a record in document order with a
// StreamFieldWriter or StreamFieldReader; the record may be const for writing.
namespace ofdfnarm {

// Cashier and time of an operation.
struct CModelUserLoginName
{
    QString m_userLoginName;
    QDateTime m_dateTime;
};

template <class Record, class Fields> void userLoginNameFields(Record &record, const Fields &fields)
{
    fields.filtered(QStringLiteral("UserLoginName"), record.m_userLoginName);
    fields(QStringLiteral("DateTime"), record.m_dateTime);
}

// Number, fiscal sign and shift of a fiscal document.
struct CModelFiscalDoc
{
    quint32 m_fiscalDocNumber = 0;
    quint32 m_fiscalSign = 0;
    quint16 m_shiftNumber = 0;
};

template <class Record, class Fields> void fiscalDocFields(Record &record, const Fields &fields)
{
    fields(QStringLiteral("FiscalDocNumber"), record.m_fiscalDocNumber);
    fields(QStringLiteral("FiscalSign"), record.m_fiscalSign);
    fields(QStringLiteral("ShiftNumber"), record.m_shiftNumber);
}

// Number and fiscal sign of a fiscal document.
struct CModelFDocSign
{
    quint32 m_fiscalDocNumber = 0;
    quint32 m_fiscalSign = 0;
};

template <class Record, class Fields> void fDocSignFields(Record &record, const Fields &fields)
{
    fields(QStringLiteral("FiscalDocNumber"), record.m_fiscalDocNumber);
    fields(QStringLiteral("FiscalSign"), record.m_fiscalSign);
}

struct CModelFiscalDocNumber
{
    quint32 m_fiscalDocNumber = 0;
};

struct CModelZebRpiDateTime
{
    QDateTime m_dateTime;
};

template <class Record, class Fields>
void zebRpiDateTimeFields(Record &record, const Fields &fields)
{
    fields(QStringLiteral("DateTime"), record.m_dateTime);
}

// With the report flag the Z report's header and footer travel too.
struct CModelShiftCloseRequest
{
    bool m_withReport = false;
    QString m_headerReport;
    QString m_footerReport;
};

struct CModelShiftCloseResponse
{
    quint32 m_fiscalDocNumber = 0;
    quint32 m_fiscalSign = 0;
    quint16 m_shiftNumber = 0;
    quint16 m_ofdQueueLegth = 0;
    QDateTime m_ofdFirstQueueDocDateTime;
    quint32 m_receiptsCount = 0;
    quint32 m_fiscalDocCount = 0;
    bool m_ofdLongWait = false;
    bool m_fnNeedChange = false;
    bool m_fnOwerflow = false;
    bool m_fnExhausted = false;
};

struct CXReportRequest
{
    QString m_headerReport;
    QString m_footerReport;
};

struct CModelMoneyOperationRequest
{
    QString m_userLoginName;
    QDateTime m_dateTime;
    quint8 m_moneyOperationType = 0; // 1 cash deposit, 2 cash withdrawal
    QString m_headerText;
    CMoney m_cashSumm;
    QString m_footer;
};

struct CModelSettlementReportResponse
{
    quint16 m_ofdQueueLegth = 0;
    QDateTime m_ofdFirstQueueDocDateTime;
    quint32 m_ofdFirstQueueDocNumber = 0;
};

struct CModelOFDConfirmationRequest
{
    quint32 m_fiscalDocNumber = 0;
};

struct CModelOFDConfirmationResponse
{
    QString m_ofdConfirmation;
    QDateTime m_ofdConfirmationDateTime;
    QString m_ofdInn;
};

struct CModelRegistrationRequest
{
    QString m_userLoginName;
    // 0 registration, 1 FN replaced, 2 OFD changed, 3 user's details changed, 4 KKT settings
    // changed
    qint8 m_reason = 0;
    QDateTime m_dateTime;
    QString m_enterpriseName;
    QString m_address;
    QString m_inn;
    QString m_kktRegistrationNumber;
    quint8 m_taxingScheme = 0; // bit mask of the allowed tax systems
    bool m_autonomousMode = false;
    bool m_service = false;
    bool m_encription = false;
    bool m_internetMode = false;
    QString m_ofdInn;
    QString m_checkUrl1;
    QString m_checkUrl2;
    QString m_ofdHost;
    qint32 m_ofdPort = 0;
};

struct CModelRegistrationReport
{
    quint8 m_registrationNum = 0;
};

} // namespace ofdfnarm
