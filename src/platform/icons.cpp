#include "icons.h"

#include <QHash>

namespace Icons {

QIcon named(const QString &name)
{
    static QHash<QString, QIcon> icons;
    auto found = icons.constFind(name);
    if (found == icons.cend())
        found = icons.insert(name, QIcon(QStringLiteral(":/icons/%1.svg").arg(name)));
    return *found;
}

QIcon program()
{
    return named(QStringLiteral("sonikki"));
}

} // namespace Icons
