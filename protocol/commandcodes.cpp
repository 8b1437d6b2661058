/*
 * Turns numeric command codes into readable text. commandCodeName maps a listed code to the
 * spelling of its constant and returns an empty string for others; commandName builds on it, puts
 * a placeholder in place of the empty result and appends the code in hex. Neither function keeps
 * state, so calls can come in any order.
 */
#include "commandcodes.h"

namespace ofdfnarm {

// Gives the bare constant name, or a null QString for a code that is not listed. Callers have to
// test for the empty result, as commandName does. A new command needs a case for its request and
// another for its response; otherwise it falls through to the default.
QString commandCodeName(quint32 code)
{
    // The switch is on a plain quint32, so values outside the listed constants are legal input and
    // reach the default. Two constants with the same value would be duplicate cases and would not
    // compile.
    switch (code) {
    case EXTCMD_POS_GET_COMMAND_STATUS:
        return QStringLiteral("EXTCMD_POS_GET_COMMAND_STATUS");
    case EXTCMD_POS_GET_COMMAND_STATUS_RESPONSE:
        return QStringLiteral("EXTCMD_POS_GET_COMMAND_STATUS_RESPONSE");
    case EXTCMD_POS_GETSTATUS:
        return QStringLiteral("EXTCMD_POS_GETSTATUS");
    case EXTCMD_POS_GETSTATUS_RESPONSE:
        return QStringLiteral("EXTCMD_POS_GETSTATUS_RESPONSE");
    case EXTCMD_POS_SHIFTOPEN:
        return QStringLiteral("EXTCMD_POS_SHIFTOPEN");
    case EXTCMD_POS_SHIFTOPEN_RESPONSE:
        return QStringLiteral("EXTCMD_POS_SHIFTOPEN_RESPONSE");
    // Closing a shift has two request codes, this one and EXTCMD_POS_SHIFTCLOSE_Z_REPORT further
    // down, each with its own response, so the names keep them apart.
    case EXTCMD_POS_SHIFTCLOSE:
        return QStringLiteral("EXTCMD_POS_SHIFTCLOSE");
    case EXTCMD_POS_SHIFTCLOSE_RESPONSE:
        return QStringLiteral("EXTCMD_POS_SHIFTCLOSE_RESPONSE");
    case EXTCMD_POS_RECEIPT:
        return QStringLiteral("EXTCMD_POS_RECEIPT");
    case EXTCMD_POS_RECEIPT_RESPONSE:
        return QStringLiteral("EXTCMD_POS_RECEIPT_RESPONSE");
    case EXTCMD_POS_CORRECTION:
        return QStringLiteral("EXTCMD_POS_CORRECTION");
    case EXTCMD_POS_CORRECTION_RESPONSE:
        return QStringLiteral("EXTCMD_POS_CORRECTION_RESPONSE");
    case EXTCMD_POS_SETTLEMENT_REPORT:
        return QStringLiteral("EXTCMD_POS_SETTLEMENT_REPORT");
    case EXTCMD_POS_SETTLEMENT_REPORT_RESPONSE:
        return QStringLiteral("EXTCMD_POS_SETTLEMENT_REPORT_RESPONSE");
    case EXTCMD_POS_OFDCONFIRMATION:
        return QStringLiteral("EXTCMD_POS_OFDCONFIRMATION");
    case EXTCMD_POS_OFDCONFIRMATION_RESPONSE:
        return QStringLiteral("EXTCMD_POS_OFDCONFIRMATION_RESPONSE");
    case EXTCMD_POS_GETDOCUMENT:
        return QStringLiteral("EXTCMD_POS_GETDOCUMENT");
    case EXTCMD_POS_GETDOCUMENT_RESPONSE:
        return QStringLiteral("EXTCMD_POS_GETDOCUMENT_RESPONSE");
    case EXTCMD_POS_REGISTRATION:
        return QStringLiteral("EXTCMD_POS_REGISTRATION");
    case EXTCMD_POS_REGISTRATION_RESPONSE:
        return QStringLiteral("EXTCMD_POS_REGISTRATION_RESPONSE");
    case EXTCMD_POS_FNCLOSE:
        return QStringLiteral("EXTCMD_POS_FNCLOSE");
    case EXTCMD_POS_FNCLOSE_RESPONSE:
        return QStringLiteral("EXTCMD_POS_FNCLOSE_RESPONSE");
    case EXTCMD_POS_GETDATETIME:
        return QStringLiteral("EXTCMD_POS_GETDATETIME");
    case EXTCMD_POS_GETDATETIME_RESPONSE:
        return QStringLiteral("EXTCMD_POS_GETDATETIME_RESPONSE");
    case EXTCMD_POS_SETDATETIME:
        return QStringLiteral("EXTCMD_POS_SETDATETIME");
    case EXTCMD_POS_SETDATETIME_RESPONSE:
        return QStringLiteral("EXTCMD_POS_SETDATETIME_RESPONSE");
    // A pair separate from EXTCMD_POS_GET_REGISTRATION_PARAM below; the two names differ only in
    // the ending.
    case EXTCMD_POS_GET_REGISTRATION_INFO:
        return QStringLiteral("EXTCMD_POS_GET_REGISTRATION_INFO");
    case EXTCMD_POS_GET_REGISTRATION_INFO_RESPONSE:
        return QStringLiteral("EXTCMD_POS_GET_REGISTRATION_INFO_RESPONSE");
    case EXTCMD_POS_REPRINT:
        return QStringLiteral("EXTCMD_POS_REPRINT");
    case EXTCMD_POS_REPRINT_RESPONSE:
        return QStringLiteral("EXTCMD_POS_REPRINT_RESPONSE");
    case EXTCMD_POS_NONFISCAL_PRINT:
        return QStringLiteral("EXTCMD_POS_NONFISCAL_PRINT");
    case EXTCMD_POS_NONFISCAL_PRINT_RESPONSE:
        return QStringLiteral("EXTCMD_POS_NONFISCAL_PRINT_RESPONSE");
    case EXTCMD_POS_GET_SETTINGS:
        return QStringLiteral("EXTCMD_POS_GET_SETTINGS");
    case EXTCMD_POS_GET_SETTINGS_RESPONSE:
        return QStringLiteral("EXTCMD_POS_GET_SETTINGS_RESPONSE");
    case EXTCMD_POS_SET_SETTINGS:
        return QStringLiteral("EXTCMD_POS_SET_SETTINGS");
    case EXTCMD_POS_SET_SETTINGS_RESPONSE:
        return QStringLiteral("EXTCMD_POS_SET_SETTINGS_RESPONSE");
    case EXTCMD_POS_MONEY_OPERATION:
        return QStringLiteral("EXTCMD_POS_MONEY_OPERATION");
    case EXTCMD_POS_MONEY_OPERATION_RESPONSE:
        return QStringLiteral("EXTCMD_POS_MONEY_OPERATION_RESPONSE");
    case EXTCMD_POS_GET_KKT_COUNTERS:
        return QStringLiteral("EXTCMD_POS_GET_KKT_COUNTERS");
    case EXTCMD_POS_GET_KKT_COUNTERS_RESPONSE:
        return QStringLiteral("EXTCMD_POS_GET_KKT_COUNTERS_RESPONSE");
    case EXTCMD_POS_SHIFTCLOSE_Z_REPORT:
        return QStringLiteral("EXTCMD_POS_SHIFTCLOSE_Z_REPORT");
    case EXTCMD_POS_SHIFTCLOSE_Z_REPORT_RESPONSE:
        return QStringLiteral("EXTCMD_POS_SHIFTCLOSE_Z_REPORT_RESPONSE");
    case EXTCMD_POS_GET_FN_SHIFT_STATUS:
        return QStringLiteral("EXTCMD_POS_GET_FN_SHIFT_STATUS");
    case EXTCMD_POS_GET_FN_SHIFT_STATUS_RESPONSE:
        return QStringLiteral("EXTCMD_POS_GET_FN_SHIFT_STATUS_RESPONSE");
    // The request is spelled SX_REPORT but the response after it X_REPORT_RESPONSE, so a response
    // name cannot be derived by adding a suffix to the request name.
    case EXTCMD_POS_SX_REPORT:
        return QStringLiteral("EXTCMD_POS_SX_REPORT");
    case EXTCMD_POS_X_REPORT_RESPONSE:
        return QStringLiteral("EXTCMD_POS_X_REPORT_RESPONSE");
    case EXTCMD_POS_CUSTOMERDISPLAY_TEXT:
        return QStringLiteral("EXTCMD_POS_CUSTOMERDISPLAY_TEXT");
    case EXTCMD_POS_CUSTOMERDISPLAY_TEXT_RESPONSE:
        return QStringLiteral("EXTCMD_POS_CUSTOMERDISPLAY_TEXT_RESPONSE");
    case EXTCMD_POS_GET_REGISTRATION_PARAM:
        return QStringLiteral("EXTCMD_POS_GET_REGISTRATION_PARAM");
    case EXTCMD_POS_GET_REGISTRATION_PARAM_RESPONSE:
        return QStringLiteral("EXTCMD_POS_GET_REGISTRATION_PARAM_RESPONSE");
    case EXTCMD_POS_CASH_DRAWER_STATUS:
        return QStringLiteral("EXTCMD_POS_CASH_DRAWER_STATUS");
    case EXTCMD_POS_CASH_DRAWER_STATUS_RESPONSE:
        return QStringLiteral("EXTCMD_POS_CASH_DRAWER_STATUS_RESPONSE");
    case EXTCMD_POS_FIRMWARE_UPLOAD:
        return QStringLiteral("EXTCMD_POS_FIRMWARE_UPLOAD");
    case EXTCMD_POS_FIRMWARE_UPLOAD_RESPONSE:
        return QStringLiteral("EXTCMD_POS_FIRMWARE_UPLOAD_RESPONSE");
    case EXTCMD_POS_FIRMWARE_DOWNLOAD:
        return QStringLiteral("EXTCMD_POS_FIRMWARE_DOWNLOAD");
    case EXTCMD_POS_FIRMWARE_DOWNLOAD_RESPONSE:
        return QStringLiteral("EXTCMD_POS_FIRMWARE_DOWNLOAD_RESPONSE");
    case EXTCMD_POS_FN_RESET:
        return QStringLiteral("EXTCMD_POS_FN_RESET");
    case EXTCMD_POS_FN_RESET_RESPONSE:
        return QStringLiteral("EXTCMD_POS_FN_RESET_RESPONSE");
    // Null rather than a placeholder text, which lets a caller tell an unlisted code from a listed
    // one.
    default:
        return QString();
    }
}

// Keeps the number beside the name, so an unlisted code can still be identified. If 255 is not
// listed, the result is UNKNOWN(0xff).
QString commandName(quint32 code)
{
    QString name = commandCodeName(code);
    // Replaces only the name; the hex part below is added in either case.
    if (name.isEmpty())
        name = QStringLiteral("UNKNOWN");
    // The two-argument arg fills both places in one pass, so a percent sign in the name would not
    // be taken for a marker. The hex digits are lower case and not padded: 10 gives 0xa.
    return QStringLiteral("%1(0x%2)").arg(name, QString::number(code, 16));
}

} // namespace ofdfnarm
