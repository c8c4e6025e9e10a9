#include "textindex.h"

#include "connection.h"
#include "sqlite.h"
#include "storeerror.h"

#include <QStringList>
#include <vector>

// The engine's tokenizer interface (FTS3/FTS4, version 0). The engine's
// headers do not ship it; its layout is fixed by the engine.
struct sqlite3_tokenizer_module;
struct sqlite3_tokenizer {
    const sqlite3_tokenizer_module *pModule;
};
struct sqlite3_tokenizer_cursor {
    sqlite3_tokenizer *pTokenizer;
};
struct sqlite3_tokenizer_module {
    int iVersion;
    int (*xCreate)(int argc, const char *const *argv, sqlite3_tokenizer **tokenizer);
    int (*xDestroy)(sqlite3_tokenizer *tokenizer);
    int (*xOpen)(sqlite3_tokenizer *tokenizer, const char *input, int bytes, sqlite3_tokenizer_cursor **cursor);
    int (*xClose)(sqlite3_tokenizer_cursor *cursor);
    int (*xNext)(sqlite3_tokenizer_cursor *cursor, const char **token, int *bytes, int *start, int *end,
                 int *position);
};

namespace TextIndex {
namespace {
// A query reaches the tokenizer as this byte, which no UTF-8 text holds,
// followed by the hexadecimal UTF-8 of the normalised query. The engine's
// query syntax ('"', '*', '-', OR, ...) then never sees the user's text.
constexpr char kQueryMark = '\xff';

// Tokens are the UTF-8 bytes of each pair of neighbouring characters, and of
// the last character alone: a query of two or more characters is the phrase of
// its pairs; one character is a prefix search for the pairs it begins.
struct Cursor : sqlite3_tokenizer_cursor {
    QByteArray text;           // normalised, UTF-8
    std::vector<int> starts;   // byte offset of each character, and the end
    bool query = false;
    int inputEnd = 0;          // where the query's hexadecimal ends in the input
    int next = 0;              // the next token's first character
};

sqlite3_tokenizer theTokenizer;

int create(int, const char *const *, sqlite3_tokenizer **tokenizer)
{
    *tokenizer = &theTokenizer;
    return SQLITE_OK;
}

int destroy(sqlite3_tokenizer *)
{
    return SQLITE_OK;
}

void findCharacters(Cursor *cursor)
{
    const QByteArray &text = cursor->text;
    for (int i = 0; i < text.size(); ++i)
        if ((uchar(text[i]) & 0xc0) != 0x80) // not a continuation byte
            cursor->starts.push_back(i);
    cursor->starts.push_back(int(text.size()));
}

int open(sqlite3_tokenizer *, const char *input, int bytes, sqlite3_tokenizer_cursor **result)
{
    if (bytes < 0)
        bytes = int(qstrlen(input));
    auto *cursor = new Cursor;
    if (bytes > 0 && input[0] == kQueryMark) {
        int end = 1;
        while (end < bytes && isxdigit(uchar(input[end])))
            ++end;
        cursor->query = true;
        cursor->inputEnd = end;
        cursor->text = QByteArray::fromHex(QByteArray(input + 1, end - 1));
    } else {
        cursor->text = normalise(textFromEngine(QByteArrayView(input, bytes))).toUtf8();
    }
    findCharacters(cursor);
    *result = cursor;
    return SQLITE_OK;
}

int close(sqlite3_tokenizer_cursor *cursor)
{
    delete static_cast<Cursor *>(cursor);
    return SQLITE_OK;
}

int next(sqlite3_tokenizer_cursor *base, const char **token, int *bytes, int *start, int *end, int *position)
{
    auto *cursor = static_cast<Cursor *>(base);
    const int characters = int(cursor->starts.size()) - 1;
    const int i = cursor->next;
    // A query of two or more characters is its pairs only; a text also ends
    // with its last character alone.
    const int tokens = cursor->query && characters >= 2 ? characters - 1 : characters;
    if (i >= tokens)
        return SQLITE_DONE;
    const int first = cursor->starts[i];
    const int last = cursor->starts[qMin(i + 2, characters)];
    *token = cursor->text.constData() + first;
    *bytes = last - first;
    // A query's offsets point past its hexadecimal, where a '*' asks for a prefix.
    *start = cursor->query ? 0 : first;
    *end = cursor->query ? cursor->inputEnd : last;
    *position = i;
    cursor->next = i + 1;
    return SQLITE_OK;
}

const sqlite3_tokenizer_module kModule = {0, create, destroy, open, close, next};
} // namespace

QString normalise(const QString &text)
{
    return text.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

QString indexedPart(const QString &text)
{
    const qsizetype end = text.indexOf(QChar(0));
    return end < 0 ? text : text.left(end);
}

namespace {
// sonikki_contains(text, needle): whether the normalised text holds the
// already normalised needle. Checks the few entries a long query's first
// characters find.
void containsFunction(sqlite3_context *context, int, sqlite3_value **values)
{
    const auto text = [](sqlite3_value *value) {
        return textFromEngine(QByteArrayView(reinterpret_cast<const char *>(sqlite3_value_text(value)), sqlite3_value_bytes(value)));
    };
    const bool found = normalise(indexedPart(text(values[0]))).contains(text(values[1]));
    sqlite3_result_int(context, found ? 1 : 0);
}
} // namespace

bool registerTokenizer(sqlite3 *db)
{
    if (sqlite3_create_function_v2(db, "sonikki_contains", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   containsFunction, nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    theTokenizer.pModule = &kModule;
    // The engine lets SQL install tokenizers only while this is on: on just
    // for this statement.
    if (sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 1, nullptr) != SQLITE_OK)
        return false;
    sqlite3_stmt *statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT fts3_tokenizer('sonikki', ?)", -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        const sqlite3_tokenizer_module *module = &kModule;
        sqlite3_bind_blob(statement, 1, &module, sizeof(module), SQLITE_TRANSIENT);
        rc = sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    return rc == SQLITE_ROW;
}

QVariantList TextQuery::values() const
{
    QVariantList bound{match};
    if (!whole.isEmpty())
        bound << whole;
    return bound;
}

QString condition(bool checkWhole)
{
    QString inIndex = QStringLiteral("ID IN (SELECT docid FROM 日記帳_本文 WHERE 日記帳_本文 MATCH ?)");
    return checkWhole ? inIndex + QStringLiteral(" AND sonikki_contains(日記, ?)") : inIndex;
}

TextQuery textQuery(const QString &query)
{
    TextQuery result;
    const QString normalised = normalise(query);
    // Where each character starts, and the end (converting through UCS-4
    // would take a leading U+FEFF for a byte-order mark and drop it).
    QList<qsizetype> bounds;
    for (qsizetype i = 0; i < normalised.size(); ++i)
        if (!normalised[i].isLowSurrogate() || i == 0 || !normalised[i - 1].isHighSurrogate())
            bounds << i;
    const qsizetype characters = bounds.size();
    if (characters == 0)
        return result;
    bounds << normalised.size();
    const auto encoded = [&](qsizetype from, qsizetype count) {
        const qsizetype start = bounds[from];
        const qsizetype end = bounds[qMin(from + count, characters)];
        return kQueryMark + normalised.mid(start, end - start).toUtf8().toHex();
    };
    // One character: every pair it begins, and a text's last character.
    if (characters == 1) {
        result.match = encoded(0, 1) + '*';
        return result;
    }
    // The engine reads a phrase of a few pairs as it goes; a long phrase it
    // holds whole, position lists of every pair at once. A longer query is
    // therefore looked up as phrases of up to kPhraseLength characters, each
    // sharing its first character with the one before, all of which an entry
    // must hold; the whole query is then checked in the entries found.
    // At most kPhrases of them: the engine limits how deep a query nests.
    QByteArrayList phrases;
    qsizetype from = 0;
    for (; from + 1 < characters && phrases.size() < kPhrases; from += kPhraseLength - 1)
        phrases << '"' + encoded(from, kPhraseLength) + '"';
    result.match = phrases.join(' ');
    if (phrases.size() > 1 || from + 1 < characters)
        result.whole = normalised;
    return result;
}

const char *schema()
{
    // The index holds no copy of the text: it reads the table's (content=).
    return "CREATE VIRTUAL TABLE 日記帳_本文 USING fts4(content=\"日記帳\", 日記, tokenize=sonikki);"
           "CREATE TRIGGER 日記帳_本文_bu BEFORE UPDATE OF 日記 ON 日記帳 WHEN old.日記 IS NOT new.日記 BEGIN"
           " DELETE FROM 日記帳_本文 WHERE docid = old.ID; END;"
           "CREATE TRIGGER 日記帳_本文_bd BEFORE DELETE ON 日記帳 BEGIN"
           " DELETE FROM 日記帳_本文 WHERE docid = old.ID; END;"
           "CREATE TRIGGER 日記帳_本文_au AFTER UPDATE OF 日記 ON 日記帳 WHEN old.日記 IS NOT new.日記 BEGIN"
           " INSERT INTO 日記帳_本文 (docid, 日記) VALUES (new.ID, new.日記); END;"
           "CREATE TRIGGER 日記帳_本文_ai AFTER INSERT ON 日記帳 BEGIN"
           " INSERT INTO 日記帳_本文 (docid, 日記) VALUES (new.ID, new.日記); END;";
}

bool exists(Connection &connection)
{
    Query query(connection, "SELECT count(*) FROM sqlite_master WHERE name IN ('日記帳_本文', '日記帳_本文_bu', "
                            "'日記帳_本文_bd', '日記帳_本文_au', '日記帳_本文_ai')");
    return query.next() && query.integer(0) == 5;
}

namespace {
// The index's tables and triggers, as the schema lists them.
constexpr char kIndexObjects[] = "SELECT type, name, sql FROM sqlite_master"
                                 " WHERE name LIKE '日記帳\\_本文%' ESCAPE '\\' ORDER BY name";

QStringList indexObjects(sqlite3 *db)
{
    QStringList objects;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, kIndexObjects, -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 0; column < 3; ++column)
                objects << textFromEngine(QByteArrayView(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                                                         sqlite3_column_bytes(statement, column)));
        }
    }
    sqlite3_finalize(statement);
    return objects;
}

// As this program makes them: read from an index made in memory.
QStringList ownIndexObjects()
{
    sqlite3 *db = nullptr;
    QStringList objects;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK && registerTokenizer(db)) {
        const QByteArray schema = QByteArray("CREATE TABLE 日記帳 (ID INTEGER PRIMARY KEY, 日記 TEXT);") + TextIndex::schema();
        if (sqlite3_exec(db, schema.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
            objects = indexObjects(db);
    }
    sqlite3_close(db);
    return objects;
}
} // namespace

bool trusted(Connection &connection)
{
    static const QStringList own = ownIndexObjects();
    if (own.isEmpty() || indexObjects(connection.handle()) != own)
        return false;
    // The engine writes no segment without a root, and reads one as empty:
    // the entries it held would silently go unfound. (The index's other
    // damage fails as it is read, and is mended then.)
    Query emptyRoot(connection, "SELECT 1 FROM 日記帳_本文_segdir WHERE ifnull(length(CAST(root AS BLOB)), 0) = 0 LIMIT 1");
    return !emptyRoot.next();
}

bool rebuild(const QString &path, const QString &connect)
{
    try {
        auto connection = Connection::open(path, connect, {});
        return build(*connection);
    } catch (const StoreError &) {
        return false;
    }
}

bool build(Connection &connection, const std::function<bool(int)> &progress)
{
    sqlite3 *db = connection.handle();
    qint64 total = 1;
    {
        Query count(connection, "SELECT max(1, count(*)) FROM 日記帳");
        if (count.next())
            total = count.integer(0);
    }
    connection.exec("BEGIN IMMEDIATE");
    bool stopped = false;
    try {
        connection.exec("DROP TRIGGER IF EXISTS 日記帳_本文_bu; DROP TRIGGER IF EXISTS 日記帳_本文_bd;"
                        "DROP TRIGGER IF EXISTS 日記帳_本文_au; DROP TRIGGER IF EXISTS 日記帳_本文_ai;"
                        "DROP TABLE IF EXISTS 日記帳_本文;");
        connection.exec(schema());
        // Entry by entry, so that progress can be shown and the work stopped.
        sqlite3_stmt *entries = nullptr;
        sqlite3_stmt *insert = nullptr;
        int rc = sqlite3_prepare_v2(db, "SELECT ID, 日記 FROM 日記帳", -1, &entries, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_prepare_v2(db, "INSERT INTO 日記帳_本文 (docid, 日記) VALUES (?, ?)", -1, &insert, nullptr);
        qint64 done = 0;
        while (rc == SQLITE_OK || rc == SQLITE_ROW) {
            if ((rc = sqlite3_step(entries)) != SQLITE_ROW)
                break;
            sqlite3_bind_value(insert, 1, sqlite3_column_value(entries, 0));
            sqlite3_bind_value(insert, 2, sqlite3_column_value(entries, 1));
            if (sqlite3_step(insert) != SQLITE_DONE) {
                rc = sqlite3_reset(insert);
                break;
            }
            sqlite3_reset(insert);
            if (progress && ++done % 64 == 0 && !progress(int(done * 1000 / total))) {
                stopped = true;
                break;
            }
        }
        const int failure = rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
        sqlite3_finalize(entries);
        sqlite3_finalize(insert);
        if (failure != SQLITE_OK)
            connection.fail(failure);
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    if (stopped) {
        connection.exec("ROLLBACK");
        return false;
    }
    connection.exec("COMMIT");
    return true;
}
} // namespace TextIndex
