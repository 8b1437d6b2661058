#pragma once

#include <QString>
#include <QStringList>

// What the cash operations show for an answer: the error header (followed by the result text)
// and, for a successful answer, every line from the success header to the closing line.
namespace ofdfnarm {

class CCorrection;
class CMoneyOperation;
class CReceipt;
class CShiftClose;
class CShiftOpen;

QString receiptErrorHeader();
QStringList receiptLines(const CReceipt &answer);

QString correctionErrorHeader();
QStringList correctionLines(const CCorrection &answer);

QString shiftOpenErrorHeader();
QStringList shiftOpenLines(const CShiftOpen &answer);

QString shiftCloseErrorHeader();
QStringList shiftCloseLines(const CShiftClose &answer);

// Cash in (type 1) and cash out (type 2): one line, no closing line.
QString moneyOperationErrorHeader();
QStringList moneyOperationLines(const CMoneyOperation &answer);

// The X report's body is not shown.
QString xReportErrorHeader();
QStringList xReportLines();

} // namespace ofdfnarm
