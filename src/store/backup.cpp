#include "backup.h"

#include "connection.h"
#include "filesync.h"
#include "openlock.h"
#include "storeerror.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <memory>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using DiaryBackup::Fd;

// The engine's lock bytes in the diary file.
constexpr off_t kPendingByte = 0x40000000;
constexpr off_t kReservedByte = kPendingByte + 1;
constexpr off_t kSharedFirst = kPendingByte + 2;
constexpr off_t kSharedSize = 510;
constexpr int kLockAttempts = 100; // 5 seconds, as long as the engine waits for a writer

[[noreturn]] void fail(const QString &what)
{
    throw StoreError(StoreError::Kind::Io, what + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno)));
}

bool setLock(int fd, short type, off_t start, off_t length)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool someoneHolds(int fd, off_t start)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// The engine's shared lock: no writer can commit while it is held.
void takeSharedLock(int fd)
{
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        if (setLock(fd, F_RDLCK, kPendingByte, 1)) {
            const bool shared = setLock(fd, F_RDLCK, kSharedFirst, kSharedSize);
            setLock(fd, F_UNLCK, kPendingByte, 1);
            if (shared)
                return;
        }
        QThread::msleep(50);
    }
    throw StoreError(StoreError::Kind::Locked, QStringLiteral("日記帳は書き込み中です。"));
}

void copyContents(int from, int to)
{
    struct stat info = {};
    if (::fstat(from, &info) != 0)
        fail(QStringLiteral("stat"));
    off_t remaining = info.st_size;
    bool offload = true;
    while (remaining > 0) {
        ssize_t done = -1;
        if (offload) {
            done = ::copy_file_range(from, nullptr, to, nullptr, size_t(remaining), 0);
            if (done < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                offload = false;
                continue;
            }
        } else {
            char buffer[1 << 16];
            done = ::read(from, buffer, sizeof buffer);
            if (done > 0 && ::write(to, buffer, size_t(done)) != done)
                fail(QStringLiteral("write"));
        }
        if (done < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("copy"));
        }
        if (done == 0)
            break; // the file shrank meanwhile: what was there is copied
        remaining -= done;
    }
}

