#pragma once
#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <functional>

struct sqlite3;
class Connection;

// The diary text's full-text index: an FTS4 table inside the diary file (so
// it is encrypted with it) over overlapping character pairs of the normalised
// text, kept in step with the table by triggers in the same transaction as
// every write. Any substring of one character or more is found.
namespace TextIndex {
// NFKC and case folding: full- and half-width forms and upper and lower case
// of Latin letters become one; hiragana and katakana stay apart.
QString normalise(const QString &text);

// The part of a text the index holds: all of it, but for a text holding the
// character U+0000 (which typing or pasting never gives), the part before it.
// The engine hands its tokenizer the text as a C string.
QString indexedPart(const QString &text);

// Makes the index's tokenizer and sonikki_contains() known to an engine
// handle. Every handle that may write the diary needs them: the triggers run
// the tokenizer.
bool registerTokenizer(sqlite3 *db);

// How the entries whose text contains a query are found: the index MATCHes
// match; when whole is not empty, sonikki_contains(日記, whole) must hold too.
// Both empty when the query normalises to nothing.
struct TextQuery {
    QByteArray match;
    QString whole;
    QVariantList values() const; // what condition() binds, in order
};
// The condition on an entry (its ID and 日記) that its text holds a query,
// when the query has a whole to check (a non-empty whole) or not.
QString condition(bool checkWhole);
constexpr int kPhraseLength = 5; // characters of one phrase looked up in the index
constexpr int kPhrases = 8;      // phrases of one query at most
TextQuery textQuery(const QString &query);

// The statements that make the index and its triggers.
const char *schema();

bool exists(Connection &connection);
// Whether the diary holds the index exactly as this program makes it: its
// tables and triggers as the program writes them. One that another program
// or version wrote is not trusted, and made again.
bool trusted(Connection &connection);
// Makes the index again after it failed to read (an IndexDamaged failure).
// False when that failed too.
bool rebuild(const QString &path, const QString &connect);
// Makes the index and fills it from the table in one transaction. progress
// (0..1000, may be called often) returns false to stop, which changes nothing.
// Returns false when stopped; throws StoreError on failure.
bool build(Connection &connection, const std::function<bool(int)> &progress = {});
} // namespace TextIndex
