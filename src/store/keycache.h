#pragma once
#include "connection.h"
#include "diaryformat.h"

#include <QByteArray>

// Overwrites bytes that held a password or a key.
void wipe(QByteArray &bytes);

// Keys derived from passwords, kept for the life of the process. Threads: any
// thread may call these (the backup's check does, off the window thread); one
// lock guards the cache.
namespace KeyCache {
struct Key {
    QByteArray key;
    QByteArray lookup; // digest of password, salt and keying
    bool derived = false; // not in the cache yet
};
// The cached key for this password, file salt and keying, or a newly derived one.
Key keyFor(const QByteArray &password, const QByteArray &salt, DiaryFormat::Keying keying);
// Whether a key for this password, salt and keying opened a file already.
bool has(const QByteArray &password, const QByteArray &salt, DiaryFormat::Keying keying);
// Keeps a derived key once it has opened the file.
void keep(const Key &key);
} // namespace KeyCache
