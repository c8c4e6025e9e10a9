// Unlocking a diary: the key derivation of each keying, opening with the right
// and a wrong password, and rewriting a diary encrypted by version 2.01 in the
// current form (as the first start that unlocks it does).
//   keybench PLAIN_DIARY...   (each a plain diary to encrypt both ways)
#include "timing.h"
#include "store/connection.h"
#include "store/diaryformat.h"
#include "store/storeerror.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3mc/sqlite3.h>
#include <vector>

namespace {
const QString kPassword = QStringLiteral("bench password");

// Encrypts a plain diary in place as version 2.01 did: SQLCipher 3 pages,
// the key derived with PBKDF2-HMAC-SHA1 x 64,000.
bool encryptAs201(const QString &path)
{
    sqlite3 *db = nullptr;
    bool done = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
                && sqlite3_exec(db, "PRAGMA page_size = 1024; VACUUM;", nullptr, nullptr, nullptr) == SQLITE_OK
                && DiaryFormat::useKeying(db, DiaryFormat::Keying::Legacy) == SQLITE_OK;
    if (done) {
        const QByteArray salt = DiaryFormat::newSalt();
        const QByteArray key = DiaryFormat::rawKey(
            DiaryFormat::deriveKey(DiaryFormat::Keying::Legacy, kPassword.toUtf8(), salt), salt);
        done = sqlite3_rekey(db, key.constData(), int(key.size())) == SQLITE_OK;
    }
    sqlite3_close(db);
    return done;
}

qint64 entriesOf(const QString &path, const QString &password)
{
    auto connection = Connection::open(path, Password(password), {});
    Query count(*connection, "SELECT count(*) FROM 日記帳");
    return count.next() ? count.integer(0) : 0;
}

void unlock(const QString &path, const QString &password)
{
    KeyCache::clear(); // as a new process: every open pays the derivation
    try {
        Connection::open(path, Password(password), {});
    } catch (const StoreError &) {
    }
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QByteArray salt = DiaryFormat::newSalt();
    measure("derive a key, current (SHA512 x 256k)", 0, "yes", 7, "0.1–0.5 s", [&] {
        DiaryFormat::deriveKey(DiaryFormat::Keying::Current, kPassword.toUtf8(), salt);
    });
    measure("derive a key, 2.01 (SHA1 x 64k)", 0, "yes", 7, "-", [&] {
        DiaryFormat::deriveKey(DiaryFormat::Keying::Legacy, kPassword.toUtf8(), salt);
    });
    for (int i = 1; i < argc; ++i) {
        QTemporaryDir dir(QFileInfo(QString::fromLocal8Bit(argv[i])).absolutePath() + QStringLiteral("/keybench-XXXXXX"));
        const QString current = dir.filePath(QStringLiteral("current.mdb"));
        const QString old = dir.filePath(QStringLiteral("SODATA.mdb"));
        QFile::copy(QString::fromLocal8Bit(argv[i]), current);
        const qint64 entries = entriesOf(current, {});
        Connection::open(current, {}, {true, false})->changePassword({}, Password(kPassword));
        QFile::copy(QString::fromLocal8Bit(argv[i]), old);
        if (!encryptAs201(old) || !Connection::open(old, Password(kPassword), {})->keyedTheOldWay()) {
            std::fprintf(stderr, "could not encrypt a copy as 2.01 did\n");
            return 1;
        }
        measure("unlock, current", entries, "yes", 5, "-", [&] { unlock(current, kPassword); });
        measure("unlock, encrypted by 2.01", entries, "yes", 5, "-", [&] { unlock(old, kPassword); });
        measure("wrong password, current", entries, "yes", 5, "as for 2.01", [&] { unlock(current, "wrong"); });
        measure("wrong password, encrypted by 2.01", entries, "yes", 5, "as for current", [&] { unlock(old, "wrong"); });
        measure("rewrite a 2.01 diary (once)", entries, "yes", 1, "once, with progress", [&] {
            Connection::open(old, Password(kPassword), {true, false})->changePassword(Password(kPassword), Password(kPassword));
        });
    }
    return 0;
}
