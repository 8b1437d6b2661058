#pragma once

#include <QString>
#include <QtGlobal>

// A register's error answer: category, source, code and the operator's text.
struct SimError
{
    // The values start at 1, which leaves 0 for an error that hasn't been filled in.
    enum Category { Protocol = 1, State = 2, Data = 3, Archive = 4, Firmware = 5 };

    // Kept as an int, so that it can hold 0, which isn't a Category.
    int category = 0;
    QString source;
    // Each factory with a fixed code has its own, so the code alone tells those errors apart;
    // injected() can repeat any of them.
    int code = 0;
    QString description;

    static SimError unknownCommand(quint32 command);
    static SimError badRequest(const QString &reason);
    static SimError badBody(const QString &reason);
    static SimError notRegistered();
    static SimError alreadyRegistered();
    static SimError fnClosed();
    // Re-registration for a replaced FN asked of the FN in use.
    static SimError fnNotReplaced();
    // A new FN after a replacement takes the re-registration for the replacement only.
    static SimError replacementReRegistrationNeeded();
    // The re-registration names another user or register than the registration.
    static SimError registrationMismatch(const QString &field);
    // The last document number (4294967295) is used: the FN takes no more documents.
    static SimError fnExhausted();
    static SimError shiftClosed();
    static SimError shiftOpen();
    static SimError noItems();
    static SimError badItem(int index, const QString &reason);
    static SimError insufficientPayment(const QString &total, const QString &paid);
    static SimError cashlessExceedsTotal(const QString &total, const QString &cashless);
    static SimError badReceiptType(int type);
    static SimError badCorrectionType(int type);
    static SimError zeroCorrection();
    // A sum or a counter beyond what the register's 64-bit counters hold.
    static SimError sumOverflow();
    static SimError badMoneyOperation(int type);
    static SimError badAmount();
    static SimError drawerShort(const QString &wanted, const QString &available);
    static SimError unknownDocument(quint32 number);
    static SimError notConfirmed(quint32 number);
    static SimError noLastDocument();
    static SimError unknownRegistration(int number);
    static SimError badReason(int reason);
    static SimError badDateTime();
    static SimError unknownSettingsKind(int kind);
    static SimError badChecksum(int part);
    static SimError partOutOfOrder(int expected, int received);
    static SimError badFirmwarePart(int part);
    static SimError firmwareNotSaved(const QString &reason);
    static SimError stateNotSaved(const QString &reason);
    // The error of --fault error:CODE:ERRORCODE.
    static SimError injected(int code);
};
