#include "connection.h"
#include "filesync.h"
#include "sqlite.h"
#include "storeerror.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {
std::function<void(int)> &stepHook()
{
    static std::function<void(int)> hook;
    return hook;
}

void step(int number)
{
    if (stepHook())
        stepHook()(number);
}

// A constant-time comparison, so that checking the old password reveals nothing.
bool sameDigest(const QByteArray &x, const QByteArray &y)
{
    unsigned char difference = x.size() == y.size() ? 0 : 1;
    for (int i = 0; i < std::min(x.size(), y.size()); ++i)
        difference |= static_cast<unsigned char>(x[i] ^ y[i]);
    return difference == 0;
}

void removeFile(const QString &path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

// What must be equal in the old and the new file.
QString fingerprint(Connection &connection, const char *schema)
{
    const QString sql = QStringLiteral(
        "SELECT (SELECT count(*) FROM %1.日記帳) || '/' || (SELECT ifnull(max(ID), 0) FROM %1.日記帳)"
        " || '/' || (SELECT ifnull(max(seq), 0) FROM %1.sqlite_sequence)")
                            .arg(QString::fromLatin1(schema));
    Query query(connection, sql);
    return query.next() ? query.text(0) : QString();
}
} // namespace

void setPasswordChangeStepHook(std::function<void(int)> hook)
{
    stepHook() = std::move(hook);
}

void Connection::changePassword(const QString &oldPassword, const QString &newPassword)
{
    if (!m_mode.exclusive || m_mode.readOnly)
        throw StoreError(StoreError::Kind::Locked, QStringLiteral("排他モードで開かれていません。"));
    if (!sameDigest(passwordDigest(oldPassword), m_passwordDigest))
        throw StoreError(StoreError::Kind::WrongPassword, QStringLiteral("パスワードが違います。"));

    // A diary reached through a link (say, into a synced folder) is changed
    // where it lies: the link stays a link.
    const QString file = QFileInfo(m_path).canonicalFilePath();
    if (file.isEmpty())
        throw StoreError(StoreError::Kind::Missing, QStringLiteral("cannot find ") + m_path);
    const QString rebuilt = file + QStringLiteral(".rekey");
    removeFile(rebuilt);
    {
        // Made first, so that the new file is the owner's alone from its first byte.
        const int fd = ::open(QFile::encodeName(rebuilt).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            throw StoreError(StoreError::Kind::Io, QStringLiteral("cannot create ") + rebuilt);
        ::close(fd);
    }
    step(1);
    try {
        const QString before = fingerprint(*this, "main");
        const EnginePath target(rebuilt);
        // The engine keeps a bound text in the statement's own buffer: the
        // statement is run once, and its copy overwritten before it goes.
        QByteArray key = newPassword.toUtf8();
        {
            Query attach(*this, QStringLiteral("ATTACH DATABASE ? AS rekeyed KEY ?"));
            attach.bind(1, QString::fromLocal8Bit(target.name())).bind(2, key);
            key.fill('\0');
            try {
                attach.run();
            } catch (...) {
                attach.reset().bind(2, key);
                throw;
            }
            attach.reset().bind(2, key);
        }
        try {
            Query(*this, "SELECT sqlcipher_export('rekeyed')").run();
            step(2);
        } catch (...) {
            sqlite3_exec(m_db, "DETACH DATABASE rekeyed", nullptr, nullptr, nullptr);
            throw;
        }
        Query(*this, "DETACH DATABASE rekeyed").run();
        step(3);

        // Check the new file through a fresh open with the new password.
        {
            auto check = openUnshared(rebuilt, newPassword, {false, true});
            check->requireWhole();
            if (fingerprint(*check, "main") != before)
                throw StoreError(StoreError::Kind::Damaged, QStringLiteral("新しいファイルの内容が一致しません。"));
        }
        if (!syncToDisk(rebuilt))
            throw StoreError(StoreError::Kind::Io, QStringLiteral("cannot flush ") + rebuilt);
        step(4);
    } catch (...) {
        removeFile(rebuilt);
        throw;
    }

    // The one step that switches: the old file stays whole until the new one replaces it.
    closeEngine();
    forgetSharedEngines(m_path);
    if (::rename(QFile::encodeName(rebuilt).constData(), QFile::encodeName(file).constData()) != 0) {
        removeFile(rebuilt);
        shareEngine(oldPassword);
        throw StoreError(StoreError::Kind::Io, QStringLiteral("cannot replace ") + file);
    }
    step(5);
    syncToDisk(QFileInfo(file).absolutePath());
    step(6);
    shareEngine(newPassword);
}
