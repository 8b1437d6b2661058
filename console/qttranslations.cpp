/*
 * Loads Qt's Russian catalogue and installs it in the application.
 */
#include "qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool installQtTranslations(QCoreApplication &app, QString &error)
{
    // Russian whatever the system locale: the window speaks Russian only.
    const QString name = QStringLiteral("qtbase_ru");
    const QString dir = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    // The application owns the translator, which must outlive this call to stay in effect; after a
    // failure it is deleted here.
    auto *translator = new QTranslator(&app);
    if (!translator->load(name, dir) || !app.installTranslator(translator)) {
        error = QStringLiteral("%1 not found in %2").arg(name, dir);
        delete translator;
        return false;
    }
    return true;
}
