/*
 * Sets the application's name and icon, installs Qt's Japanese base translations when they load
 * from the Qt installation, and installs font substitutes; the translator is parented to qApp, so
 * it lives as long as the application object.
 */
#include "application.h"

#include "fonts.h"
#include "icons.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace Application {
void prepare(const QString &name)
{
    QApplication::setApplicationName(name);
    QApplication::setWindowIcon(Icons::program());
    auto *translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    Fonts::installSubstitutes();
}
} // namespace Application
