#pragma once
#include "connection.h"
#include "diaryformat.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <utility>
#include <vector>

struct sqlite3;

// Which file a path names now: a password change elsewhere puts a new file
// in the old one's place.
std::pair<dev_t, ino_t> fileIdentity(const QString &path);

// The engine's open of one diary file.
struct EngineHandle {
    sqlite3 *db = nullptr;
    std::unique_ptr<EnginePath> enginePath;
    // What a connection must match to share it; a handle that is not shared
    // (the check of a rebuilt file) has no path.
    QString path;
    bool readOnly = false;
    QByteArray passwordDigest;
    std::pair<dev_t, ino_t> file;
    bool encrypted = false;
    DiaryFormat::Keying keying = DiaryFormat::Keying::Current;

    ~EngineHandle();
};

// The handles in use, and a few that outlived their last connection: a window
// opened again finds the diary's index pages already read and decrypted.
// Threads: only the window thread shares handles (find, keep); a connection of
// another thread (the backup's check) opens a handle of its own, never
// pooled, and may trim the pool as it ends. The pool's lock keeps the two
// apart.
class EnginePool
{
public:
    static EnginePool &instance();

    std::shared_ptr<EngineHandle> find(const QString &path, bool readOnly, const QByteArray &digest);
    void keep(const std::shared_ptr<EngineHandle> &handle)
    {
        const std::lock_guard lock(m_mutex);
        m_handles.push_back(handle);
    }

    // Drops idle handles: those that match, and the oldest beyond the few kept.
    template <typename Match>
    void forget(Match match)
    {
        const std::lock_guard lock(m_mutex);
        forgetLocked(match);
    }
    void trim() { forget([](const EngineHandle &) { return false; }); }

private:
    template <typename Match>
    void forgetLocked(Match match)
    {
        auto idle = std::count_if(m_handles.begin(), m_handles.end(), [](const auto &h) { return h.use_count() == 1; });
        for (auto it = m_handles.begin(); it != m_handles.end();) {
            const bool unused = it->use_count() == 1;
            if (unused && (match(**it) || idle > kKeptIdle)) {
                idle -= 1;
                it = m_handles.erase(it);
            } else {
                ++it;
            }
        }
    }

    static constexpr int kKeptIdle = 2;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<EngineHandle>> m_handles;
};
