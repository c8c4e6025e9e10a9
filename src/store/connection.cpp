#include "textindex.h"
#include "connection.h"

#include "backup.h"
#include "diaryformat.h"
#include "enginepool.h"
#include "keycache.h"
#include "sqlite.h"
#include "storeerror.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QThread>
#include <QFileInfo>
#include <algorithm>
#include <vector>

namespace {
constexpr int kSaltSize = DiaryFormat::kSaltSize;
constexpr int kBusyTimeoutMs = 1000; // then the user is told the diary is busy
const char kPlainHeader[] = "SQLite format 3";

StoreError::Kind kindOf(int code)
{
    if (code == SQLITE_CORRUPT_VTAB)
        return StoreError::Kind::IndexDamaged;
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return StoreError::Kind::Locked;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return StoreError::Kind::Damaged;
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH: return StoreError::Kind::Conversion;
    case SQLITE_READONLY: return StoreError::Kind::ReadOnly;
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM: return StoreError::Kind::Io;
    default: return StoreError::Kind::Sql;
    }
}
} // namespace

// Another writer holds the diary: waited for up to kBusyTimeoutMs, then the
// user is told. The copy made at start holds writers off until it has read
// the diary: that is waited for whole, however long the diary takes to copy.
static int waitWhileBusy(void *, int attempts)
{
    thread_local QElapsedTimer waited; // since the copy let go, or the wait began
    if (attempts == 0 || DiaryBackup::snapshotBeingRead())
        waited.start();
    if (DiaryBackup::snapshotBeingRead()) {
        QThread::msleep(5);
        return 1;
    }
    if (waited.elapsed() >= kBusyTimeoutMs)
        return 0;
    QThread::msleep(10);
    return 1;
}

QByteArray Connection::passwordDigest(const Password &password)
{
    QByteArray utf8 = password.utf8();
    const QByteArray digest = QCryptographicHash::hash(utf8, QCryptographicHash::Sha256);
    wipe(utf8);
    return digest;
}

std::unique_ptr<Connection> Connection::open(const QString &path, const Password &password, OpenMode mode)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw StoreError(StoreError::Kind::Missing, QStringLiteral("日記帳のファイルがありません。"));
    if (!info.isFile())
        throw StoreError(StoreError::Kind::Damaged, QStringLiteral("日記帳のファイルではありません。"));

    std::unique_ptr<Connection> connection(new Connection(path, mode));
    connection->m_lock.acquire(path, mode.exclusive);
    connection->shareEngine(password);
    return connection;
}

Connection::~Connection()
{
    closeEngine();
    EnginePool::instance().trim();
}

// Takes the handle this process already has on the file with this password,
// or opens and keys a new one. A wrong password never matches one: it always
// pays the key derivation and the engine's check.
void Connection::shareEngine(const Password &password)
{
    const QString path = QFileInfo(m_path).absoluteFilePath();
    const QByteArray digest = passwordDigest(password);
    if (auto shared = EnginePool::instance().find(path, m_mode.readOnly, digest)) {
        m_engine = shared;
        m_db = shared->db;
        m_passwordDigest = digest;
        return;
    }
    openEngine();
    applyKey(password);
    m_passwordDigest = digest;
    m_engine->path = path;
    m_engine->readOnly = m_mode.readOnly;
    m_engine->passwordDigest = digest;
    m_engine->file = fileIdentity(path);
    EnginePool::instance().keep(m_engine);
}

void Connection::forgetSharedEngines(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    EnginePool::instance().forget([&](const EngineHandle &h) { return h.path == absolute; });
}

void Connection::closeEngine()
{
    for (auto &entry : m_statements)
        sqlite3_finalize(entry.second);
    m_statements.clear();
    m_engine.reset();
    m_db = nullptr;
}

void Connection::openEngine()
{
    const int flags = (m_mode.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE)
                      | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    m_engine = std::make_shared<EngineHandle>();
    m_engine->enginePath = std::make_unique<EnginePath>(m_path);
    const int rc = sqlite3_open_v2(m_engine->enginePath->name().constData(), &m_engine->db, flags, nullptr);
    m_db = m_engine->db;
    if (rc != SQLITE_OK)
        fail(rc);
    sqlite3_busy_handler(m_db, waitWhileBusy, nullptr);
    sqlite3_extended_result_codes(m_db, 1);
}

// Reads the first bytes through the engine's own file handle: opening the diary
// file a second time and closing it would drop the engine's locks on it.
static QByteArray fileHeader(sqlite3 *db)
{
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
        || !file->pMethods)
        return {};
    QByteArray header(kSaltSize, '\0');
    if (file->pMethods->xRead(file, header.data(), kSaltSize, 0) != SQLITE_OK)
        return {};
    return header;
}

