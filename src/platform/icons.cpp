#include "icons.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPalette>

namespace Icons {

bool darkDesktop()
{
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

// On a dark desktop, an icon drawn in a light colour where there is one.
QIcon named(const QString &name)
{
    static QHash<QString, QIcon> icons;
    const QString dark = QStringLiteral(":/icons/dark/%1.svg").arg(name);
    const QString path = darkDesktop() && QFile::exists(dark) ? dark : QStringLiteral(":/icons/%1.svg").arg(name);
    auto found = icons.constFind(path);
    if (found == icons.cend())
        found = icons.insert(path, QIcon(path));
    return *found;
}

QIcon program()
{
    return named(QStringLiteral("sonikki"));
}

} // namespace Icons
