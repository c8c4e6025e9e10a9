// The text index of version 2.01 and earlier: an FTS4 table whose tokenizer
// "sonikki" gave each pair of neighbouring characters of the text (NFKC and
// case folded), and its last character alone. Such an index is replaced at
// start; until then the engine needs its tokenizer to check, keep or drop it.
#include "connection.h"
#include "sqlite.h"
#include "textindex.h"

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
struct Cursor : sqlite3_tokenizer_cursor {
    QByteArray text;         // normalised, UTF-8
    std::vector<int> starts; // byte offset of each character, and the end
    int next = 0;            // the next token's first character
};

// One for each table the engine opens: it writes its module into it, from
// whichever thread opens the table.
int create(int, const char *const *, sqlite3_tokenizer **tokenizer)
{
    *tokenizer = new sqlite3_tokenizer{};
    return SQLITE_OK;
}

int destroy(sqlite3_tokenizer *tokenizer)
{
    delete tokenizer;
    return SQLITE_OK;
}

int open(sqlite3_tokenizer *, const char *input, int bytes, sqlite3_tokenizer_cursor **result)
{
    if (bytes < 0)
        bytes = int(qstrlen(input));
    auto *cursor = new Cursor;
    cursor->text = compatibilityFolded(textFromEngine(QByteArrayView(input, bytes))).toUtf8();
    for (int i = 0; i < cursor->text.size(); ++i)
        if ((uchar(cursor->text[i]) & 0xc0) != 0x80) // not a continuation byte
            cursor->starts.push_back(i);
    cursor->starts.push_back(int(cursor->text.size()));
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
    if (i >= characters)
        return SQLITE_DONE;
    *start = cursor->starts[i];
    *end = cursor->starts[qMin(i + 2, characters)];
    *token = cursor->text.constData() + *start;
    *bytes = *end - *start;
    *position = i;
    cursor->next = i + 1;
    return SQLITE_OK;
}

const sqlite3_tokenizer_module kModule = {0, create, destroy, open, close, next};
} // namespace

bool registerEarlierTokenizer(sqlite3 *db)
{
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
} // namespace TextIndex
