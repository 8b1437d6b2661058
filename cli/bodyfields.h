#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Answer bodies as data: the elements below the root by their XML names.
namespace bodyfields {

using Field = QPair<QString, QString>;

// Element tree below the root: a leaf is its text, an element with children an object, a
// name that repeats an array. Throws std::runtime_error for text that is not XML.
QJsonObject toJson(const QString &xml);

// The leaves of a flat record element in document order: <Rec><A>1</A><B/></Rec>.
QList<Field> flatFields(const QString &xml, QString *rootName);
// <Rec><A>1</A>...</Rec> from the fields, text escaped.
QString flatXml(const QString &rootName, const QList<Field> &fields);

} // namespace bodyfields
