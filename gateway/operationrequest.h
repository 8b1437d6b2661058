#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// An operation of the API made into the register's request: the receipt and correction
// documents of quorvan-cli, and small documents for the shift, cash in and out, the X report and
// non-fiscal text.
struct OperationRequest
{
    quint32 command = 0;
    QByteArray body; // the message body

    // A document refused: where and why; notJson when it is no JSON at all.
    struct Refusal
    {
        bool notJson = false;
        QString path; // "$.items[1].price"
        QString text;
    };

    // The operation a POST path below /v1/registers/NAME/ names ("receipts" -> "receipt",
    // "shift/open" -> "shift-open"); empty for none.
    static QString operationOfPath(const QString &path);
    static QStringList paths();

    // Builds the request of the operation from the client's document, stamped with now; false
    // with the refusal.
    static bool build(const QString &operation, const QByteArray &document, const QDateTime &now,
                      OperationRequest *request, Refusal *refusal);
};
