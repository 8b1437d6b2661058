#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// Request bodies for kktsim tests, built with the protocol classes.
namespace simbodies {

struct Item
{
    QString price; // money text
    QString quantity; // quantity text
    QString discount = QStringLiteral("0.00"); // signed money text
    QString priceWithDiscount = QStringLiteral("-1.00");
    int taxType = 4;
};

struct Payments
{
    QString cash = QStringLiteral("0.00");
    QString nonCash = QStringLiteral("0.00");
    QString prepayment = QStringLiteral("0.00");
    QString postpayment = QStringLiteral("0.00");
    QString oncoming = QStringLiteral("0.00");
};

QByteArray registration(int reason, bool autonomous = false);
QByteArray shiftOpen();
QByteArray shiftClose(bool withReport);
QByteArray receipt(int type, const QVector<Item> &items, const Payments &payments);
// Total: the payments' sum unless given.
QByteArray correction(int paymentType, const Payments &payments, const QString &total = QString());
QByteArray moneyOperation(int type, const QString &sum);
QByteArray settlementReport();
QByteArray documentNumber(quint32 number); // CGetDocument
QByteArray ofdConfirmation(quint32 number);
QByteArray registrationReport(int number);
QByteArray fnClose();
QByteArray xReport();
QByteArray settingsRequest(int kind);

} // namespace simbodies
