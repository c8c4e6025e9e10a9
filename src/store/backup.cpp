#include "backup.h"

#include "storeerror.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The engine's lock bytes in the diary file.
constexpr off_t kPendingByte = 0x40000000;
constexpr off_t kReservedByte = kPendingByte + 1;
constexpr off_t kSharedFirst = kPendingByte + 2;
constexpr off_t kSharedSize = 510;
constexpr int kLockAttempts = 100; // 5 seconds, as long as the engine waits for a writer

class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { if (m_fd >= 0) ::close(m_fd); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    bool closeChecked() { const int fd = m_fd; m_fd = -1; return ::close(fd) == 0; }
private:
    int m_fd;
};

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

// Writes a complete, flushed copy of the open file; returns its temporary path.
QByteArray writeCopy(int from, const QString &target)
{
    const QByteArray temporary = QFile::encodeName(target) + ".tmp";
    Fd to(::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (to.get() < 0)
        fail(QStringLiteral("open ") + target);
    try {
        if (::lseek(from, 0, SEEK_SET) != 0)
            fail(QStringLiteral("seek"));
        copyContents(from, to.get());
        if (::fsync(to.get()) != 0 || !to.closeChecked())
            fail(QStringLiteral("flush ") + target);
    } catch (...) {
        ::unlink(temporary.constData());
        throw;
    }
    return temporary;
}

void renameOver(const QByteArray &temporary, const QString &target)
{
    if (::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0) {
        ::unlink(temporary.constData());
        fail(QStringLiteral("rename ") + target);
    }
}

void syncDirectory(const QString &dir)
{
    Fd fd(::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get());
}
} // namespace

namespace DiaryBackup {

void copy(const QString &diaryPath, const QString &backupDir)
{
    const QString name = QFileInfo(diaryPath).fileName();
    const QString target = backupDir + QLatin1Char('/') + name;
    const QString journal = diaryPath + QStringLiteral("-journal");
    const QString targetJournal = target + QStringLiteral("-journal");

    Fd diary(::open(QFile::encodeName(diaryPath).constData(), O_RDONLY | O_CLOEXEC));
    if (diary.get() < 0) {
        if (errno == ENOENT)
            throw StoreError(StoreError::Kind::Missing, QStringLiteral("日記帳のファイルがありません。"));
        fail(QStringLiteral("open ") + diaryPath);
    }
    takeSharedLock(diary.get());

    // A journal is only part of the snapshot when a crash left it behind; a
    // writer's live journal (its reserved lock held) is not.
    Fd journalFd(someoneHolds(diary.get(), kReservedByte)
                     ? -1 : ::open(QFile::encodeName(journal).constData(), O_RDONLY | O_CLOEXEC));
    struct stat journalInfo = {};
    const bool hotJournal = journalFd.get() >= 0 && ::fstat(journalFd.get(), &journalInfo) == 0
                            && journalInfo.st_size > 0;

    const QByteArray diaryCopy = writeCopy(diary.get(), target);
    QByteArray journalCopy;
    try {
        if (hotJournal)
            journalCopy = writeCopy(journalFd.get(), targetJournal);
        // The earlier copy's journal must never meet the new copy.
        if (::unlink(QFile::encodeName(targetJournal).constData()) != 0 && errno != ENOENT)
            fail(QStringLiteral("remove ") + targetJournal);
    } catch (...) {
        ::unlink(diaryCopy.constData());
        if (!journalCopy.isEmpty())
            ::unlink(journalCopy.constData());
        throw;
    }
    renameOver(diaryCopy, target);
    if (!journalCopy.isEmpty())
        renameOver(journalCopy, targetJournal);
    syncDirectory(backupDir);
}

} // namespace DiaryBackup
