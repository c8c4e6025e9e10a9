/*
 * Names a diary file by device and inode, and finds a pooled handle to reuse; a handle that is
 * found moves to the end of the pool, as the most recently used.
 */
#include "enginepool.h"

#include "sqlite.h"

#include <QFile>
#include <sys/stat.h>

std::pair<dev_t, ino_t> fileIdentity(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {0, 0};
    return {info.st_dev, info.st_ino};
}

EngineHandle::~EngineHandle()
{
    sqlite3_close_v2(db);
}

EnginePool &EnginePool::instance()
{
    static EnginePool pool;
    return pool;
}

std::shared_ptr<EngineHandle> EnginePool::find(const QString &path, bool readOnly, const QByteArray &digest)
{
    const auto file = fileIdentity(path);
    const std::lock_guard lock(m_mutex);
    // Idle handles of this path that now name another file are dropped, together with idle ones
    // beyond the few kept.
    forgetLocked([&](const EngineHandle &h) { return h.path == path && h.file != file; });
    for (auto it = m_handles.begin(); it != m_handles.end(); ++it) {
        const EngineHandle &h = **it;
        if (h.path == path && h.file == file && h.readOnly == readOnly && h.passwordDigest == digest) {
            auto found = *it;
            m_handles.erase(it);
            m_handles.push_back(found); // the most recently used last
            return found;
        }
    }
    return nullptr;
}
