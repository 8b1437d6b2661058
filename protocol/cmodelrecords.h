#pragma once

#include "cmoney.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// Plain field records of the receipt, shift, report, registration and service messages.
// The field-list helpers visit the elements of a record in document order, as part of a
// message's visitFields; the record may be const for writing.
namespace ofdfnarm {

// Cashier and time of an operation.
struct CModelUserLoginName
{
    QString m_userLoginName;
    QDateTime m_dateTime;
};

template <class Record, class Visitor> void userLoginNameFields(Record &record, Visitor &visitor)
{
    visitor.filtered(QStringLiteral("UserLoginName"), record.m_userLoginName);
    visitor.field(QStringLiteral("DateTime"), record.m_dateTime);
}

// Number, fiscal sign and shift of a fiscal document.
struct CModelFiscalDoc
{
    quint32 m_fiscalDocNumber = 0;
    quint32 m_fiscalSign = 0;
    quint16 m_shiftNumber = 0;
};

template <class Record, class Visitor> void fiscalDocFields(Record &record, Visitor &visitor)
{
    visitor.field(QStringLiteral("FiscalDocNumber"), record.m_fiscalDocNumber);
    visitor.field(QStringLiteral("FiscalSign"), record.m_fiscalSign);
    visitor.field(QStringLiteral("ShiftNumber"), record.m_shiftNumber);
}

// Total and payments of a receipt or correction; the prepayment, postpayment and oncoming
// sums travel in the tree form only.
struct CModelPaymentSumms
{
    CMoney m_total;
    CMoney m_cashSumm;
    CMoney m_nonCashSumm;
    CMoney m_prepaymentSumm;
    CMoney m_postpaymentSumm;
    CMoney m_oncomingSumm;
};

template <class Record, class Visitor> void paymentSummsFields(Record &record, Visitor &visitor)
{
    visitor.field(QStringLiteral("Total"), record.m_total);
    visitor.field(QStringLiteral("CashSumm"), record.m_cashSumm);
    visitor.field(QStringLiteral("NonCashSumm"), record.m_nonCashSumm);
    visitor.treeOnly(QStringLiteral("PrepaymentSumm"), record.m_prepaymentSumm);
    visitor.treeOnly(QStringLiteral("PostpaymentSumm"), record.m_postpaymentSumm);
    visitor.treeOnly(QStringLiteral("OncomingSumm"), record.m_oncomingSumm);
}

// Number and fiscal sign of a fiscal document.
struct CModelFDocSign
{
    quint32 m_fiscalDocNumber = 0;
    quint32 m_fiscalSign = 0;
};

template <class Record, class Visitor> void fDocSignFields(Record &record, Visitor &visitor)
{
    visitor.field(QStringLiteral("FiscalDocNumber"), record.m_fiscalDocNumber);
    visitor.field(QStringLiteral("FiscalSign"), record.m_fiscalSign);
}

struct CModelFiscalDocNumber
{
    quint32 m_fiscalDocNumber = 0;
};

struct CModelZebRpiDateTime
{
    QDateTime m_dateTime;
};

template <class Record, class Visitor> void zebRpiDateTimeFields(Record &record, Visitor &visitor)
{
    visitor.field(QStringLiteral("DateTime"), record.m_dateTime);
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
