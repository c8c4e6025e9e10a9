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
// A character before which a text may be cut and each part normalised alone
// with the same result: one that never joins what precedes it (ASCII, the
// common kanji, hiragana), a starter.
bool startsStably(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x80 || (u >= 0x3041 && u <= 0x3096) || (u >= 0x4e00 && u <= 0x9fff);
}

// Tokens are the UTF-8 bytes of each pair of neighbouring normalised
// characters, and of a text's last character alone: a query word of two or
// more characters is the phrase of its pairs; one character is a prefix
// search (answered by the index's one-character prefix index) for the pairs
// it begins and for a text's last character.
using TokenCallback = int (*)(void *, int, const char *, int, int, int);

// Hands the engine the tokens of a normalised UTF-8 text given in parts:
// each pair of neighbouring characters, then the last character alone
// (for a query word of two or more characters, its pairs only). Offsets are
// into the normalised text: the program reads none back.
class PairTokens
{
public:
    PairTokens(void *context, TokenCallback token) : m_context(context), m_token(token) {}

    int add(QByteArrayView utf8)
    {
        for (qsizetype start = 0; start < utf8.size();) {
            qsizetype end = start + 1;
            while (end < utf8.size() && (uchar(utf8[end]) & 0xc0) == 0x80) // a continuation byte
                ++end;
            const int length = int(end - start);
            if (m_carriedLength > 0) {
                char pair[2 * kLongestCharacter];
                std::copy_n(m_carried, m_carriedLength, pair);
                std::copy_n(utf8.data() + start, std::min(length, kLongestCharacter), pair + m_carriedLength);
                const int rc = m_token(m_context, 0, pair, m_carriedLength + std::min(length, kLongestCharacter),
                                       m_carriedAt, m_offset + length);
                if (rc != SQLITE_OK)
                    return rc;
            }
            m_carriedLength = std::min(length, kLongestCharacter);
            std::copy_n(utf8.data() + start, m_carriedLength, m_carried);
            m_carriedAt = m_offset;
            m_offset += length;
            ++m_characters;
            start = end;
        }
        return SQLITE_OK;
    }

    int finish(bool query)
    {
        if (m_carriedLength == 0 || (query && m_characters >= 2))
            return SQLITE_OK;
        return m_token(m_context, 0, m_carried, m_carriedLength, m_carriedAt, m_carriedAt + m_carriedLength);
    }

private:
    static constexpr int kLongestCharacter = 4; // bytes of one character in UTF-8
    void *m_context;
    TokenCallback m_token;
    char m_carried[kLongestCharacter] = {};
    int m_carriedLength = 0;
    int m_carriedAt = 0;
    int m_offset = 0;
    qint64 m_characters = 0;
};

// Whether the character that starts at `at` begins a stable piece (see
// startsStably), read from its UTF-8 bytes.
bool startsStablyAt(QByteArrayView utf8, qsizetype at)
{
    const uchar lead = uchar(utf8[at]);
    if (lead < 0x80)
        return true;
    if ((lead & 0xf0) != 0xe0 || at + 2 >= utf8.size())
        return false;
    const char16_t code = char16_t(((lead & 0x0f) << 12) | ((uchar(utf8[at + 1]) & 0x3f) << 6) | (uchar(utf8[at + 2]) & 0x3f));
    return startsStably(QChar(code));
}

int tokenize(Fts5Tokenizer *, void *context, int flags, const char *input, int bytes, TokenCallback token)
{
    PairTokens tokens(context, token);
    // A query's words come normalised (textQuery).
    const bool query = flags & FTS5_TOKENIZE_QUERY;
    if (query) {
        const int rc = tokens.add(QByteArrayView(input, bytes));
        return rc != SQLITE_OK ? rc : tokens.finish(true);
    }
    // A text is normalised here, a piece at a time: a long one is never held
    // whole a second time. Only the part before a NUL is indexed (indexedPart).
    const QByteArrayView text = QByteArrayView(input, bytes).first(qsizetype(qstrnlen(input, size_t(bytes))));
    constexpr qsizetype kPiece = 16384;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = std::min(start + kPiece, text.size());
        while (end < text.size() && !startsStablyAt(text, end))
            ++end;
        const QByteArray piece = normalise(textFromEngine(text.sliced(start, end - start))).toUtf8();
        const int rc = tokens.add(piece);
        if (rc != SQLITE_OK)
            return rc;
        start = end;
    }
    return tokens.finish(false);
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


QString compatibilityFolded(const QString &text)
{
    // The toolkit's normalising moves the rest of the text at each change it
    // makes: done whole, a long text takes a time that grows with its square.
    constexpr qsizetype kPiece = 4096;
    if (text.size() <= kPiece)
        return text.normalized(QString::NormalizationForm_KC).toCaseFolded();
    QString folded;
    folded.reserve(text.size());
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = std::min(start + kPiece, text.size());
        while (end < text.size() && !startsStably(text[end]))
            ++end;
        folded += QStringView(text).sliced(start, end - start).toString().normalized(QString::NormalizationForm_KC).toCaseFolded();
        start = end;
    }
    return folded;
}

QString normalise(const QString &text)
{
    QString folded = compatibilityFolded(text);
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

bool rebuild(const QString &path, const Password &password)
{
    try {
        auto connection = Connection::open(path, password, {});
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
