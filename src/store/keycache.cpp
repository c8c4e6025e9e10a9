#include "keycache.h"

#include "enginepool.h"

#include <QCryptographicHash>
#include <QMutex>
#include <map>
#include <openssl/crypto.h>

namespace {
struct KeyStore {
    QMutex mutex;
    std::map<QByteArray, QByteArray> keys; // digest of password, salt and keying -> derived key
    int derivations = 0;
};

KeyStore &keyStore()
{
    static KeyStore store;
    return store;
}

} // namespace

void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), bytes.size());
}

namespace KeyCache {
namespace {
QByteArray lookupOf(const QByteArray &password, const QByteArray &salt, DiaryFormat::Keying keying)
{
    // Built in one buffer: a temporary holding the password would be freed unwiped.
    QByteArray salted;
    salted.reserve(password.size() + salt.size() + 1);
    salted.append(password).append(salt).append(char(keying));
    const QByteArray lookup = QCryptographicHash::hash(salted, QCryptographicHash::Sha256);
    wipe(salted);
    return lookup;
}
} // namespace

bool has(const QByteArray &password, const QByteArray &salt, DiaryFormat::Keying keying)
{
    const QByteArray lookup = lookupOf(password, salt, keying);
    QMutexLocker locker(&keyStore().mutex);
    return keyStore().keys.count(lookup) > 0;
}

Key keyFor(const QByteArray &password, const QByteArray &salt, DiaryFormat::Keying keying)
{
    Key found;
    found.lookup = lookupOf(password, salt, keying);
    KeyStore &store = keyStore();
    {
        QMutexLocker locker(&store.mutex);
        auto known = store.keys.find(found.lookup);
        if (known != store.keys.end()) {
            found.key = known->second;
            return found;
        }
    }
    found.key = DiaryFormat::deriveKey(keying, password, salt);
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
