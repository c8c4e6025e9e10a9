#include "engine.h"

#include "connection.h"

namespace Engine {
void open(const QString &path, bool exclusive, bool readOnly, const QString &connect)
{
    Connection::open(path, connect, {exclusive, readOnly});
}
} // namespace Engine
