/*
 * Frames an answer's own lines between its header and a translated end line.
 */
#include "answerlines.h"

#include <QCoreApplication>

namespace ofdfnarm {

QString answerEndLine()
{
    return QCoreApplication::translate("AnswerLines", "* Конец *\n");
}

QStringList successBlock(const QString &header, const QStringList &lines)
{
    return QStringList {header} + lines + QStringList {answerEndLine()};
}

} // namespace ofdfnarm
