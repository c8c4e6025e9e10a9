#pragma once
#include <optional>
#include <QByteArray>
#include <QString>

#include "core/password.h"
#include <functional>
#include <unistd.h>

namespace DiaryBackup {

// An open file handle, closed with its owner.
class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(Fd &&other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Fd &operator=(Fd &&) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    bool closeChecked()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

enum class Failure {
    None,
    NotWritten, // the file system refused: disk full, permissions
    Damaged,    // the diary does not open whole: the earlier copy was kept
};

// A copy of the diary written in full beside the earlier one but not yet in its
// place, nor known to be on the disk. Dropped without install(), it is removed
// and the earlier copy stays. The folder is kept to this copy meanwhile.
class Pending
{
public:
    Pending() = default;
    Pending(Pending &&) = default;
    ~Pending();
    // Flushes the copy to the disk, checks that it opens whole with the
    // diary's password, then puts it in place of the earlier one. Throws
    // StoreError (Damaged: the copy is not whole; Io); on failure the earlier
    // copy is untouched.
    void install(const Password &password);

private:
    friend Pending prepare(const QString &diaryPath, const QString &backupDir);
    friend Pending write(const QString &diaryPath, const QString &backupDir);
// The first half of write(): the diary read-locked as it is now, and the room
// for its copy taken (a full disk fails here), but nothing copied yet.
Pending prepare(const QString &diaryPath, const QString &backupDir);
public:
    // Copies what prepare() locked, then lets go of the diary. Nothing when
    // copied already. Throws StoreError (Io).
    void copyData();

private:

    QString m_target;
    Fd m_folder;
    Fd m_diary; // read-locked until its copy is made
    Fd m_journal;
    QByteArray m_diaryCopy;
    Fd m_diaryCopyFd;
    QByteArray m_journalCopy;
    Fd m_journalCopyFd;
};

// Copies the diary (and a journal left by a crash, which install() rolls back
// into the copy) into the folder. The copy is a consistent snapshot: it holds
// the engine's read lock, so no writer commits meanwhile. Run it while this
// process has no connection to the diary open. Throws StoreError(Io/Locked/
// Missing); on failure the earlier copy is untouched.
Pending write(const QString &diaryPath, const QString &backupDir);
// The first half of write(): the diary read-locked as it is now, and the room
// for its copy taken (a full disk fails here), but nothing copied yet.
Pending prepare(const QString &diaryPath, const QString &backupDir);
// write() and install() in one.
void copy(const QString &diaryPath, const QString &backupDir, const Password &password);
// After a password change: the copy becomes one of the re-encrypted diary, so
// that none readable with the old password (or without one) remains. When it
// cannot be made, the earlier copy is removed, and StoreError is thrown.
void replaceAfterPasswordChange(const QString &diaryPath, const QString &backupDir, const Password &password);

// Puts the backup in place of the diary, once the backup is checked whole
// with the password (unless none is given: a start that has no password yet
// checks the diary as it opens it). The diary as it was (if any) stays under
// `keptAs`, never overwritten; no open of the diary may exist meanwhile.
// Throws StoreError (Missing: no backup; Damaged or WrongPassword: the backup
// does not open whole with the password; Locked; Io); on failure the diary is
// as it was.
void restore(const QString &diaryPath, const QString &backupDir, const std::optional<Password> &password,
             const QString &keptAs);
// Where restore() keeps the diary as it was, in the diary's folder: a name of
// this moment, "SODATA-復元前-20261213-235959.mdb".
QString keptBeforeRestore(const QString &diaryDir);

// The start-up copy without the wait: prepare() here, then on a thread of its
// own the copy is made and installed as installInBackground does. While the
// diary is being read, writers wait for it (its read lock holds them off; see
// snapshotBeingRead) and readers go on. Throws as prepare() does.
// Threads: the copying thread touches only the file handles prepare() opened,
// its copy, and, to check the copy, a connection of its own.
void copyInBackground(const QString &diaryPath, const QString &backupDir, const Password &password,
                      std::function<void(Failure)> failed);
// Whether such a copy is still reading the diary: a writer of this process
// then waits for it rather than giving up. Threads: any.
bool snapshotBeingRead();
// Runs on copyInBackground's thread before it reads the diary: lets tests
// make the copy take its time.
void setCopyHook(std::function<void()> hook);

// Installs the copy on a thread of its own, after any copy still being
// installed; `failed` then runs on the main thread if it could not be.
void installInBackground(Pending pending, const Password &password, std::function<void(Failure)> failed);
// Waits until the copy being installed is in place. Returns a failure that
// `failed` has not reported yet (it then no longer does).
Failure waitForInstall();

} // namespace DiaryBackup
