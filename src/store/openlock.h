#pragma once
#include <QString>

// The engine's open rule, kept on a lock file beside the diary: shared opens
// coexist; an exclusive open fails while any other open exists; any open fails
// while an exclusive one exists. Holds within one process and across processes
// (open-file-description locks), and never touches the diary file itself.
class OpenLock
{
public:
    OpenLock() = default;
    OpenLock(const OpenLock &) = delete;
    OpenLock &operator=(const OpenLock &) = delete;
    ~OpenLock();

    // Throws StoreError(Locked) on a conflict, StoreError(Io) when the lock
    // file can neither be made nor opened.
    void acquire(const QString &diaryPath, bool exclusive);
    void release();

    static QString lockPathFor(const QString &diaryPath);

private:
    int m_fd = -1;
};
