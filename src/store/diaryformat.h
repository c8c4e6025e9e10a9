#pragma once
#include <QByteArray>
#include <QString>

struct sqlite3;

// How a diary file is laid out and keyed (docs/diary-format.md): the one place
// every program of the project takes it from.
//
// A diary without a password is a plain SQLite file. A diary with one is an
// SQLCipher 4 file (its default algorithms, 1024-byte pages); diaries written
// by version 2.01 are SQLCipher 3 files, which are read as they are and
// rewritten in the current form at the next unlock.
namespace DiaryFormat {
enum class Keying {
    Current, // SQLCipher 4: 1024-byte pages, HMAC-SHA512, PBKDF2-HMAC-SHA512 x 256,000
    Legacy,  // SQLCipher 3: 1024-byte pages, HMAC-SHA1, PBKDF2-HMAC-SHA1 x 64,000
};
// The order in which an encrypted file is tried: every wrong password pays
// every derivation, whatever the file's age.
constexpr Keying kKeyings[] = {Keying::Current, Keying::Legacy};
constexpr int kSaltSize = 16; // the first bytes of an encrypted file
constexpr int kKeySize = 32;

// The page key of a password over a file's salt.
QByteArray deriveKey(Keying keying, const QByteArray &password, const QByteArray &salt);

// The key as the engine takes it, without a derivation of its own: the raw
// key, and the salt a new file is to be given.
QByteArray rawKey(const QByteArray &key, const QByteArray &salt = {});

// Sets the page encryption the next key given on the handle uses. Returns the
// engine's result code.
int useKeying(sqlite3 *db, Keying keying);

// The name under which a new file is attached to be written in the current
// form (an empty key then makes it plain).
QByteArray attachName(const QByteArray &path);

// The settings of every open handle: a bounded page cache, writes that survive
// a power cut, deleted text overwritten where that costs no extra writes.
void prepare(sqlite3 *db);

// Random bytes for a new file's salt.
QByteArray newSalt();
} // namespace DiaryFormat
