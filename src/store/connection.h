#pragma once
#include "core/password.h"
#include "openlock.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// A text as the engine holds it (UTF-8), every character kept, a first U+FEFF too.
QString textFromEngine(QByteArrayView utf8);

struct OpenMode {
    bool exclusive = false;
    bool readOnly = false;
};

// A name the engine can open for a file whose path may be longer than the
// engine's own limit: beyond it, the file is reached through an open handle on
// its folder.
class EnginePath
{
public:
    explicit EnginePath(const QString &path);
    ~EnginePath();
    EnginePath(const EnginePath &) = delete;
    EnginePath &operator=(const EnginePath &) = delete;
    const QByteArray &name() const { return m_name; }

private:
    int m_folder = -1;
    QByteArray m_name;
};

struct EngineHandle;

// One open of the diary file: its place in the open rule plus an engine
// handle. Connections of this process that open the same file with the same
// password and mode share one handle, and with it one page cache.
class Connection
{
public:
    // An empty password opens a plain diary.
    // Throws StoreError: Missing, WrongPassword, Damaged, Locked, Io.
    static std::unique_ptr<Connection> open(const QString &path, const Password &password, OpenMode mode);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    sqlite3 *handle() const { return m_db; }
    const QString &path() const { return m_path; }

    // Differs whenever the diary's rows may have changed since it was last
    // read: a commit by another process or handle, or a write through this
    // handle by any connection sharing it.
    std::pair<qint64, qint64> contentVersion();

    // A prepared statement kept for the connection's life; reset on each use.
    sqlite3_stmt *cached(const char *sql);
    void exec(const char *sql);
    qint64 lastInsertId() const;
    int changes() const;

    [[noreturn]] void fail(int code) const;

    // Whether the file is encrypted in the form of version 2.01, which a
    // password change (to the same password) rewrites in the current one.
    bool keyedTheOldWay() const;

    // Replaces the diary's password (an empty one: a plain file). Needs an
    // exclusive open made with the old password; throws WrongPassword when the
    // old one given differs. The file on disk is at every instant either the old
    // diary with the old password or the new one with the new password; the
    // connection then stands on the new file. progress (0..1000) is told how
    // far the new file is written; answered with false, it stops the change,
    // which then throws and leaves the diary as it was.
    void changePassword(const Password &oldPassword, const Password &newPassword,
                        const std::function<bool(int)> &progress = {});

    // Checks every page of a file no other program uses (a copy being made),
    // after rolling back into it the journal a crash left beside it; the
    // password is the one of the diary it was copied from. Throws StoreError:
    // Damaged when it is not a whole diary, Io.
    static void checkCopy(const QString &path, const Password &password);

private:
    // An open of a file outside the open rule and the shared handles.
    static std::unique_ptr<Connection> openUnshared(const QString &path, const Password &password, OpenMode mode);
    void requireWhole(); // throws Damaged unless the engine's page check passes
    Connection(const QString &path, OpenMode mode) : m_path(path), m_mode(mode) {}
    void shareEngine(const Password &password);
    static void forgetSharedEngines(const QString &path); // the idle ones
    static QByteArray passwordDigest(const Password &password);
    void openEngine();
    void applyKey(const Password &password);
    void unlock(const Password &password, const QByteArray &salt);
    void closeEngine();

    QString m_path;
    OpenMode m_mode;
    OpenLock m_lock;
    std::shared_ptr<EngineHandle> m_engine;
    sqlite3 *m_db = nullptr; // m_engine's
    QByteArray m_passwordDigest; // never the password itself
    std::map<std::string, sqlite3_stmt *, std::less<>> m_statements; // by their text
};

// A statement run once: binds, steps, reads columns, resets on destruction.
class Query
{
public:
    Query(Connection &connection, const char *sql); // cached statement
    Query(Connection &connection, const QString &sql); // prepared for this run only
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    // 1-based; a null QVariant binds NULL, a QByteArray its bytes as text.
    Query &bind(int index, const QVariant &value);
    Query &bindAll(const QVariantList &values);
    bool next();      // true while a row is available
    void run();       // steps to the end
    Query &reset();   // ready to be bound and run again
    qint64 integer(int column) const;
    QString text(int column) const;
    QVariant value(int column) const; // null for NULL
    bool isNull(int column) const;

private:
    Connection &m_connection;
    sqlite3_stmt *m_statement = nullptr;
    bool m_owned = false;
};

// Called between the steps of a password change, numbered from 1; lets tests
// stop the process at each of them.
void setPasswordChangeStepHook(std::function<void(int step)> hook);

// Keeps a derived key per password and file salt, so that the costly key
// derivation runs once per process, not once per open. Safe on any thread
// (the backup's check opens its copy on a thread of its own): one lock
// guards the keys.
namespace KeyCache {
void clear(); // also closes the engine handles no connection uses
int derivations(); // how many derivations this process has run
// Clears the keys when it goes: declared first in a program's main, at its end.
struct ClearedAtEnd {
    ClearedAtEnd() = default;
    ClearedAtEnd(const ClearedAtEnd &) = delete;
    ClearedAtEnd &operator=(const ClearedAtEnd &) = delete;
    ~ClearedAtEnd() { clear(); }
};
} // namespace KeyCache
