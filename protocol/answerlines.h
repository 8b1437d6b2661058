#pragma once

#include <QString>
#include <QStringList>

// What every answer's success block shares: a header line, the answer's own lines, the end line.
namespace ofdfnarm {

// "* Конец *\n", the last line of a success block.
QString answerEndLine();

// The header (e.g. "\n* Закрытие ФН успешно *"), the lines, then the end line.
QStringList successBlock(const QString &header, const QStringList &lines);

} // namespace ofdfnarm
