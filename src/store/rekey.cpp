#include "connection.h"
#include "diaryformat.h"
#include "keycache.h"
#include "filesync.h"
#include "sqlite.h"
#include "storeerror.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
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
qint64 fileSize(sqlite3 *db, const char *schema)
{
    sqlite3_file *file = nullptr;
    sqlite3_int64 size = 0;
    if (sqlite3_file_control(db, schema, SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods
        || file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        return 0;
    return size;
}

// Reports how far the new file has grown against the diary (0..1000) while
// the engine writes it; a report answered with false stops the writing.
class ProgressWatch
{
public:
    ProgressWatch(sqlite3 *db, const std::function<bool(int)> &progress)
        : m_db(db), m_progress(progress), m_total(std::max<qint64>(1, fileSize(db, "main")))
    {
        if (m_progress)
            sqlite3_progress_handler(m_db, 20000, &ProgressWatch::report, this);
    }
    ~ProgressWatch() { sqlite3_progress_handler(m_db, 0, nullptr, nullptr); }
    ProgressWatch(const ProgressWatch &) = delete;
    ProgressWatch &operator=(const ProgressWatch &) = delete;

private:
    static int report(void *self)
    {
        auto *watch = static_cast<ProgressWatch *>(self);
        const qint64 done = std::min<qint64>(1000, fileSize(watch->m_db, "rekeyed") * 1000 / watch->m_total);
        return watch->m_progress(int(done)) ? 0 : 1;
    }
    sqlite3 *m_db;
    const std::function<bool(int)> &m_progress;
    qint64 m_total;
};

QStringList column(Connection &connection, const QString &sql)
{
    QStringList texts;
    for (Query query(connection, sql); query.next();)
        texts << query.text(0);
    return texts;
}

// Writes every table, index, trigger and the text index of the diary into
// the attached, empty target, in one transaction. Virtual tables are made
// first, with the tables that hold their data; these are then filled with
// the diary's rows as the other tables are.
void copyInto(Connection &connection, const QString &target)
{
    const auto schema = [&](const char *what, const char *condition) {
        return column(connection, QStringLiteral("SELECT %1 FROM main.sqlite_schema WHERE %2").arg(QLatin1String(what), QLatin1String(condition)));
    };
    const auto make = [&](const QStringList &statements, const QString &kind) {
        for (QString sql : statements)
            Query(connection, sql.replace(0, kind.size(), kind + target + QLatin1Char('.'))).run();
    };
    const char *ownTables = "type = 'table' AND rootpage > 0 AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'";
    connection.exec("BEGIN IMMEDIATE");
    make(schema("sql", "type = 'table' AND sql LIKE 'CREATE VIRTUAL TABLE %'"), QStringLiteral("CREATE VIRTUAL TABLE "));
    const QStringList present = column(connection, QStringLiteral("SELECT name FROM %1.sqlite_schema").arg(target));
    const QStringList names = schema("name", ownTables);
    QStringList tables;
    for (const QString &name : names) {
        if (present.contains(name))
            continue;
        Query sql(connection, "SELECT sql FROM main.sqlite_schema WHERE type = 'table' AND name = ?");
        if (sql.bind(1, name).next())
            tables << sql.text(0);
    }
    make(tables, QStringLiteral("CREATE TABLE "));
    for (const QString &name : names) {
        const QString quoted = QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        // A virtual table writes first rows of its own into its tables as it is made.
        if (present.contains(name))
            Query(connection, QStringLiteral("DELETE FROM %1.%2").arg(target, quoted)).run();
        Query(connection, QStringLiteral("INSERT INTO %1.%2 SELECT * FROM main.%2").arg(target, quoted)).run();
    }
    if (!schema("name", "name = 'sqlite_sequence'").isEmpty()) {
        Query(connection, QStringLiteral("DELETE FROM %1.sqlite_sequence").arg(target)).run();
        Query(connection, QStringLiteral("INSERT INTO %1.sqlite_sequence SELECT * FROM main.sqlite_sequence").arg(target)).run();
    }
    make(schema("sql", "type = 'index' AND sql LIKE 'CREATE INDEX %'"), QStringLiteral("CREATE INDEX "));
    make(schema("sql", "type = 'index' AND sql LIKE 'CREATE UNIQUE INDEX %'"), QStringLiteral("CREATE UNIQUE INDEX "));
    make(schema("sql", "type = 'trigger'"), QStringLiteral("CREATE TRIGGER "));
    connection.exec("COMMIT");
}
} // namespace

void setPasswordChangeStepHook(std::function<void(int)> hook)
{
    stepHook() = std::move(hook);
}

void Connection::changePassword(const Password &oldPassword, const Password &newPassword,
                                const std::function<bool(int)> &progress)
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
        // A new file's salt is chosen here, so that its key is derived once,
        // by the program, and kept for the opens that follow.
        QByteArray attachKey;
        if (!newPassword.isEmpty()) {
            const QByteArray salt = DiaryFormat::newSalt();
            QByteArray secret = newPassword.utf8();
            KeyCache::Key key = KeyCache::keyFor(secret, salt, DiaryFormat::Keying::Current);
            wipe(secret);
            attachKey = DiaryFormat::rawKey(key.key, salt);
            KeyCache::keep(key);
            wipe(key.key);
        }
        // The engine keeps a bound text in the statement's own buffer: the
        // statement is run once, and its copy overwritten before it goes.
        {
            Query attach(*this, QStringLiteral("ATTACH DATABASE ? AS rekeyed KEY ?"));
            attach.bind(1, DiaryFormat::attachName(target.name())).bind(2, attachKey);
            attachKey.fill('\0');
            try {
                attach.run();
            } catch (...) {
                attach.reset().bind(2, attachKey);
                throw;
            }
            attach.reset().bind(2, attachKey);
        }
        try {
            const ProgressWatch watch(m_db, progress);
            copyInto(*this, "rekeyed");
            step(2);
        } catch (...) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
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
