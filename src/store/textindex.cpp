#include "textindex.h"

#include "connection.h"
#include "sqlite.h"
#include "storeerror.h"

#include <QStringList>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <vector>

namespace TextIndex {
namespace {
// Tokens are the UTF-8 bytes of each pair of neighbouring normalised
// characters, and of a text's last character alone: a query word of two or
// more characters is the phrase of its pairs; one character is a prefix
// search (answered by the index's one-character prefix index) for the pairs
// it begins and for a text's last character.
int tokenize(Fts5Tokenizer *, void *context, int flags, const char *input, int bytes,
             int (*token)(void *, int, const char *, int, int, int))
{
    // A query's words come normalised (textQuery); a text is normalised here.
    const bool query = flags & FTS5_TOKENIZE_QUERY;
    const QByteArray text = query ? QByteArray(input, bytes)
                                  : normalise(indexedPart(textFromEngine(QByteArrayView(input, bytes)))).toUtf8();
    std::vector<int> starts; // byte offset of each character, and the end
    for (int i = 0; i < text.size(); ++i)
        if ((uchar(text[i]) & 0xc0) != 0x80) // not a continuation byte
            starts.push_back(i);
    const int characters = int(starts.size());
    starts.push_back(int(text.size()));
    const int tokens = query && characters >= 2 ? characters - 1 : characters;
    for (int i = 0; i < tokens; ++i) {
        const int first = starts[i];
        const int last = starts[qMin(i + 2, characters)];
        // Offsets are into the normalised text: the program reads none back.
        const int rc = token(context, 0, text.constData() + first, last - first, first, last);
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

int createTokenizer(void *, const char **, int, Fts5Tokenizer **tokenizer)
{
    static int theTokenizer;
    *tokenizer = reinterpret_cast<Fts5Tokenizer *>(&theTokenizer);
    return SQLITE_OK;
}

void deleteTokenizer(Fts5Tokenizer *) {}

fts5_api *fts5Of(sqlite3 *db)
{
    fts5_api *api = nullptr;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) == SQLITE_OK) {
        sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
        sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    return api;
}

// Look-alikes that NFKC keeps apart, mapped to one of each set: what the old
// Windows diaries hold (the right-hand forms, after NFKC) and what today's
// input methods type.
constexpr std::pair<char16_t, char16_t> kLookAlikes[] = {
    {u'\u301C', u'~'},      // 〜 WAVE DASH; ～ is ~ after NFKC
    {u'\u2212', u'-'},      // − MINUS SIGN; － is - after NFKC
    {u'\u2016', u'\u2225'}, // ‖ DOUBLE VERTICAL LINE, ∥ PARALLEL TO
    {u'\u2015', u'\u2014'}, // ― HORIZONTAL BAR, — EM DASH
};

bool isLookAlike(QChar c)
{
    return std::any_of(std::begin(kLookAlikes), std::end(kLookAlikes), [c](const auto &pair) { return c == pair.first; });
}

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\u201C' || c == u'\u201D';
}
} // namespace

QString normalise(const QString &text)
{
    QString folded = text.normalized(QString::NormalizationForm_KC).toCaseFolded();
    for (QChar &c : folded)
        for (const auto &[from, to] : kLookAlikes)
            if (c == from)
                c = to;
    return folded;
}

QString indexedPart(const QString &text)
{
    const qsizetype end = text.indexOf(QChar(0));
    return end < 0 ? text : text.left(end);
}

namespace {
// sonikki_contains(text, word): whether the normalised text holds the already
// normalised word. Titles and keys are short and read whole.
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
    fts5_api *api = fts5Of(db);
    if (!api || !registerEarlierTokenizer(db))
        return false;
    fts5_tokenizer tokenizer{createTokenizer, deleteTokenizer, tokenize};
    return api->xCreateTokenizer(api, "sonikki", nullptr, &tokenizer, nullptr) == SQLITE_OK;
}

QStringList words(const QString &query)
{
    // Quotes and blanks are told apart before normalising: NFKC makes a
    // full-width space a blank and a full-width quote a quote.
    const QString text = normalise(indexedPart(query)).remove(QChar(0));
    QStringList found;
    QString word;
    bool quoted = false;
    const auto endWord = [&] {
        // The engine holds a phrase's pairs in an array it grows a few at a
        // time: a word of a whole pasted text would take minutes. Words are
        // looked up by their first kLongestWord characters.
        if (word.size() > kLongestWord)
            word.truncate(word[kLongestWord - 1].isHighSurrogate() ? kLongestWord - 1 : kLongestWord);
        if (!word.isEmpty())
            found << word;
        word.clear();
    };
    for (const QChar c : text) {
        if (isQuote(c)) {
            endWord();
            quoted = !quoted;
        } else if (c.isSpace() && !quoted) {
            endWord();
        } else {
            word += c;
        }
    }
    endWord();
    return found;
}

QByteArray phrase(const QString &word)
{
    // Inside a string the engine's query syntax is off; a quote is doubled.
    QByteArray text = word.toUtf8();
    text.replace('"', "\"\"");
    const auto lowSurrogates = std::count_if(word.begin(), word.end(), [](QChar c) { return c.isLowSurrogate(); });
    const bool oneCharacter = word.size() - lowSurrogates == 1;
    return '"' + text + (oneCharacter ? "\"*" : "\"");
}

QByteArray match(const QStringList &words)
{
    QByteArrayList phrases;
    for (const QString &word : words)
        phrases << phrase(word);
    return phrases.join(' ');
}

QByteArray match(const QString &query)
{
    return match(words(query));
}

QString condition()
{
    return QStringLiteral("ID IN (SELECT rowid FROM 日記帳_本文 WHERE 日記帳_本文 MATCH ?)");
}

QString scanCondition(const QString &field)
{
    return QStringLiteral("sonikki_contains(%1, ?)").arg(field);
}

QList<std::pair<qsizetype, qsizetype>> hits(const QString &text, const QStringList &words)
{
    if (words.isEmpty()) // every row the browse window shows asks, searched or not
        return {};
    // Each character with what combines with it, normalised alone: for each
    // unit of the normalised text, the part of the text it came from.
    QString normalised;
    QList<qsizetype> from, to;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype start = 0, end = clusters.toNextBoundary(); end > 0; start = end, end = clusters.toNextBoundary()) {
        const QChar alone = text[start];
        const bool unchanged = end - start == 1 && alone.decompositionTag() == QChar::NoDecomposition
                               && alone.toCaseFolded() == alone && !isLookAlike(alone);
        const QString part = unchanged ? QString(alone) : normalise(text.mid(start, end - start));
        normalised += part;
        from.insert(from.size(), part.size(), start);
        to.insert(to.size(), part.size(), end);
    }
    QList<std::pair<qsizetype, qsizetype>> found;
    for (const QString &word : words) {
        if (word.isEmpty())
            continue;
        for (qsizetype at = normalised.indexOf(word); at >= 0; at = normalised.indexOf(word, at + word.size()))
            found.append({from[at], to[at + word.size() - 1] - from[at]});
    }
    std::sort(found.begin(), found.end());
    return found;
}

