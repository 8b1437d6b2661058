#include "simerror.h"

namespace {

// Takes all four fields at once, so a factory can't leave one at its empty default.
SimError make(SimError::Category category, const QString &source, int code,
              const QString &description)
{
    SimError error;
    error.category = category;
    error.source = source;
    error.code = code;
    error.description = description;
    return error;
}

// The source doesn't follow from the category: notRegistered() and shiftClosed() are both State,
// yet the first names FN and the second KKT.
const QString kKkt = QStringLiteral("KKT");
const QString kFn = QStringLiteral("FN");

} // namespace

SimError SimError::unknownCommand(quint32 command)
{
    return make(Protocol, kKkt, 1, QStringLiteral("Команда %1 не поддерживается ККТ").arg(command));
}

SimError SimError::badRequest(const QString &reason)
{
    return make(Protocol, kKkt, 2, QStringLiteral("Некорректный формат запроса: %1").arg(reason));
}

SimError SimError::badBody(const QString &reason)
{
    return make(Protocol, kKkt, 3, QStringLiteral("Ошибка разбора данных команды: %1").arg(reason));
}

SimError SimError::notRegistered()
{
    return make(State, kFn, 10,
                QStringLiteral("ККТ не зарегистрирована. Выполните регистрацию ККТ"));
}

SimError SimError::alreadyRegistered()
{
    return make(State, kFn, 11,
                QStringLiteral("ККТ уже зарегистрирована. Для перерегистрации укажите её причину"));
}

SimError SimError::fnClosed()
{
    return make(State, kFn, 12,
                QStringLiteral("Фискальный режим ФН закрыт. Фискальные операции невозможны"));
}

SimError SimError::fnNotReplaced()
{
    return make(State, kFn, 13,
                QStringLiteral("ФН не заменён. Перерегистрация по причине замены ФН выполняется "
                               "после закрытия ФН и установки нового"));
}

SimError SimError::replacementReRegistrationNeeded()
{
    return make(State, kFn, 15,
                QStringLiteral("Установлен новый ФН. Выполните перерегистрацию по причине "
                               "замены ФН"));
}

SimError SimError::registrationMismatch(const QString &field)
{
    return make(
        Data, kKkt, 55,
        QStringLiteral("Параметр перерегистрации %1 не совпадает с регистрацией ККТ").arg(field));
}

SimError SimError::fnExhausted()
{
    return make(State, kFn, 14,
                QStringLiteral("Ресурс ФН исчерпан: номера фискальных документов закончились"));
}

SimError SimError::shiftClosed()
{
    return make(State, kKkt, 20, QStringLiteral("Смена закрыта. Откройте смену"));
}

SimError SimError::shiftOpen()
{
    return make(State, kKkt, 21,
                QStringLiteral("Смена уже открыта. Закройте смену перед этой операцией"));
}

SimError SimError::noItems()
{
    return make(Data, kKkt, 30, QStringLiteral("В чеке нет ни одной позиции"));
}

SimError SimError::badItem(int index, const QString &reason)
{
    // The index goes in first: with 3 the text becomes "Позиция 3: %2", and the reason then fills
    // the last place. Nothing is filled in after it, so a percent sign in the reason stays as it
    // is.
    return make(Data, kKkt, 31, QStringLiteral("Позиция %1: %2").arg(index).arg(reason));
}

SimError SimError::insufficientPayment(const QString &total, const QString &paid)
{
    // Both sums go in with one arg() call, which fills the two places in a single pass, so nothing
    // in the first sum is read as a placeholder.
    return make(Data, kKkt, 32,
                QStringLiteral("Недостаточно оплаты: итог чека %1, оплачено %2").arg(total, paid));
}

SimError SimError::cashlessExceedsTotal(const QString &total, const QString &cashless)
{
    // The text names the cashless sum first, so the arguments run in the opposite order to the
    // parameters: total 100 and cashless 120 read as 120 exceeding 100.
    return make(
        Data, kKkt, 33,
        QStringLiteral("Сумма оплаты без наличных %1 превышает итог чека %2").arg(cashless, total));
}