// Writes a complete copy of the open file to `temporary`, not yet flushed,
// and leaves it open in `to`.
// Makes the file a copy of `from` goes into, with the room for it taken now
// where the file system can (a full disk is found at once, not halfway).
void makeCopyFile(int from, const QByteArray &temporary, Fd &to)
{
    to.reset(::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (to.get() < 0)
        fail(QStringLiteral("open ") + QFile::decodeName(temporary));
    struct stat info = {};
    if (::fstat(from, &info) != 0 || info.st_size == 0)
        return;
    if (::fallocate(to.get(), 0, 0, info.st_size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
        const int error = errno;
        ::unlink(temporary.constData());
        errno = error;
        fail(QStringLiteral("reserve ") + QFile::decodeName(temporary));
    }
}

void writeCopy(int from, const QByteArray &temporary, Fd &to)
{
    try {
        if (::lseek(from, 0, SEEK_SET) != 0)
            fail(QStringLiteral("seek"));
        copyContents(from, to.get());
        // Room taken beforehand beyond what the copy holds is given back.
        const off_t copied = ::lseek(to.get(), 0, SEEK_CUR);
        if (copied < 0 || ::ftruncate(to.get(), copied) != 0)
            fail(QStringLiteral("truncate ") + QFile::decodeName(temporary));
    } catch (...) {
        ::unlink(temporary.constData());
        throw;
    }
}

// Whether a copy made by copyInBackground is still reading the diary.
std::atomic<bool> g_snapshotBeingRead = false;

std::function<void()> &copyHook()
{
    static std::function<void()> hook;
    return hook;
}

void renameOver(const QByteArray &temporary, const QString &target)
{
    if (::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0) {
        ::unlink(temporary.constData());
        fail(QStringLiteral("rename ") + target);
    }
}

bool flushAndClose(Fd &fd)
{
    const bool flushed = ::fsync(fd.get()) == 0;
    return fd.closeChecked() && flushed;
}
} // namespace

namespace DiaryBackup {

Pending write(const QString &diaryPath, const QString &backupDir)
{
    Pending pending = prepare(diaryPath, backupDir);
    pending.copyData();
    return pending;
}

Pending prepare(const QString &diaryPath, const QString &backupDir)
{
    Pending pending;
    pending.m_target = backupDir + QLatin1Char('/') + QFileInfo(diaryPath).fileName();
    const QString journal = diaryPath + QStringLiteral("-journal");

    // One copy at a time into the folder, whichever program makes it.
    pending.m_folder.reset(::open(QFile::encodeName(backupDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (pending.m_folder.get() < 0 || ::flock(pending.m_folder.get(), LOCK_EX) != 0)
        fail(QStringLiteral("open ") + backupDir);

    pending.m_diary.reset(::open(QFile::encodeName(diaryPath).constData(), O_RDONLY | O_CLOEXEC));
    if (pending.m_diary.get() < 0) {
        if (errno == ENOENT)
            throw StoreError(StoreError::Kind::Missing, QStringLiteral("日記帳のファイルがありません。"));
        fail(QStringLiteral("open ") + diaryPath);
    }
    takeSharedLock(pending.m_diary.get());

    // A journal is only part of the snapshot when a crash left it behind; a
    // writer's live journal (its reserved lock held) is not.
    pending.m_journal.reset(someoneHolds(pending.m_diary.get(), kReservedByte)
                                ? -1 : ::open(QFile::encodeName(journal).constData(), O_RDONLY | O_CLOEXEC));
    struct stat journalInfo = {};
    if (pending.m_journal.get() >= 0 && (::fstat(pending.m_journal.get(), &journalInfo) != 0 || journalInfo.st_size == 0))
        pending.m_journal.reset();

    // The journal goes beside the copy under the name the engine looks for,
    // so that checking the copy rolls it back into the copy.
    pending.m_diaryCopy = QFile::encodeName(pending.m_target) + ".tmp";
    makeCopyFile(pending.m_diary.get(), pending.m_diaryCopy, pending.m_diaryCopyFd);
    if (pending.m_journal.get() >= 0) {
        pending.m_journalCopy = pending.m_diaryCopy + "-journal";
        makeCopyFile(pending.m_journal.get(), pending.m_journalCopy, pending.m_journalCopyFd);
    }
    return pending;
}

// Copies what prepare() locked, then lets go of the diary: writers go on.
void Pending::copyData()
{
    if (m_diary.get() < 0)
        return; // copied already
    writeCopy(m_diary.get(), m_diaryCopy, m_diaryCopyFd);
    if (m_journal.get() >= 0)
        writeCopy(m_journal.get(), m_journalCopy, m_journalCopyFd);
    m_journal.reset();
    m_diary.reset();
}

Pending::~Pending()
{
    // Never installed: the earlier copy stays as it was.
    for (const QByteArray &temporary : {m_diaryCopy, m_journalCopy}) {
        if (!temporary.isEmpty())
            ::unlink(temporary.constData());
    }
}

void Pending::install(const Password &password)
{
    if (m_diaryCopy.isEmpty())
        return;
    if (!flushAndClose(m_diaryCopyFd) || (!m_journalCopy.isEmpty() && !flushAndClose(m_journalCopyFd)))
        fail(QStringLiteral("flush ") + m_target);
    // A copy that is not whole never replaces the earlier one. After the check
    // no journal is left: the copy alone is the backup, put in place at once.
    Connection::checkCopy(QFile::decodeName(m_diaryCopy), password);
    if (!m_journalCopy.isEmpty()) {
        ::unlink(m_journalCopy.constData()); // rolled back already, unless the engine found nothing to do
        m_journalCopy.clear();
    }
    // A journal an older version put beside the earlier copy must never meet the new one.
    const QString targetJournal = m_target + QStringLiteral("-journal");
    if (::unlink(QFile::encodeName(targetJournal).constData()) != 0 && errno != ENOENT)
        fail(QStringLiteral("remove ") + targetJournal);
    renameOver(m_diaryCopy, m_target);
    m_diaryCopy.clear();
    ::fsync(m_folder.get());
}

void copy(const QString &diaryPath, const QString &backupDir, const Password &password)
{
    write(diaryPath, backupDir).install(password);
}

void restore(const QString &diaryPath, const QString &backupDir, const std::optional<Password> &password,
             const QString &keptAs)
{
    waitForInstall(); // a start-up copy on its way lands first: it is the backup restored
    const QString backup = backupDir + QLatin1Char('/') + QFileInfo(diaryPath).fileName();
    Fd source(::open(QFile::encodeName(backup).constData(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0)
        throw StoreError(StoreError::Kind::Missing, QStringLiteral("バックアップがありません。"));
    const QByteArray restoring = QFile::encodeName(diaryPath) + ".restoring";
    Fd copied;
    makeCopyFile(source.get(), restoring, copied);
    writeCopy(source.get(), restoring, copied);
    if (!flushAndClose(copied)) {
        ::unlink(restoring.constData());
        fail(QStringLiteral("flush ") + diaryPath);
    }
    try {
        if (password)
            Connection::checkCopy(QFile::decodeName(restoring), *password);
        // Nobody opens the diary while it is replaced: the open rule's lock,
        // held exclusively, whether the diary itself opens or not.
        OpenLock alone;
        alone.acquire(diaryPath, true);
        const QByteArray diary = QFile::encodeName(diaryPath);
        if (::access(diary.constData(), F_OK) == 0 && ::link(diary.constData(), QFile::encodeName(keptAs).constData()) != 0)
            fail(QStringLiteral("link ") + keptAs);
        // A journal a crash left belongs to the diary kept aside: never to the backup.
        const QByteArray journal = diary + "-journal";
        if (::access(journal.constData(), F_OK) == 0
            && (::link(journal.constData(), QFile::encodeName(keptAs + QStringLiteral("-journal")).constData()) != 0
                || ::unlink(journal.constData()) != 0))
            fail(QStringLiteral("move ") + QFile::decodeName(journal));
        renameOver(restoring, diaryPath);
        syncToDisk(QFileInfo(diaryPath).absolutePath());
    } catch (...) {
        ::unlink(restoring.constData());
        throw;
    }
}

QString keptBeforeRestore(const QString &diaryDir)
{
    return diaryDir + QStringLiteral("/SODATA-復元前-%1.mdb")
                          .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

void replaceAfterPasswordChange(const QString &diaryPath, const QString &backupDir, const Password &password)
{
    waitForInstall(); // a start-up copy still on its way must not land after this one
    if (!QFileInfo(backupDir).isDir())
        return; // no copy was ever made: none to replace
    try {
        copy(diaryPath, backupDir, password);
    } catch (const StoreError &) {
        const QString earlier = backupDir + QLatin1Char('/') + QFileInfo(diaryPath).fileName();
        QFile::remove(earlier);
        QFile::remove(earlier + QStringLiteral("-journal"));
        throw;
    }
}

namespace {
struct Installer {
    std::unique_ptr<QThread> thread;
    std::shared_ptr<std::atomic<Failure>> unreported; // a failure nobody was told of
};

Installer &installer()
{
    static Installer current;
    return current;
}
} // namespace

namespace {
// Copies what is left to copy of `pending` (none, once write() made it) and
// installs it, on a thread of its own, after any copy still being installed.
void finishInBackground(Pending pending, const Password &password, std::function<void(Failure)> failed)
{
    auto copy = std::make_shared<Pending>(std::move(pending));
    auto unreported = std::make_shared<std::atomic<Failure>>(Failure::None);
    std::unique_ptr<QThread> thread(QThread::create([copy, unreported, secret = password, hook = copyHook()]() mutable {
        try {
            try {
                if (hook && g_snapshotBeingRead)
                    hook();
                copy->copyData();
            } catch (...) {
                g_snapshotBeingRead = false;
                throw;
            }
            g_snapshotBeingRead = false;
            copy->install(secret);
        } catch (const StoreError &error) {
            *unreported = error.kind() == StoreError::Kind::Damaged ? Failure::Damaged : Failure::NotWritten;
        }
        secret.clear();
        copy.reset(); // lets go of the folder now, not when the thread is deleted
    }));
    QObject::connect(thread.get(), &QThread::finished, QCoreApplication::instance(), [unreported, failed] {
        const Failure failure = unreported->exchange(Failure::None);
        if (failure != Failure::None && failed)
            failed(failure);
    });
    thread->start();
    installer() = {std::move(thread), unreported};
}
} // namespace

void installInBackground(Pending pending, const Password &password, std::function<void(Failure)> failed)
{
    waitForInstall();
    finishInBackground(std::move(pending), password, std::move(failed));
}

void copyInBackground(const QString &diaryPath, const QString &backupDir, const Password &password,
                      std::function<void(Failure)> failed)
{
    waitForInstall();
    Pending pending = prepare(diaryPath, backupDir);
    g_snapshotBeingRead = true;
    finishInBackground(std::move(pending), password, std::move(failed));
}

bool snapshotBeingRead()
{
    return g_snapshotBeingRead;
}

void setCopyHook(std::function<void()> hook)
{
    copyHook() = std::move(hook);
}

Failure waitForInstall()
{
    Installer &current = installer();
    if (!current.thread)
        return Failure::None;
    current.thread->wait();
    const Failure failure = current.unreported->exchange(Failure::None);
    current = {};
    return failure;
}

} // namespace DiaryBackup
