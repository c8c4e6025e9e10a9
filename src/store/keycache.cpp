#include "keycache.h"

#include "enginepool.h"

#include <QCryptographicHash>
#include <QMutex>
#include <map>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace {
constexpr int kKeySize = 32;
constexpr int kKdfIterations = 64000; // the engine's own default for passphrases

struct KeyStore {
    QMutex mutex;
    std::map<QByteArray, QByteArray> keys; // digest of password and salt -> derived key
    int derivations = 0;
};

KeyStore &keyStore()
{
    static KeyStore store;
    return store;
}

QByteArray deriveKey(const QByteArray &password, const QByteArray &salt)
{
    QByteArray key(kKeySize, '\0');
    PKCS5_PBKDF2_HMAC_SHA1(password.constData(), password.size(),
                           reinterpret_cast<const unsigned char *>(salt.constData()), salt.size(),
                           kKdfIterations, kKeySize, reinterpret_cast<unsigned char *>(key.data()));
    return key;
}
} // namespace

void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), bytes.size());
}

namespace KeyCache {
Key keyFor(const QByteArray &password, const QByteArray &salt)
{
    QByteArray salted = password + salt;
    Key found;
    found.lookup = QCryptographicHash::hash(salted, QCryptographicHash::Sha256);
    wipe(salted);
    KeyStore &store = keyStore();
    {
        QMutexLocker locker(&store.mutex);
        auto known = store.keys.find(found.lookup);
        if (known != store.keys.end()) {
            found.key = known->second;
            return found;
        }
    }
    found.key = deriveKey(password, salt);
    found.derived = true;
    QMutexLocker locker(&store.mutex);
    ++store.derivations;
    return found;
}

void keep(const Key &key)
{
    if (!key.derived)
        return;
    QMutexLocker locker(&keyStore().mutex);
    keyStore().keys.emplace(key.lookup, key.key);
}

void clear()
{
    // Idle engine handles hold their keys too.
    EnginePool::instance().forget([](const EngineHandle &) { return true; });
    KeyStore &store = keyStore();
    QMutexLocker locker(&store.mutex);
    for (auto &entry : store.keys)
        wipe(entry.second);
    store.keys.clear();
}

int derivations()
{
    QMutexLocker locker(&keyStore().mutex);
    return keyStore().derivations;
}
} // namespace KeyCache
