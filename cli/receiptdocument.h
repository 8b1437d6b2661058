#pragma once

#include "requestbuilders.h"

#include <QByteArray>
#include <QString>

// The receipt and correction documents quorvan-cli reads (docs/examples/, the schema in
// docs/quorvan-cli.schema.json): JSON whose money is a decimal string or integer kopecks.
namespace receiptdocument {

// Larger is no receipt; it is refused before it is parsed.
constexpr qint64 kMaxDocumentBytes = 1024 * 1024;

// The document's bytes from a file or "-" (stdin), at most kMaxDocumentBytes; false with the
// reason.
bool readDocumentFile(const QString &path, QByteArray *bytes, QString *errorText);

// The page's fields from a receipt document; false with "$.items[1].price: ..." naming the
// first field refused, and errorPath that path ("$.items[1].price"). dateTime is not in the
// document: the caller sets it.
bool readReceipt(const QByteArray &bytes, ofdfnarm::ReceiptFields *fields, QString *errorText,
                 QString *errorPath = nullptr);
bool readCorrection(const QByteArray &bytes, ofdfnarm::CorrectionFields *fields, QString *errorText,
                    QString *errorPath = nullptr);
// A registration document: the fields as "registration --json" prints them (Reason,
// EnterpriseName, ..., TaxingScheme); the answer's own fields are let through unread.
bool readRegistration(const QByteArray &bytes, ofdfnarm::RegistrationFields *fields,
                      QString *errorText, QString *errorPath = nullptr);

} // namespace receiptdocument