const char *schema()
{
    // The index holds no copy of the text: it reads the table's (content=).
    // The tokenizer's argument names the Unicode data its normalisation
    // follows (the toolkit's number for it): an index made by a build on
    // other data is not trusted, and made again.
    static const QByteArray statements = QByteArray(
        "CREATE VIRTUAL TABLE 日記帳_本文 USING fts5(日記, content='日記帳', content_rowid='ID',"
        " tokenize='sonikki unicode_data_") + QByteArray::number(int(QChar::currentUnicodeVersion())) + "',"
        " prefix='1', columnsize=0);"
        // Terms gathered in memory up to 16 MB before they are written: an
        // index of 100,000 entries is made in half the time (and that memory).
        "INSERT INTO 日記帳_本文 (日記帳_本文, rank) VALUES ('hashsize', 16777216);"
        "CREATE TRIGGER 日記帳_本文_ai AFTER INSERT ON 日記帳 BEGIN"
        " INSERT INTO 日記帳_本文 (rowid, 日記) VALUES (new.ID, new.日記); END;"
        "CREATE TRIGGER 日記帳_本文_ad AFTER DELETE ON 日記帳 BEGIN"
        " INSERT INTO 日記帳_本文 (日記帳_本文, rowid, 日記) VALUES ('delete', old.ID, old.日記); END;"
        "CREATE TRIGGER 日記帳_本文_au AFTER UPDATE OF 日記 ON 日記帳 WHEN old.日記 IS NOT new.日記 BEGIN"
        " INSERT INTO 日記帳_本文 (日記帳_本文, rowid, 日記) VALUES ('delete', old.ID, old.日記);"
        " INSERT INTO 日記帳_本文 (rowid, 日記) VALUES (new.ID, new.日記); END;";
    return statements.constData();
}

