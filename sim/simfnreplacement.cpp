// Replacing the FN: the closed one taken out, a new one put in, the re-registration for it.
#include "simmodel.h"

#include "cregistration.h"

#include <QRegularExpression>

using namespace ofdfnarm;

namespace {

// The validity of a new FN from the day it is put in.
const int kFnValidityDays = 400;

} // namespace

bool SimModel::replaceFiscalDrive(const QString &factoryNumber, QString *errorText)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{16}\\z"));
    if (!digits.match(factoryNumber).hasMatch()) {
        *errorText
            = QStringLiteral("the FN factory number \"%1\" is not 16 digits").arg(factoryNumber);
        return false;
    }
    if (m_state.m_lifePhase != SimState::kFnLifePhasePostFiscal) {
        *errorText = QStringLiteral("the FN %1 is not closed (life phase %2): close it first")
                         .arg(m_state.m_fnFactoryNumber)
                         .arg(m_state.m_lifePhase);
        return false;
    }
    if (factoryNumber == m_state.m_fnFactoryNumber) {
        *errorText = QStringLiteral("the FN %1 is the one in the register").arg(factoryNumber);
        return false;
    }
    // What the OFD has confirmed by now; the rest would never reach it.
    confirmByOfd();
    if (const SimDocument *first = firstQueued()) {
        *errorText = QStringLiteral("the FN %1 still holds %2 documents the OFD has not "
                                    "confirmed, the first FD %3")
                         .arg(m_state.m_fnFactoryNumber)
                         .arg(queueLength())
                         .arg(first->number);
        return false;
    }

    m_state.m_fnFactoryNumber = factoryNumber;
    m_state.m_fnExpiration = kktNow().addDays(kFnValidityDays);
    m_state.m_fnExpiration.setTime(QTime(0, 0));
    m_state.m_lifePhase = SimState::kFnLifePhaseReady;
    // A new FN's archive, document numbers and shifts start from the beginning.
    m_state.m_documents.clear();
    m_state.m_shiftOpen = false;
    m_state.m_shiftNumber = 0;
    m_state.m_shiftReceipts = 0;
    m_state.m_shiftFiscalDocs = 0;
    indexQueue();
    return save(errorText);
}

SimAnswer SimModel::checkRegistrationOrder(const CRegistration &request) const
{
    if (m_state.m_lifePhase == SimState::kFnLifePhasePostFiscal)
        return SimAnswer::failure(SimError::fnClosed());
    const int reason = request.m_reason;
    if (reason < 0 || reason > 4)
        return SimAnswer::failure(SimError::badReason(reason));
    const bool registered = m_state.m_lifePhase == SimState::kFnLifePhaseFiscal;
    // A new FN in a register that was registered with the one before it.
    const bool replaced = !registered && !m_state.m_registrations.isEmpty();
    if (replaced && reason != 1)
        return SimAnswer::failure(SimError::replacementReRegistrationNeeded());
    if (reason == 1 && registered)
        return SimAnswer::failure(SimError::fnNotReplaced());
    if (reason == 0 && registered)
        return SimAnswer::failure(SimError::alreadyRegistered());
    if (reason != 0 && !registered && !replaced)
        return SimAnswer::failure(SimError::notRegistered());
    if (m_state.m_shiftOpen)
        return SimAnswer::failure(SimError::shiftOpen());
    if (reason != 1)
        return SimAnswer::success();

    CRegistration last;
    try {
        last.fromString(m_state.m_registrations.last().parameters);
    } catch (const std::exception &) {
        return SimAnswer::success();
    }
    if (request.m_inn.trimmed() != last.m_inn.trimmed())
        return SimAnswer::failure(SimError::registrationMismatch(QStringLiteral("INN")));
    if (request.m_kktRegistrationNumber.trimmed() != last.m_kktRegistrationNumber.trimmed())
        return SimAnswer::failure(
            SimError::registrationMismatch(QStringLiteral("KKTRegistrationNumber")));
    return SimAnswer::success();
}
