#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

// quorvan-cli's JSON: one document a run, typed values, its format version and the error object.
namespace jsonoutput {

// Raised on any change of the documents that is not an addition.
constexpr int FormatVersion = 1;

// An answer body's fields as bodyfields::toJson gives them (every leaf a string), typed by
// their XML names: counts and numbers as integers, sums as numbers, flags as booleans, times
// in ISO 8601 with their offset. A name not known stays a string; an empty value is null.
QJsonObject typedBody(const QJsonObject &fields);

// The register's clock has no zone: its time is taken as the workstation's local time.
// "2026-12-18T23:35:24+03:00".
QString isoTime(const QDateTime &time);

// The command every document names, once it is known.
void setCommand(const QString &command);

// The object with "format_version" and "command".
QJsonObject document(QJsonObject object);

// {"error": {"code", "source", "description", "exit_status"}} with "format_version"; a
// refusal also carries the register's "category".
QJsonObject errorDocument(int code, const QString &source, const QString &description,
                          int exitStatus, int category = -1);

} // namespace jsonoutput