bool exists(Connection &connection)
{
    Query query(connection, "SELECT count(*) FROM sqlite_master WHERE name IN ('日記帳_本文', '日記帳_本文_ai', "
                            "'日記帳_本文_ad', '日記帳_本文_au')");
    return query.next() && query.integer(0) == 4;
}

Lookup lookupIn(Connection &connection)
{
    return exists(connection) ? Lookup::Index : Lookup::Scan;
}

namespace {
// The index's tables and triggers, as the schema lists them, and its settings
// (the engine's format version of it), as its table of settings holds them.
constexpr const char *kIndexObjects[] = {
    "SELECT type, name, sql FROM sqlite_master WHERE name LIKE '日記帳\\_本文%' ESCAPE '\\' ORDER BY name",
    "SELECT k, v, typeof(v) FROM 日記帳_本文_config ORDER BY k"};

QStringList indexObjects(sqlite3 *db)
{
    QStringList objects;
    for (const char *sql : kIndexObjects) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                for (int column = 0; column < 3; ++column)
                    objects << textFromEngine(QByteArrayView(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                                                             sqlite3_column_bytes(statement, column)));
            }
        }
        sqlite3_finalize(statement);
    }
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
    // The engine writes the index's structure record as it makes the index,
    // and reads an empty one as an empty index: the entries it held would
    // silently go unfound. (The index's other damage fails as it is read, and
    // is mended then.)
    Query structure(connection, "SELECT 1 FROM 日記帳_本文_data WHERE id = 10 AND length(CAST(block AS BLOB)) > 0");
    return structure.next();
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

namespace {
// Every index of the text this program ever made: of version 2.01 and earlier
// (FTS4, with four triggers) and the current one.
constexpr char kDropIndex[] = "DROP TRIGGER IF EXISTS 日記帳_本文_bu; DROP TRIGGER IF EXISTS 日記帳_本文_bd;"
                              "DROP TRIGGER IF EXISTS 日記帳_本文_au; DROP TRIGGER IF EXISTS 日記帳_本文_ai;"
                              "DROP TRIGGER IF EXISTS 日記帳_本文_ad; DROP TABLE IF EXISTS 日記帳_本文;";
} // namespace

void remove(Connection &connection)
{
    try {
        connection.exec(kDropIndex);
        return;
    } catch (const StoreError &) {
    }
    // The engine drops a virtual table only once it has opened it: one whose
    // settings are damaged (or whose tokenizer this program lacks) leaves the
    // schema by hand, and its tables with it. A new schema version makes the
    // engine read the schema again.
    qint64 version = 0;
    {
        Query current(connection, "PRAGMA schema_version");
        version = current.next() ? current.integer(0) : 0;
    }
    connection.exec("PRAGMA writable_schema = ON; DELETE FROM sqlite_schema WHERE name = '日記帳_本文';");
    connection.exec(QStringLiteral("PRAGMA schema_version = %1; PRAGMA writable_schema = OFF;").arg(version + 1).toUtf8().constData());
    QStringList tables;
    for (Query left(connection, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name LIKE '日記帳\\_本文\\_%' ESCAPE '\\'");
         left.next();)
        tables << left.text(0);
    for (QString table : tables) // names read from the file: quoted whole
        connection.exec(QStringLiteral("DROP TABLE \"%1\"").arg(table.replace(QLatin1Char('"'), QStringLiteral("\"\""))).toUtf8().constData());
    connection.exec(kDropIndex);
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
        remove(connection);
        connection.exec(schema());
        // Entry by entry, so that progress can be shown and the work stopped.
        sqlite3_stmt *entries = nullptr;
        sqlite3_stmt *insert = nullptr;
        int rc = sqlite3_prepare_v2(db, "SELECT ID, 日記 FROM 日記帳", -1, &entries, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_prepare_v2(db, "INSERT INTO 日記帳_本文 (rowid, 日記) VALUES (?, ?)", -1, &insert, nullptr);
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
