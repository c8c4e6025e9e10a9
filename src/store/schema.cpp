/*
 * Makes new diary files and checks or creates the indexes the program's statements rely on.
 * createDiary builds the whole file under a sibling ".new" name and renames it into place only
 * after every statement has succeeded, so a failure leaves nothing at the target path.
 * ensureIndexes and hasIndexes work from the same five index names.
 */
#include "schema.h"

#include "sqlite.h"
#include "connection.h"
#include "textindex.h"

#include <QFile>
#include <QFileInfo>

namespace Schema {

namespace {
// The table's CHECKs keep numbers positive and dates either NULL or already in the engine's
// canonical date form.
const char kTable[] =
    "CREATE TABLE 日記帳 ("
    " ID INTEGER PRIMARY KEY AUTOINCREMENT CHECK (ID > 0),"
    " 日付 TEXT CHECK (日付 IS NULL OR 日付 = date(日付)),"
    " タイトル TEXT, 検索キー１ TEXT, 検索キー２ TEXT, 日記 TEXT);";
// Listing entry numbers through a narrow index keeps the long texts unread.
const char kIndexes[] =
    "CREATE INDEX IF NOT EXISTS 日記帳_ID ON 日記帳 (ID);"
    "CREATE INDEX IF NOT EXISTS 日記帳_日付 ON 日記帳 (日付);"
    "CREATE INDEX IF NOT EXISTS 日記帳_タイトル ON 日記帳 (タイトル);"
    "CREATE INDEX IF NOT EXISTS 日記帳_検索キー１ ON 日記帳 (検索キー１);"
    "CREATE INDEX IF NOT EXISTS 日記帳_検索キー２ ON 日記帳 (検索キー２);";
}

bool createDiary(const QString &path, QString *error, bool withTextIndex)
{
    auto failed = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (QFileInfo::exists(path))
        return failed(QStringLiteral("already exists: ") + path);

    const QString temporary = path + QStringLiteral(".new");
    QFile::remove(temporary);
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(temporary).constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Registered before the schema runs, since the text index names this tokenizer and cannot be
    // made without it.
    if (rc == SQLITE_OK && !TextIndex::registerTokenizer(db))
        rc = SQLITE_ERROR;
    if (rc == SQLITE_OK) {
        // One transaction: a failure partway leaves no half-made schema in the temporary file.
        const QByteArray schema = QByteArray("BEGIN;") + kTable + kIndexes + (withTextIndex ? TextIndex::schema() : "") + "COMMIT;";
        rc = sqlite3_exec(db, schema.constData(), nullptr, nullptr, nullptr);
    }
    // Read before sqlite3_close, which frees the handle the message belongs to; with no handle at
    // all, only the code's own text is left.
    const QString reason = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
        QFile::remove(temporary);
        return failed(reason);
    }
    // The file is made owner-only before it appears under its real name.
    QFile::setPermissions(temporary, QFile::ReadOwner | QFile::WriteOwner);
    if (!QFile::rename(temporary, path)) {
        QFile::remove(temporary);
        return failed(QStringLiteral("cannot create ") + path);
    }
    return true;
}

void ensureIndexes(Connection &connection)
{
    // Each statement has IF NOT EXISTS, so a diary that already has some or all of the indexes is
    // left unchanged.
    connection.exec(kIndexes);
}

bool hasIndexes(Connection &connection)
{
    Query query(connection, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                            "('日記帳_ID', '日記帳_日付', '日記帳_タイトル', '日記帳_検索キー１', '日記帳_検索キー２')");
    // True only when all five names are found; the list must follow kIndexes.
    return query.next() && query.integer(0) == 5;
}
} // namespace Schema
