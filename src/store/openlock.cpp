#include "openlock.h"

#include "storeerror.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

QString OpenLock::lockPathFor(const QString &diaryPath)
{
    return diaryPath + QStringLiteral(".lock");
}

OpenLock::~OpenLock()
{
    release();
}

void OpenLock::acquire(const QString &diaryPath, bool exclusive)
{
    release();
    const QByteArray path = QFile::encodeName(lockPathFor(diaryPath));
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 && !exclusive && (errno == EACCES || errno == EROFS))
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC); // a read-only folder still shares
    if (fd < 0)
        throw StoreError(StoreError::Kind::Io, QStringLiteral("ロックファイルを開けません: %1").arg(QString::fromLocal8Bit(strerror(errno))));

    struct flock lock = {};
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        ::close(fd);
        throw StoreError(StoreError::Kind::Locked, QStringLiteral("日記帳は他で使用中です。"));
    }
    m_fd = fd;
}

void OpenLock::release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
