#include "diaryformat.h"

#include "sqlite.h"

#include <QRandomGenerator>
#include <QUrl>
#include <openssl/evp.h>

namespace DiaryFormat {
namespace {
// The current form: SQLCipher 4's algorithms, with 1024-byte pages, as
// version 2.01 had (with 4096-byte pages the engine failed a large text index
// build: "database disk image is malformed").
constexpr int kCurrentVersion = 4;
constexpr int kLegacyVersion = 3;
constexpr int kPageSize = 1024;
} // namespace

QByteArray deriveKey(Keying keying, const QByteArray &password, const QByteArray &salt)
{
    const bool current = keying == Keying::Current;
    QByteArray key(kKeySize, '\0');
    PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                      reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                      current ? 256000 : 64000, current ? EVP_sha512() : EVP_sha1(), kKeySize,
                      reinterpret_cast<unsigned char *>(key.data()));
    return key;
}

QByteArray rawKey(const QByteArray &key, const QByteArray &salt)
{
    return "x'" + key.toHex().toUpper() + salt.toHex().toUpper() + "'";
}

int useKeying(sqlite3 *db, Keying keying)
{
    const int cipher = sqlite3mc_cipher_index("sqlcipher");
    if (cipher <= 0 || sqlite3mc_config(db, "cipher", cipher) != cipher)
        return SQLITE_ERROR;
    const int version = keying == Keying::Current ? kCurrentVersion : kLegacyVersion;
    if (sqlite3mc_config_cipher(db, "sqlcipher", "legacy", version) != version)
        return SQLITE_ERROR;
    return sqlite3mc_config_cipher(db, "sqlcipher", "legacy_page_size", kPageSize) == kPageSize ? SQLITE_OK : SQLITE_ERROR;
}

QByteArray attachName(const QByteArray &path)
{
    return "file:" + QUrl::toPercentEncoding(QString::fromLocal8Bit(path), "/") + "?cipher=sqlcipher&legacy="
           + QByteArray::number(kCurrentVersion) + "&legacy_page_size=" + QByteArray::number(kPageSize);
}

void prepare(sqlite3 *db)
{
    // Decrypted pages stay in memory: a sort or a list runs again without
    // decrypting its index anew. Bounded, so memory does not grow with the diary.
    sqlite3_exec(db, "PRAGMA cache_size = -8192", nullptr, nullptr, nullptr);
    // A save that returned survives a power cut: the engine also syncs the
    // folder once the journal is deleted (FULL does not).
    sqlite3_exec(db, "PRAGMA synchronous = EXTRA", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA secure_delete = FAST", nullptr, nullptr, nullptr);
}

QByteArray newSalt()
{
    QByteArray salt(kSaltSize, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), kSaltSize / 4);
    return salt;
}
} // namespace DiaryFormat