SimError SimError::badReceiptType(int type)
{
    return make(Data, kKkt, 34, QStringLiteral("Неверный тип чека: %1").arg(type));
}

SimError SimError::badCorrectionType(int type)
{
    return make(Data, kKkt, 35, QStringLiteral("Неверный тип коррекции: %1").arg(type));
}

SimError SimError::zeroCorrection()
{
    return make(Data, kKkt, 36, QStringLiteral("Сумма чека коррекции должна быть больше нуля"));
}

SimError SimError::sumOverflow()
{
    return make(Data, kKkt, 37, QStringLiteral("Сумма превышает разрядность счётчиков ККТ"));
}

SimError SimError::badMoneyOperation(int type)
{
    return make(Data, kKkt, 40, QStringLiteral("Неверный тип операции с наличными: %1").arg(type));
}

SimError SimError::badAmount()
{
    return make(Data, kKkt, 41, QStringLiteral("Сумма должна быть больше нуля"));
}

SimError SimError::drawerShort(const QString &wanted, const QString &available)
{
    return make(Data, kKkt, 42,
                QStringLiteral("Недостаточно наличных в денежном ящике: требуется %1, в ящике %2")
                    .arg(wanted, available));
}

SimError SimError::unknownDocument(quint32 number)
{
    return make(Archive, kFn, 50,
                QStringLiteral("Документ с номером %1 не найден в архиве ФН").arg(number));
}

SimError SimError::notConfirmed(quint32 number)
{
    return make(Archive, kFn, 51,
                QStringLiteral("Документ с номером %1 ещё не подтверждён ОФД").arg(number));
}

SimError SimError::noLastDocument()
{
    return make(Archive, kFn, 52, QStringLiteral("Нет документа для повторной печати"));
}

SimError SimError::unknownRegistration(int number)
{
    return make(Archive, kFn, 53,
                QStringLiteral("Регистрация с номером %1 не найдена").arg(number));
}

SimError SimError::badReason(int reason)
{
    // Code 54 follows the Archive errors 50 to 53 but is Data from KKT, so the category can't be
    // worked out from the code's range.
    return make(Data, kKkt, 54, QStringLiteral("Неверная причина перерегистрации: %1").arg(reason));
}

SimError SimError::badDateTime()
{
    return make(Data, kKkt, 60, QStringLiteral("Неверные дата и время"));
}

SimError SimError::unknownSettingsKind(int kind)
{
    return make(Data, kKkt, 61, QStringLiteral("Неизвестный тип настроек: %1").arg(kind));
}

SimError SimError::badChecksum(int part)
{
    return make(Firmware, kKkt, 70,
                QStringLiteral("Неверная контрольная сумма части %1 файла ПО").arg(part));
}

SimError SimError::partOutOfOrder(int expected, int received)
{
    // The first arg() fills %1 with the expected part, the second %2 with the received one, so the
    // order of the calls matters.
    return make(Firmware, kKkt, 71,
                QStringLiteral("Нарушен порядок частей файла ПО: ожидается часть %1, получена %2")
                    .arg(expected)
                    .arg(received));
}

SimError SimError::badFirmwarePart(int part)
{
    return make(Firmware, kKkt, 72, QStringLiteral("Нет части ПО с номером %1").arg(part));
}

SimError SimError::firmwareNotSaved(const QString &reason)
{
    return make(Firmware, kKkt, 73, QStringLiteral("Не удалось сохранить ПО: %1").arg(reason));
}

SimError SimError::stateNotSaved(const QString &reason)
{
    return make(State, kKkt, 80,
                QStringLiteral("Не удалось сохранить состояние ККТ: %1").arg(reason));
}

SimError SimError::injected(int code)
{
    // The code isn't compared with the fixed ones above, while category and source stay State and
    // KKT. So injected(12) carries the code of fnClosed() but another source and text.
    return make(State, kKkt, code, QStringLiteral("Ошибка ККТ %1 (задана симулятором)").arg(code));
}
