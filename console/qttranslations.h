#pragma once

#include <QString>

class QCoreApplication;

// Qt's own Russian texts for the standard dialogs and buttons ("Да", "Отмена", the file
// dialog), from Debian's qttranslations5-l10n; the window's own texts are Russian already.
// Returns false with the reason when the translation is missing.
bool installQtTranslations(QCoreApplication &app, QString &error);
