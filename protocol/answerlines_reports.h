#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The lines shown for the answers of the report, document, registration, FN close and clock
// commands; the window and the command-line tool print the same lines.
namespace ofdfnarm {

class CFNClose;
class CGetDateTime;
class COFDConfirmation;
class CRegistration;
class CRegistrationReport;
class CSettlementReport;

// The success blocks of the answers: header, the answer's lines, "* Конец *".
QStringList settlementReportLines(const CSettlementReport &report);
QStringList ofdConfirmationLines(const COFDConfirmation &confirmation);
QStringList registrationReportLines(const CRegistrationReport &report);
QStringList dateTimeLines(const CGetDateTime &clock);
QStringList fnCloseLines(const CFNClose &answer);
// The answer to a registration or re-registration.
QStringList registrationResultLines(const CRegistration &answer);

// The parameters of the current registration, from the "Параметры регистрации" header on.
QStringList registrationParamsLines(const CRegistration &parameters);
// Shown instead of the parameters when the KKT has no registration number.
QString kktNotRegisteredText();
// Names of the tax systems whose bits are set, in bit order.
QStringList taxSystemNames(quint8 taxingScheme);
QString registrationReasonText(int reason);

} // namespace ofdfnarm
