#include "engine.h"

#include "connection.h"

#include <QFile>
#include <QFileInfo>

namespace Engine {
void checkItOpens(const QString &path, const Password &password)
{
    Connection::open(path, password, {});
}

bool cannotNeedPassword(const QString &path)
{
    if (QFileInfo(path).isDir())
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false; // nothing is known of it
    const QByteArray header = file.read(16); // a diary with a password starts with its random salt
    return header.size() < 16 || header.count('\0') == header.size() || header.startsWith("SQLite format 3");
}
} // namespace Engine