void Connection::applyKey(const Password &password)
{
    const QByteArray header = fileHeader(m_db);
    if (header.isEmpty())
        throw StoreError(StoreError::Kind::Damaged, QStringLiteral("日記帳のファイルが壊れています。"));
    const bool plain = header.startsWith(kPlainHeader);
    if (plain != password.isEmpty())
        throw StoreError(StoreError::Kind::WrongPassword, QStringLiteral("パスワードが違います。"));
    if (!plain)
        unlock(password, header);

    DiaryFormat::prepare(m_db);
    const int rc = sqlite3_exec(m_db, "SELECT 1 FROM 日記帳 LIMIT 0", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const int code = rc & 0xff;
        // Another program writing, or a read-only open that cannot roll back
        // a journal a crash left: not damage.
        if (code == SQLITE_BUSY || code == SQLITE_IOERR || code == SQLITE_READONLY)
            fail(rc);
        throw StoreError(StoreError::Kind::Damaged, QStringLiteral("日記帳のファイルが壊れています。"));
    }
    // Registering reads the schema: only once it was read above.
    if (!TextIndex::registerTokenizer(m_db))
        throw StoreError(StoreError::Kind::Damaged, QStringLiteral("日記帳のファイルが壊れています。"));
}

// Tries each keying in turn on a fresh handle. A wrong key fails on the first
// page; with the right one, later pages that do not read are damage.
void Connection::unlock(const Password &password, const QByteArray &salt)
{
    QByteArray secret = password.utf8();
    // A keying that opened this file before is tried first: no derivation.
    std::vector<DiaryFormat::Keying> keyings(std::begin(DiaryFormat::kKeyings), std::end(DiaryFormat::kKeyings));
    std::stable_partition(keyings.begin(), keyings.end(),
                          [&](DiaryFormat::Keying keying) { return KeyCache::has(secret, salt, keying); });
    int check = SQLITE_NOTADB;
    for (const DiaryFormat::Keying keying : keyings) {
        if (keying != keyings.front())
            openEngine();
        KeyCache::Key key = KeyCache::keyFor(secret, salt, keying);
        QByteArray pragma = "PRAGMA key = \"" + DiaryFormat::rawKey(key.key) + "\";";
        check = DiaryFormat::useKeying(m_db, keying);
        if (check == SQLITE_OK)
            check = sqlite3_exec(m_db, pragma.constData(), nullptr, nullptr, nullptr);
        wipe(pragma);
        if (check == SQLITE_OK)
            check = sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        if (check == SQLITE_OK) {
            KeyCache::keep(key);
            m_engine->keying = keying;
        }
        wipe(key.key);
        if (check == SQLITE_OK || (check & 0xff) == SQLITE_CORRUPT)
            break;
    }
    wipe(secret);
    if ((check & 0xff) == SQLITE_CORRUPT)
        throw StoreError(StoreError::Kind::Damaged, QStringLiteral("日記帳のファイルが壊れています。"));
    if (check != SQLITE_OK)
        throw StoreError(StoreError::Kind::WrongPassword, QStringLiteral("パスワードが違います。"));
    m_engine->encrypted = true;
}

bool Connection::keyedTheOldWay() const
{
    return m_engine && m_engine->encrypted && m_engine->keying != DiaryFormat::Keying::Current;
}

std::unique_ptr<Connection> Connection::openUnshared(const QString &path, const Password &password, OpenMode mode)
{
    std::unique_ptr<Connection> connection(new Connection(path, mode));
    connection->openEngine();
    connection->applyKey(password);
    return connection;
}

void Connection::requireWhole()
{
    // Every page of every table and index is read and its structure checked.
    // Table by table: the engine's check of the whole file would also check
    // the text index's content, which is derived, made again when it fails,
    // and takes three times as long as all the rest.
    const auto whole = [this] {
        QStringList tables;
        for (Query listed(*this, "SELECT name FROM sqlite_schema WHERE type = 'table' AND rootpage > 0"); listed.next();)
            tables << listed.text(0);
        for (QString table : tables) {
            Query check(*this, QStringLiteral("PRAGMA quick_check(\"%1\")").arg(table.replace(QLatin1Char('"'), QStringLiteral("\"\""))));
            if (!check.next() || check.text(0) != QLatin1String("ok"))
                return false;
        }
        return true;
    };
    try {
        if (whole())
            return;
    } catch (const StoreError &error) {
        if (error.kind() != StoreError::Kind::Damaged)
            throw;
    }
    throw StoreError(StoreError::Kind::Damaged, QStringLiteral("日記帳のファイルが壊れています。"));
}

void Connection::checkCopy(const QString &path, const Password &password)
{
    try {
        openUnshared(path, password, {})->requireWhole();
    } catch (const StoreError &error) {
        // The password opened the diary the copy was made of.
        if (error.kind() == StoreError::Kind::WrongPassword)
            throw StoreError(StoreError::Kind::Damaged, QStringLiteral("日記帳のファイルが壊れています。"));
        throw;
    }
}

sqlite3_stmt *Connection::cached(const char *sql)
{
    auto found = m_statements.find(std::string_view(sql));
    if (found != m_statements.end())
        return found->second;
    sqlite3_stmt *statement = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
    m_statements.emplace(sql, statement);
    return statement;
}

void Connection::exec(const char *sql)
{
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
}

qint64 Connection::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int Connection::changes() const
{
    return sqlite3_changes(m_db);
}

std::pair<qint64, qint64> Connection::contentVersion()
{
    Query query(*this, "PRAGMA data_version");
    return {query.next() ? query.integer(0) : -1, sqlite3_total_changes(m_db)};
}

void Connection::fail(int code) const
{
    const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(code));
    throw StoreError(kindOf(code), message);
}
