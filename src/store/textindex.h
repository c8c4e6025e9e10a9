#pragma once
#include <QByteArray>
#include <QString>
#include <QList>
#include <QStringList>
#include <utility>
#include <functional>

struct sqlite3;
class Connection;
class Password;

// The diary text's full-text index: an FTS5 table inside the diary file (so
// it is encrypted with it) over overlapping character pairs of the normalised
// text, kept in step with the table by triggers in the same transaction as
// every write. Any substring of one character or more is found.
namespace TextIndex {
// NFKC and case folding: full- and half-width forms and upper and lower case
// of Latin letters become one; hiragana and katakana stay apart. Look-alikes
// that old diaries hold and input methods type differently become one too
// (〜 and ～, − and －, ‖ and ∥, ― and —).
QString normalise(const QString &text);
// NFKC and case folding alone, as the index of version 2.01 and earlier has it.
QString compatibilityFolded(const QString &text);

// The part of a text the index holds: all of it, but for a text holding the
// character U+0000 (which typing or pasting never gives), the part before it.
// The engine hands its tokenizer the text as a C string.
QString indexedPart(const QString &text);

// Makes the index's tokenizer and sonikki_contains(text, word) known to an
// engine handle. Every handle that may write the diary needs them: the
// triggers run the tokenizer.
bool registerTokenizer(sqlite3 *db);
// The tokenizer of the index of version 2.01 and earlier, which the engine
// needs until such an index is replaced (registerTokenizer makes it known).
bool registerEarlierTokenizer(sqlite3 *db);

// A query as a diarist types it: words apart by blanks (half- or full-width),
// all of which an entry must hold, in any order; text in "…" is one word,
// blanks and all. Each word normalised, and cut to its first kLongestWord
// UTF-16 units (a longer word finds the entries holding its beginning); none
// when nothing is left.
constexpr qsizetype kLongestWord = 1000;
QStringList words(const QString &query);
// The index's MATCH expression for the entries holding one word, and for
// those holding every word of a query (empty when it has none).
QByteArray phrase(const QString &word);
QByteArray match(const QStringList &words);
QByteArray match(const QString &query);
// The condition on an entry (its ID) that the index MATCHes the bound value.
QString condition();
// The condition that a field holds the bound word, read whole: for short
// fields, and for the text while the diary has no index.
QString scanCondition(const QString &field);
// Where the words occur in a text, as (start, length) in the text itself,
// in order: what the browse window marks.
QList<std::pair<qsizetype, qsizetype>> hits(const QString &text, const QStringList &words);

// The statements that make the index and its triggers.
const char *schema();

bool exists(Connection &connection);
// How a text search is answered: through the index, or, while the diary has
// none (it could not be made at start), by reading every text.
enum class Lookup { Index, Scan };
Lookup lookupIn(Connection &connection);
// Whether the diary holds the index exactly as this program makes it: its
// tables and triggers as the program writes them. One that another program
// or version wrote is not trusted, and made again.
bool trusted(Connection &connection);
// Removes the index and its triggers, of whichever version of the program.
void remove(Connection &connection);
// Makes the index again after it failed to read (an IndexDamaged failure).
// False when that failed too.
bool rebuild(const QString &path, const Password &password);
// Makes the index and fills it from the table in one transaction. progress
// (0..1000, may be called often) returns false to stop, which changes nothing.
// Returns false when stopped; throws StoreError on failure.
bool build(Connection &connection, const std::function<bool(int)> &progress = {});
} // namespace TextIndex
